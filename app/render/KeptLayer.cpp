/*
 * Records drawing calls as a byte script, replays them, and uses the script to keep a picture of
 * heavy content. CallScript writes an Op byte and then each call's arguments in raw form;
 * ReplayInto reads them back in the same order and makes the same calls on a target.
 * KeptLayer::Draw records the content and replays light scripts directly. Scripts with at least
 * kKeepFrom heavy vertices go to DrawKeyed, which tries the kept picture while key and size are
 * unchanged, records a new one otherwise, and draws directly when no picture can be made.
 */
#include "render/KeptLayer.h"

#include <cstring>

namespace {

enum class Op : uint8_t {
  BeginScene,
  Viewport,
  Ortho,
  Translate,
  Line,
  Strip,
  Points,
  Rect,
  RectDouble,
  Text,
};

// Reads the values back in the order they were put.
class Reader {
 public:
  // Holds a reference, so the vector must outlive the Reader; reading starts at byte 0.
  Reader(const std::vector<uint8_t>& bytes) : mBytes(bytes) {}
  bool AtEnd() const { return mPos >= mBytes.size(); }
  template <typename T>
  T Get() {
    T value{};
    // memcpy, because records are packed with no padding and a value may sit at any alignment.
    std::memcpy(&value, mBytes.data() + mPos, sizeof value);
    mPos += sizeof value;
    return value;
  }
  template <typename T>
  std::vector<T> GetAll() {
    // A count prefix as written by PutInts or DrawText, then that many elements; a count of 0
    // reads nothing more.
    const auto count = Get<std::size_t>();
    std::vector<T> values(count);
    if (count > 0) std::memcpy(values.data(), mBytes.data() + mPos, count * sizeof(T));
    mPos += count * sizeof(T);
    return values;
  }

 private:
  const std::vector<uint8_t>& mBytes;
  std::size_t mPos = 0;
};

}  // namespace

// ---- CallScript
// ----------------------------------------------------------------------------------

template <typename T>
void CallScript::Put(const T& value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  mBytes.insert(mBytes.end(), bytes, bytes + sizeof value);
}

void CallScript::PutInts(const int* values, std::size_t count) {
  // The count goes first even when it is zero, so the reader always finds a prefix.
  Put(count);
  if (count == 0) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(values);
  mBytes.insert(mBytes.end(), bytes, bytes + count * sizeof(int));
}

void CallScript::BeginScene() { Put(Op::BeginScene); }

void CallScript::SetViewport(int x, int y, int width, int height) {
  Put(Op::Viewport);
  for (int v : {x, y, width, height}) Put(v);
}

void CallScript::SetOrthoProjection(int left, int right, int bottom, int top) {
  Put(Op::Ortho);
  for (int v : {left, right, bottom, top}) Put(v);
}

void CallScript::Translate(int dx, int dy) {
  Put(Op::Translate);
  Put(dx);
  Put(dy);
}

void CallScript::DrawLine(int x1, int y1, int x2, int y2, ColorRef color, float lineWidth,
                          int depth, float alpha) {
  Put(Op::Line);
  for (int v : {x1, y1, x2, y2, depth}) Put(v);
  Put(color);
  Put(lineWidth);
  Put(alpha);
}

void CallScript::DrawLineStrip(const int* xs, const int* ys, int depth, int count, ColorRef color,
                               float lineWidth, float alpha) {
  // Written as the interleaved form: both draw the same strip (nothing but the colour and
  // width for no points).
  std::vector<int> xy;
  if (xs != nullptr && ys != nullptr) {
    for (int i = 0; i < count; ++i) xy.insert(xy.end(), {xs[i], ys[i]});
  }
  DrawLineStrip(std::span<const int>(xy), depth, color, lineWidth, alpha);
}

void CallScript::DrawLineStrip(std::span<const int> xy, int depth, ColorRef color, float lineWidth,
                               float alpha) {
  Put(Op::Strip);
  // An odd length drops the last value: 5 ints are written as 4 (two points), and 5 / 2 adds 2
  // heavy vertices.
  PutInts(xy.data(), xy.size() & ~std::size_t{1});
  mHeavyVertices += xy.size() / 2;
  Put(depth);
  Put(color);
  Put(lineWidth);
  Put(alpha);
}

void CallScript::DrawPoints(const std::vector<int>& xs, const std::vector<int16_t>& ys,
                            ColorRef color, float pointSize, int depth, float alpha) {
  Put(Op::Points);
  // The shorter array sets the count: 5 xs and 3 ys give 3 points. Each array carries its own
  // count prefix so that GetAll can read it back.
  const std::size_t n = std::min(xs.size(), ys.size());
  mHeavyVertices += n;
  PutInts(xs.data(), n);
  Put(n);
  const auto* bytes = reinterpret_cast<const uint8_t*>(ys.data());
  mBytes.insert(mBytes.end(), bytes, bytes + n * sizeof(int16_t));
  Put(color);
  Put(pointSize);
  Put(depth);
  Put(alpha);
}

void CallScript::DrawFilledRect(int x, int y, int width, int height, int depth, ColorRef color,
                                float alpha) {
  Put(Op::Rect);
  for (int v : {x, y, width, height, depth}) Put(v);
  Put(color);
  Put(alpha);
}

void CallScript::DrawFilledRect(double x, int y, double width, int height, int depth,
                                ColorRef color, float alpha) {
  Put(Op::RectDouble);
  Put(x);
  Put(y);
  Put(width);
  Put(height);
  Put(depth);
  Put(color);
  Put(alpha);
}

