/*
 * Sets up an offscreen desktop OpenGL context through EGL's surfaceless platform, drawing into a
 * framebuffer object with an RGBA8 colour buffer and a depth renderbuffer. The constructor runs
 * the setup steps in order and stops at the first failure through Fail, which leaves ok_ false and
 * the reason in error_. ReadPixels returns rows bottom first, and At indexes into that result.
 * SavePng flips the rows and writes a PNG with stored, uncompressed deflate blocks, plus its own
 * CRC-32 and Adler-32.
 */
#include "support/gl/HeadlessGl.h"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace KorTest {

// The header keeps its own copy of this enum because it includes no GL header, so the two must
// agree.
static_assert(HeadlessGl::kDepth16 == GL_DEPTH_COMPONENT16);

namespace {

// A minimal PNG writer (stored deflate blocks, no compression library needed).
uint32_t Crc32(const uint8_t* data, std::size_t n, uint32_t crc = 0xFFFFFFFFu) {
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    // The mask is all ones only when the low bit is set, so the polynomial is XORed in only then.
    // The caller applies the final inversion.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc;
}

void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// A chunk is the big-endian data length, then the type and data, then a CRC over the type and data
// only.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutBE32(out, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  PutBE32(out, Crc32(body.data(), body.size()) ^ 0xFFFFFFFFu);
}

}  // namespace

HeadlessGl::HeadlessGl(int width, int height, unsigned depthFormat)
    : width_(width), height_(height) {
#if defined(__SANITIZE_ADDRESS__)
  // With llvmpipe's rasterizer threads, LeakSanitizer's check at exit meets a dynamic-TLS
  // entry it cannot read and crashes in its tracer (seen on 2 cores). One rasterizing thread
  // draws the same pixels; the variable is read when the driver makes its screen.
  setenv("LP_NUM_THREADS", "0", 0);
#endif
  // With EGL_NO_DISPLAY this returns the client extension string, or null when there is none, so
  // the platform is checked before any display is requested.
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (clientExtensions == nullptr ||
      std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless") == nullptr) {
    Fail("EGL_MESA_platform_surfaceless is not available");
    return;
  }
  display_ = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, &major, &minor)) {
    Fail("eglInitialize failed on the surfaceless platform");
    return;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    Fail("eglBindAPI(EGL_OPENGL_API) failed");
    return;
  }
  const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE,
                                     EGL_PBUFFER_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configCount = 0;
  if (!eglChooseConfig(display_, configAttributes, &config, 1, &configCount) || configCount < 1) {
    Fail("no EGL config for desktop OpenGL");
    return;
  }
  // Version 2.1 asks for the legacy (compatibility) context immediate mode needs.
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_CONTEXT_MINOR_VERSION, 1,
                                      EGL_NONE};
  context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttributes);
  if (context_ == EGL_NO_CONTEXT) {
    Fail("eglCreateContext failed");
    return;
  }
  // No surface is bound, so drawing reaches pixels only through the framebuffer object bound
  // below.
  if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
    Fail("eglMakeCurrent without a surface failed");
    return;
  }
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glGenRenderbuffers(1, &colorBuffer_);
  glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer_);
  glGenRenderbuffers(1, &depthBuffer_);
  glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
  glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, width, height);
  // Packed depth-stencil formats use the combined attachment point, and plain depth formats such
  // as the 16-bit default use the depth point.
  const bool withStencil =
      depthFormat == GL_DEPTH24_STENCIL8 || depthFormat == GL_DEPTH32F_STENCIL8;
  glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                            withStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                            GL_RENDERBUFFER, depthBuffer_);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    Fail("the framebuffer object is incomplete");
    return;
  }
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width, 0, height, 0, 20);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  // This catches any error raised by the setup calls since the context became current, such as a
  // rejected storage format.
  ok_ = glGetError() == GL_NO_ERROR;
  if (!ok_) Fail("OpenGL reported an error while setting up");
}

// GL names can be deleted only while their context is current, so they go before the context is
// released. A name still at 0 was never made.
HeadlessGl::~HeadlessGl() {
  if (context_ != EGL_NO_CONTEXT) {
    if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
    if (colorBuffer_ != 0) glDeleteRenderbuffers(1, &colorBuffer_);
    if (depthBuffer_ != 0) glDeleteRenderbuffers(1, &depthBuffer_);
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
  }
  // The display stays initialised for the life of the process: terminating it unloads the
  // driver, whose few process-wide allocations then show up as leaks of an unknown module.
  eglReleaseThread();
}

bool HeadlessGl::Fail(std::string why) {
  ok_ = false;
  error_ = std::move(why);
  return false;
}

std::vector<uint8_t> HeadlessGl::ReadPixels() const {
  // Each pixel takes 4 bytes and rows have no padding because the pack alignment is 1, so a 64x32
  // frame gives 8192 bytes.
  std::vector<uint8_t> pixels(static_cast<std::size_t>(width_) * height_ * 4);
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

Rgb HeadlessGl::At(const std::vector<uint8_t>& pixels, int x, int y) const {
  // Rows are stored bottom first, so with width 4, pixel (1, 2) starts at byte (2*4+1)*4 = 36.
  // Alpha is dropped, and x and y must lie inside the frame.
  const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 4;
  return Rgb{pixels[i], pixels[i + 1], pixels[i + 2]};
}

bool HeadlessGl::SavePng(const std::string& path) const {
  const std::vector<uint8_t> pixels = ReadPixels();
  // Scanlines top row first, filter byte 0, RGB.
  std::vector<uint8_t> raw;
  // Rows are walked from the top because glReadPixels returned the bottom row first. Each scanline
  // is one filter byte plus RGB, so a 10x2 frame gives 2*(1+30) = 62 bytes.
  for (int y = height_ - 1; y >= 0; --y) {
    raw.push_back(0);
    for (int x = 0; x < width_; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 4;
      raw.insert(raw.end(), pixels.begin() + i, pixels.begin() + i + 3);
    }
  }
  std::vector<uint8_t> zlib = {0x78, 0x01};
  // This is the Adler-32 of the uncompressed scanlines. It is appended big-endian after the
  // blocks, with b in the high half.
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block holds at most 65535 bytes behind a final-flag byte and little-endian LEN and
  // NLEN. The pos == 0 test still emits one empty final block for an empty image.
  for (std::size_t pos = 0; pos < raw.size() || pos == 0;) {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
    const bool last = pos + n >= raw.size();
    zlib.push_back(last ? 1 : 0);
    zlib.push_back(static_cast<uint8_t>(n));
    zlib.push_back(static_cast<uint8_t>(n >> 8));
    zlib.push_back(static_cast<uint8_t>(~n));
    zlib.push_back(static_cast<uint8_t>(~n >> 8));
    zlib.insert(zlib.end(), raw.begin() + pos, raw.begin() + pos + n);
    pos += n;
    if (last) break;
  }
  PutBE32(zlib, (b << 16) | a);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBE32(header, static_cast<uint32_t>(width_));
  PutBE32(header, static_cast<uint32_t>(height_));
  header.insert(header.end(), {8, 2, 0, 0, 0});
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", zlib);
  PutChunk(png, "IEND", {});
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // The file is closed even after a short write, and a failed close also counts as failure.
  return std::fclose(f) == 0 && written;
}

}  // namespace KorTest
