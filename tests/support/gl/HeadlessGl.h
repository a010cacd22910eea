#pragma once
// An OpenGL compatibility context without any display: EGL on Mesa's surfaceless platform,
// drawing into a framebuffer object that is read back with glReadPixels. For pixel tests and
// benchmarks of the drawing primitives. Not thread-safe; one per test.

#include <cstdint>
#include <string>
#include <vector>

#include <EGL/egl.h>

namespace KorTest {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

class HeadlessGl {
 public:
  /// Creates the context and a width x height colour buffer (RGBA8) with a depth buffer of
  /// `depthFormat` (an OpenGL internal format: 16-bit unless asked otherwise), makes it
  /// current and sets the canvas's projection: pixel x and y from the bottom-left, near plane
  /// 0 and far plane 20 (depth 0 nearest, -19 farthest).
  HeadlessGl(int width, int height, unsigned depthFormat = kDepth16);
  static constexpr unsigned kDepth16 = 0x81A5;  ///< GL_DEPTH_COMPONENT16
  ~HeadlessGl();
  HeadlessGl(const HeadlessGl&) = delete;
  HeadlessGl& operator=(const HeadlessGl&) = delete;

  /// False, with Error() saying why, when no context could be made.
  bool Ok() const { return ok_; }
  const std::string& Error() const { return error_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  /// Every pixel, rows from the bottom up, 4 bytes (RGBA) each; finishes drawing first.
  std::vector<uint8_t> ReadPixels() const;
  /// One pixel of a ReadPixels() result.
  Rgb At(const std::vector<uint8_t>& pixels, int x, int y) const;
  /// Writes the frame as a PNG (top row first) for a person to look at; false on failure.
  bool SavePng(const std::string& path) const;

 private:
  bool Fail(std::string why);

  int width_, height_;
  bool ok_ = false;
  std::string error_;
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  unsigned framebuffer_ = 0, colorBuffer_ = 0, depthBuffer_ = 0;
};

}  // namespace KorTest