void CallScript::DrawText(const std::wstring& text, int x, int y, int depth, ColorRef color) {
  Put(Op::Text);
  // The length in wchar_t units, then the raw characters.
  Put(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  mBytes.insert(mBytes.end(), bytes, bytes + text.size() * sizeof(wchar_t));
  for (int v : {x, y, depth}) Put(v);
  Put(color);
}

void CallScript::ReplayInto(DrawingPrimitives& target) const {
  Reader in(mBytes);
  // Records run back to back up to the end of the bytes; each case must read exactly what its
  // writer put, or every later record is misread.
  while (!in.AtEnd()) {
    switch (in.Get<Op>()) {
      case Op::BeginScene: target.BeginScene(); break;
      case Op::Viewport: {
        // Each field is read in its own declarator, and these run in order; reading inside a
        // call's argument list would leave the order unspecified.
        const int x = in.Get<int>(), y = in.Get<int>(), w = in.Get<int>(), h = in.Get<int>();
        target.SetViewport(x, y, w, h);
        break;
      }
      case Op::Ortho: {
        const int l = in.Get<int>(), r = in.Get<int>(), b = in.Get<int>(), t = in.Get<int>();
        target.SetOrthoProjection(l, r, b, t);
        break;
      }
      case Op::Translate: {
        const int dx = in.Get<int>(), dy = in.Get<int>();
        target.Translate(dx, dy);
        break;
      }
      case Op::Line: {
        const int x1 = in.Get<int>(), y1 = in.Get<int>(), x2 = in.Get<int>(), y2 = in.Get<int>(),
                  depth = in.Get<int>();
        const auto color = in.Get<ColorRef>();
        const auto width = in.Get<float>();
        const auto alpha = in.Get<float>();
        target.DrawLine(x1, y1, x2, y2, color, width, depth, alpha);
        break;
      }
      case Op::Strip: {
        const std::vector<int> xy = in.GetAll<int>();
        const int depth = in.Get<int>();
        const auto color = in.Get<ColorRef>();
        const auto width = in.Get<float>();
        const auto alpha = in.Get<float>();
        target.DrawLineStrip(std::span<const int>(xy), depth, color, width, alpha);
        break;
      }
      case Op::Points: {
        const std::vector<int> xs = in.GetAll<int>();
        const std::vector<int16_t> ys = in.GetAll<int16_t>();
        const auto color = in.Get<ColorRef>();
        const auto size = in.Get<float>();
        const int depth = in.Get<int>();
        const auto alpha = in.Get<float>();
        target.DrawPoints(xs, ys, color, size, depth, alpha);
        break;
      }
      case Op::Rect: {
        const int x = in.Get<int>(), y = in.Get<int>(), w = in.Get<int>(), h = in.Get<int>(),
                  depth = in.Get<int>();
        const auto color = in.Get<ColorRef>();
        const auto alpha = in.Get<float>();
        target.DrawFilledRect(x, y, w, h, depth, color, alpha);
        break;
      }
      case Op::RectDouble: {
        const auto x = in.Get<double>();
        const int y = in.Get<int>();
        const auto w = in.Get<double>();
        const int h = in.Get<int>(), depth = in.Get<int>();
        const auto color = in.Get<ColorRef>();
        const auto alpha = in.Get<float>();
        target.DrawFilledRect(x, y, w, h, depth, color, alpha);
        break;
      }
      case Op::Text: {
        const std::vector<wchar_t> chars = in.GetAll<wchar_t>();
        const int x = in.Get<int>(), y = in.Get<int>(), depth = in.Get<int>();
        const auto color = in.Get<ColorRef>();
        target.DrawText(std::wstring(chars.begin(), chars.end()), x, y, depth, color);
        break;
      }
    }
  }
}

// ---- KeptLayer ------------------------------------------------------------------------------

void KeptLayer::Draw(DrawingPrimitives& gl, int width, int height, const DrawFunction& draw) {
  if (!gl.CanKeepPictures()) {
    draw(gl);
    Forget();
    return;
  }
  CallScript script(gl);
  draw(script);
  // Below kKeepFrom heavy vertices the script is simply replayed and nothing is kept.
  if (script.HeavyVertices() < kKeepFrom) {
    script.ReplayInto(gl);
    Forget();
    return;
  }
  // The script's bytes are the key: the same calls with the same arguments give the same bytes, so
  // unchanged content finds the kept picture. The lambda holds the script by reference and runs
  // only within this call.
  DrawKeyed(gl, width, height, script.Bytes(),
            [&script](DrawingPrimitives& target) { script.ReplayInto(target); });
}

void KeptLayer::DrawKeyed(DrawingPrimitives& gl, int width, int height,
                          const std::vector<uint8_t>& key, const DrawFunction& draw) {
  if (!gl.CanKeepPictures()) {
    draw(gl);
    Forget();
    return;
  }
  if (width == mWidth && height == mHeight && key == mKey) {
    // An earlier EndPicture failed for this key and size, so no new picture is attempted.
    if (mDrawsDirectly) {
      draw(gl);
      return;
    }
    // If showing fails, control falls through and a new picture is recorded for the same key.
    if (gl.ShowPicture(mPicture)) return;
  } else {
    mKey = key;
    mWidth = width;
    mHeight = height;
  }
  // Cleared here so that a new key or size tries a picture again, even after an earlier failure.
  mDrawsDirectly = false;
  if (gl.BeginPicture(mPicture, width, height)) {
    draw(gl);
    if (gl.EndPicture()) return;
    // From now on this key and size are drawn directly, without retrying a picture.
    mDrawsDirectly = true;
  }
  // Reached when BeginPicture or EndPicture fails; after a BeginPicture failure mDrawsDirectly
  // stays false, so the next frame tries again.
  draw(gl);
}
