#pragma once
// A part of a pane kept as a picture between frames: drawn again only when what it draws
// changed or it moved, otherwise shown from the picture (DrawingPrimitives::ShowPicture).
//
// Showing a picture is not free: on software OpenGL copying it into the frame waits for what
// the frame has drawn so far and then costs about what filling its area does. So only
// drawings heavy in vertices (long traces, many dots: kKeepFrom or more line-strip vertices
// and points) are kept; lighter ones (a few texts, lines and bars) are drawn directly, which
// costs less.
//
// What it draws is told either by its calls (Draw: the calls are written down at every frame,
// which costs little beside drawing them, and compared with the last frame's) or by a key of
// the caller's that stands for everything the drawing depends on (DrawKeyed, for drawings
// whose calls are costly to make, such as many traces). With primitives that keep no
// pictures both simply draw, in the same order, through the primitives they are handed.
//
// Threads: as its owner's drawing (the UI thread, under the owner's lock).

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "render/DrawingPrimitives.h"

/// The calls made to it, written down as bytes (the same calls give the same bytes) that can be
/// compared and replayed into other primitives. Text is measured by the primitives it is made
/// over. Only drawing calls belong in it (no scene, viewport or projection).
class CallScript : public DrawingPrimitives {
 public:
  /// `measure` (not owned) measures text and must outlive the script.
  explicit CallScript(DrawingPrimitives& measure) : mMeasure(measure) {}

  const std::vector<uint8_t>& Bytes() const { return mBytes; }
  /// The line-strip vertices and points written down.
  std::size_t HeavyVertices() const { return mHeavyVertices; }
  /// Makes the calls again, in order, on `target`.
  void ReplayInto(DrawingPrimitives& target) const;

  void BeginScene() override;
  void SetViewport(int x, int y, int width, int height) override;
  void SetOrthoProjection(int left, int right, int bottom, int top) override;
  void Translate(int dx, int dy) override;
  void DrawLine(int x1, int y1, int x2, int y2, ColorRef color, float lineWidth, int depth,
                float alpha) override;
  void DrawLineStrip(const int* xs, const int* ys, int depth, int count, ColorRef color,
                     float lineWidth, float alpha) override;
  void DrawLineStrip(std::span<const int> xy, int depth, ColorRef color, float lineWidth,
                     float alpha) override;
  void DrawPoints(const std::vector<int>& xs, const std::vector<int16_t>& ys, ColorRef color,
                  float pointSize, int depth, float alpha) override;
  void DrawFilledRect(int x, int y, int width, int height, int depth, ColorRef color,
                      float alpha) override;
  void DrawFilledRect(double x, int y, double width, int height, int depth, ColorRef color,
                      float alpha) override;
  void DrawText(const std::wstring& text, int x, int y, int depth, ColorRef color) override;
  int GetTextWidth(const std::wstring& text) override { return mMeasure.GetTextWidth(text); }
  int GetTextHeight(const std::wstring& text) override { return mMeasure.GetTextHeight(text); }

 private:
  template <typename T>
  void Put(const T& value);
  void PutInts(const int* values, std::size_t count);

  DrawingPrimitives& mMeasure;
  std::vector<uint8_t> mBytes;
  std::size_t mHeavyVertices = 0;
};

/// Appends the bytes of plain values to a key.
class KeyWriter {
 public:
  explicit KeyWriter(std::vector<uint8_t>& key) : mKey(key) {}
  template <typename T>
  KeyWriter& Add(const T& value) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    mKey.insert(mKey.end(), bytes, bytes + sizeof value);
    return *this;
  }
  template <typename T>
  KeyWriter& AddAll(std::span<const T> values) {
    Add(values.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(values.data());
    mKey.insert(mKey.end(), bytes, bytes + values.size_bytes());
    return *this;
  }
  KeyWriter& AddText(const std::wstring& text) {
    return AddAll(std::span<const wchar_t>(text.data(), text.size()));
  }
  KeyWriter& AddScript(const CallScript& script) {
    return AddAll(std::span<const uint8_t>(script.Bytes()));
  }

 private:
  std::vector<uint8_t>& mKey;
};

class KeptLayer {
 public:
  using DrawFunction = std::function<void(DrawingPrimitives&)>;
  /// The line-strip vertices and points from which a drawing is kept.
  static constexpr std::size_t kKeepFrom = 4000;

  /// Draws what `draw` draws through the primitives it is handed, in the area (0, 0) to
  /// (width, height) at the current origin: from the picture of an earlier frame when the
  /// calls, the size and the place are the same, else drawn (and kept) again; directly when
  /// the drawing is light (below kKeepFrom).
  void Draw(DrawingPrimitives& gl, int width, int height, const DrawFunction& draw);
  /// The same with `key` standing for everything the drawing depends on: `draw` runs only
  /// when the key, the size or the place changed (it may then run twice, the second time
  /// straight into the frame, when the picture could not hold the drawing).
  void DrawKeyed(DrawingPrimitives& gl, int width, int height, const std::vector<uint8_t>& key,
                 const DrawFunction& draw);
  /// The next Draw draws again.
  void Forget() { mKey.clear(), mWidth = -1; }

 private:
  KeptPicture mPicture;
  std::vector<uint8_t> mKey;
  int mWidth = -1, mHeight = -1;
  /// The last drawing of this key could not be kept: it is drawn directly while it holds.
  bool mDrawsDirectly = false;
};
