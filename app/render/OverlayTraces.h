#pragma once
// The trial traces of an overlay: their vertices, and their kept line coverage.
//
// An overlay draws every trace in one colour at one depth, so its traces together light the
// pixels that at least one of them lights. OverlayTraces keeps that as a coverage
// (DrawingPrimitives::ResetCoverage): a trace that comes is counted in once, the oldest that
// goes is counted out, and a frame pays only for those; all are counted again only when the
// traces' scale or place changed. Traces are told apart by the ids their plot gives them: a
// trace keeps its id and its samples for as long as it is kept, and ids grow with each new
// trace.
//
// Threads: as the widget's (the owning plot's lock).

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/ColorRef.h"
#include "render/DrawingPrimitives.h"

/// How trace samples become pane pixels: x = trunc(time x pixelsPerUs) + left, y =
/// trunc((value - yMin) x scale + bottom) held to bottom..top.
struct TraceScale {
  double left = 0, bottom = 0, top = 0, pixelsPerUs = 0, scale = 0, yMin = 0;
  bool operator==(const TraceScale&) const = default;
};

/// The interleaved vertices of one trace's line strip, the first `count` samples of `times`
/// and `values`: each run of consecutive points in one pixel column sent as its first,
/// lowest, highest and last point (in the order they came), which draws the same pixels.
void TraceVertices(const int64_t* times, const int16_t* values, std::size_t count,
                   const TraceScale& scale, std::vector<int>& out);

class OverlayTraces {
 public:
  /// Brings the coverage to the traces given (`ids` in step with them) for a widget of
  /// width x height at the current origin. False when no coverage can be kept here: then the
  /// traces are drawn directly.
  bool Update(DrawingPrimitives& gl, int width, int height, const TraceScale& scale,
              const std::vector<std::vector<int64_t>>& times,
              const std::vector<std::vector<int16_t>>& values, const std::vector<uint64_t>& ids);
  /// Draws the covered pixels, as all traces drawn in `color` at `depth` would.
  bool Show(DrawingPrimitives& gl, int depth, ColorRef color);
  /// How many traces the coverage counts.
  std::size_t Count() const { return mIds.size(); }

 private:
  bool Rebuild(DrawingPrimitives& gl, const std::vector<std::vector<int64_t>>& times,
               const std::vector<std::vector<int16_t>>& values, const std::vector<uint64_t>& ids);
  void VerticesOf(std::size_t trace, const std::vector<std::vector<int64_t>>& times,
                  const std::vector<std::vector<int16_t>>& values, std::vector<int>& out) const;

  KeptCoverage mCoverage;
  bool mValid = false;
  TraceScale mScale;
  int mWidth = 0, mHeight = 0;
  std::deque<uint64_t> mIds;               ///< oldest first
  std::deque<std::vector<int>> mVertices;  ///< in step with mIds, to count a trace out again
};
