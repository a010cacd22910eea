#include "render/OverlayTraces.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "render/WidgetArithmetic.h"

using namespace WidgetArithmetic;

namespace {

// Merges each run of consecutive points in the same pixel column into its first, lowest,
// highest and last point (in the order they came). The strip inside a column covers the span
// from the lowest to the highest point either way, and the joins to the neighbouring columns
// stay, so the picture is the same with at most four vertices a column: a trace of 3200
// samples over a 120-pixel pane sends 480.
class ColumnReducer {
 public:
  ColumnReducer(std::vector<int>& out, std::size_t expected) : mOut(out) {
    mOut.clear();
    mOut.reserve(2 * std::min<std::size_t>(expected, 4096));
  }
  void Add(int x, int y) {
    if (mOpen && x == mX) {
      if (y < mMin) mMin = y, mMinSeq = mSeq;
      if (y > mMax) mMax = y, mMaxSeq = mSeq;
      mLast = y;
      ++mSeq;
      return;
    }
    Finish();
    mOpen = true;
    mX = x;
    mFirst = mMin = mMax = mLast = y;
    mMinSeq = mMaxSeq = mSeq = 0;
    ++mSeq;
  }
  void Finish() {
    if (!mOpen) return;
    mOpen = false;
    Emit(mFirst);
    if (mMinSeq <= mMaxSeq) {
      Emit(mMin);
      Emit(mMax);
    } else {
      Emit(mMax);
      Emit(mMin);
    }
    Emit(mLast);
  }

 private:
  void Emit(int y) {
    const std::size_t n = mOut.size();
    if (n >= 2 && mOut[n - 2] == mX && mOut[n - 1] == y) return;  // no zero-length segments
    mOut.push_back(mX);
    mOut.push_back(y);
  }

  std::vector<int>& mOut;
  bool mOpen = false;
  int mX = 0, mFirst = 0, mMin = 0, mMax = 0, mLast = 0;
  int mMinSeq = 0, mMaxSeq = 0, mSeq = 0;
};

std::vector<std::span<const int>> Spans(const std::deque<std::vector<int>>& strips,
                                        std::size_t from, std::size_t to) {
  std::vector<std::span<const int>> spans;
  spans.reserve(to - from);
  for (std::size_t i = from; i < to; ++i) spans.emplace_back(strips[i]);
  return spans;
}

}  // namespace

void TraceVertices(const int64_t* times, const int16_t* values, std::size_t count,
                   const TraceScale& s, std::vector<int>& out) {
  ColumnReducer trace(out, count);
  for (std::size_t j = 0; j < count; ++j)
    trace.Add(TruncToInt(std::trunc(static_cast<double>(times[j]) * s.pixelsPerUs) + s.left),
              TruncToInt(ClampBetween(std::trunc((values[j] - s.yMin) * s.scale + s.bottom),
                                      s.bottom, s.top)));
  trace.Finish();
}

void OverlayTraces::VerticesOf(std::size_t k, const std::vector<std::vector<int64_t>>& times,
                               const std::vector<std::vector<int16_t>>& values,
                               std::vector<int>& out) const {
  const std::size_t n = k < values.size() ? std::min(times[k].size(), values[k].size()) : 0;
  TraceVertices(times[k].data(), n > 0 ? values[k].data() : nullptr, n, mScale, out);
}

bool OverlayTraces::Update(DrawingPrimitives& gl, int width, int height, const TraceScale& scale,
                           const std::vector<std::vector<int64_t>>& times,
                           const std::vector<std::vector<int16_t>>& values,
                           const std::vector<uint64_t>& ids) {
  if (ids.size() != times.size()) return mValid = false;
  if (mValid && scale == mScale && width == mWidth && height == mHeight) {
    // The oldest traces that went (ids below the oldest kept one) and the newest that came;
    // anything else counts every trace again.
    std::size_t dropped = 0;
    while (dropped < mIds.size() && (ids.empty() || mIds[dropped] < ids.front())) ++dropped;
    const std::size_t stayed = mIds.size() - dropped;
    if (stayed <= ids.size() &&
        std::equal(mIds.begin() + static_cast<std::ptrdiff_t>(dropped), mIds.end(), ids.begin())) {
      std::deque<std::vector<int>> added;
      for (std::size_t k = stayed; k < ids.size(); ++k)
        VerticesOf(k, times, values, added.emplace_back());
      const bool counted =
          (dropped == 0 && added.empty()) ||
          gl.ChangeCoverage(mCoverage, Spans(added, 0, added.size()), Spans(mVertices, 0, dropped));
      if (counted) {
        for (std::size_t i = 0; i < dropped; ++i) {
          mIds.pop_front();
          mVertices.pop_front();
        }
        for (std::size_t k = stayed; k < ids.size(); ++k) {
          mIds.push_back(ids[k]);
          mVertices.push_back(std::move(added[k - stayed]));
        }
        return true;
      }
    }
  }
  mScale = scale;
  mWidth = width;
  mHeight = height;
  return Rebuild(gl, times, values, ids);
}

bool OverlayTraces::Rebuild(DrawingPrimitives& gl, const std::vector<std::vector<int64_t>>& times,
                            const std::vector<std::vector<int16_t>>& values,
                            const std::vector<uint64_t>& ids) {
  mIds.clear();
  mVertices.clear();
  mValid = gl.ResetCoverage(mCoverage, mWidth, mHeight);
  if (!mValid) return false;
  for (std::size_t k = 0; k < ids.size(); ++k)
    VerticesOf(k, times, values, mVertices.emplace_back());
  mIds.assign(ids.begin(), ids.end());
  mValid =
      mVertices.empty() || gl.ChangeCoverage(mCoverage, Spans(mVertices, 0, mVertices.size()), {});
  if (!mValid) {
    mIds.clear();
    mVertices.clear();
  }
  return mValid;
}

bool OverlayTraces::Show(DrawingPrimitives& gl, int depth, ColorRef color) {
  return mValid && gl.ShowCoverage(mCoverage, depth, color);
}
