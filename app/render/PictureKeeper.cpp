/*
 * Keeps pictures and line coverages in OpenGL framebuffer objects between frames and puts them
 * back into the frame. Setup compiles three fragment programs once per context. BeginFrame then
 * checks, at each frame, whether the bound framebuffer's format and size allow kept storage, and
 * every later call returns false when they do not. A picture is drawn into a frame-sized scratch
 * (BeginPicture), copied into its slot's own textures (EndPicture) and drawn into the frame by
 * Composite. A coverage is a float count per pixel that ChangeCoverage raises or lowers by whole
 * strips and ShowCoverage paints where the count is nonzero. Freed GL names are queued and deleted
 * at the next BeginFrame or scratch rebuild.
 */
#include "render/PictureKeeper.h"

// Must come before glext.h so that it declares the shader and framebuffer-object functions
// themselves, not only their pointer types.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <cstring>

namespace {

// Picture pixels are drawn again one depth at a time: a pixel belongs to the depth whose
// window depth lies nearest (the depths lie 0.05 apart).
constexpr char kCompositeShader[] = R"(#version 130
uniform sampler2D colorTexture;
uniform sampler2D depthTexture;
uniform ivec2 origin;
uniform float level;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy) - origin;
  if (abs(texelFetch(depthTexture, p, 0).r - level) > 0.02) discard;
  gl_FragColor = texelFetch(colorTexture, p, 0);
}
)";

// The counts of the scratch at the same window pixel, for adding or subtracting by blending.
constexpr char kSumShader[] = R"(#version 130
uniform sampler2D counts;
uniform ivec2 offset;
void main() {
  gl_FragColor = vec4(texelFetch(counts, ivec2(gl_FragCoord.xy) + offset, 0).r, 0.0, 0.0, 0.0);
}
)";

// A window pixel is painted in `color` when its count in the coverage's storage is at least 1.
// Counts are whole numbers, so 0.5 separates 0 from 1. `origin` is the storage's lower-left window
// pixel.
constexpr char kCoverageShader[] = R"(#version 130
uniform sampler2D counts;
uniform ivec2 origin;
uniform vec4 color;
void main() {
  if (texelFetch(counts, ivec2(gl_FragCoord.xy) - origin, 0).r < 0.5) discard;
  gl_FragColor = color;
}
)";

// Links a program from one fragment shader only, so the fixed-function vertex stage still places
// glVertex positions through the current matrices. Returns 0 when compiling or linking fails, and
// Setup treats any 0 as no kept storage for this context.
GLuint CompileProgram(const char* source) {
  const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    glDeleteShader(shader);
    return 0;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, shader);
  glLinkProgram(program);
  glDeleteShader(shader);  // goes with the program
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

// atoi reads the leading major number, so a version string starting "3.1" gives 3. Null means no
// context is current. The shaders use #version 130 and texelFetch, and the code needs framebuffer
// objects.
bool VersionAtLeast3() {
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  return version != nullptr && std::atoi(version) >= 3;
}

// The texture format that holds a depth buffer of the frame's: its format and type for
// allocation, and the attachment point.
struct DepthLayout {
  // The unsized format and type that glTexImage2D takes for the sized depth format, and where the
  // texture attaches.
  GLenum format = 0, type = 0, attachment = 0;
};
// Storage must have the frame's exact depth format, because a blit that copies depth requires
// matching depth and stencil formats. Combined depth-stencil formats must attach at the
// depth-stencil point. Returns false for any format BeginFrame never chooses.
bool LayoutOf(unsigned internal, DepthLayout& layout) {
  switch (internal) {
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_COMPONENT32:
      layout = {GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, GL_DEPTH_ATTACHMENT};
      return true;
    case GL_DEPTH_COMPONENT32F:
      layout = {GL_DEPTH_COMPONENT, GL_FLOAT, GL_DEPTH_ATTACHMENT};
      return true;
    case GL_DEPTH24_STENCIL8:
      layout = {GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GL_DEPTH_STENCIL_ATTACHMENT};
      return true;
    case GL_DEPTH32F_STENCIL8:
      layout = {GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, GL_DEPTH_STENCIL_ATTACHMENT};
      return true;
    default: return false;
  }
}

// Nearest filtering because texels are read one per window pixel. It also leaves the texture
// complete without mipmaps: the default minifying filter would need them before it could be
// sampled. Null data leaves the contents undefined until they are cleared or blitted.
GLuint NewTexture(GLint internal, int width, int height, GLenum format, GLenum type) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, internal, width, height, 0, format, type, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

// The scissor limits the clear to `area`. The clear colour and depth stay set afterwards. Every
// caller passes the frame's clear depth, so only the colour has to be put back when a caller
// clears with another one.
void ClearArea(const PixelRect& area, const float* color, double depth, GLbitfield buffers) {
  if (area.Empty()) return;
  glEnable(GL_SCISSOR_TEST);
  glScissor(area.x0, area.y0, area.Width(), area.Height());
  glClearColor(color[0], color[1], color[2], color[3]);
  glClearDepth(depth);
  glClear(buffers);
  glDisable(GL_SCISSOR_TEST);
}

}  // namespace

// `used` means a caller holds the slot number. `valid` means the storage holds a drawing that may
// be shown.
struct PictureKeeper::PictureSlot {
  bool used = false;
  bool valid = false;
  unsigned framebuffer = 0, color = 0, depth = 0;
  int width = 0, height = 0;  ///< the storage's size
  unsigned depthFormat = 0;
  PixelRect region;  ///< window pixels kept: the bounds of `reach`
  RectList reach;    ///< window pixels the content may have drawn
  // Bit k set means the content drew at z = -k. Composite makes one pass per set bit, so depths 0
  // to -31 can be kept.
  uint32_t levels = 0;
  Placement placement;
};

// `counts` is a single-channel float texture the size of `region`, holding how many counted strips
// light each pixel.
struct PictureKeeper::CoverageSlot {
  bool used = false;
  bool valid = false;
  unsigned framebuffer = 0, counts = 0;
  int width = 0, height = 0;
  PixelRect region;
  Placement placement;
};

PictureKeeper::PictureKeeper() = default;
PictureKeeper::~PictureKeeper() = default;  // the names go with their context

// Drops every GL name without deleting it, for when the context is gone. `used` is kept so
// callers' slot numbers still hold. Each slot becomes invalid, so its next use draws again.
void PictureKeeper::ForgetContext() {
  mSetUp = mFrameUsable = false;
  mCompositeProgram = mSumProgram = mCoverageProgram = 0;
  mScratch = {};
  mCountScratch = {};
  for (PictureSlot& s : mPictures) {
    const bool used = s.used;
    s = {};
    s.used = used;
  }
  for (CoverageSlot& c : mCoverages) {
    const bool used = c.used;
    c = {};
    c.used = used;
  }
  mFreedTextures.clear();
  mFreedFramebuffers.clear();
}

// Starts with ForgetContext, so it can be called again for each new context.
bool PictureKeeper::Setup() {
  ForgetContext();
  if (!VersionAtLeast3()) return false;
  // Drains earlier errors so that the check at the end sees only errors from this setup.
  while (glGetError() != GL_NO_ERROR) {
  }
  mCompositeProgram = CompileProgram(kCompositeShader);
  mSumProgram = CompileProgram(kSumShader);
  mCoverageProgram = CompileProgram(kCoverageShader);
  if (mCompositeProgram == 0 || mSumProgram == 0 || mCoverageProgram == 0) return false;
  glUseProgram(mCompositeProgram);
  // Sampler units are fixed here once: colour on unit 0 and depth on unit 1, the units Composite
  // binds.
  glUniform1i(glGetUniformLocation(mCompositeProgram, "colorTexture"), 0);
  glUniform1i(glGetUniformLocation(mCompositeProgram, "depthTexture"), 1);
  mCompositeOrigin = glGetUniformLocation(mCompositeProgram, "origin");
  mCompositeLevel = glGetUniformLocation(mCompositeProgram, "level");
  glUseProgram(mSumProgram);
  glUniform1i(glGetUniformLocation(mSumProgram, "counts"), 0);
  mSumOffset = glGetUniformLocation(mSumProgram, "offset");
  glUseProgram(mCoverageProgram);
  glUniform1i(glGetUniformLocation(mCoverageProgram, "counts"), 0);
  mCoverageOrigin = glGetUniformLocation(mCoverageProgram, "origin");
  mCoverageColor = glGetUniformLocation(mCoverageProgram, "color");
  glUseProgram(0);
  mSetUp = glGetError() == GL_NO_ERROR;
  return mSetUp;
}

// Must run at the start of each frame, before any picture or coverage call. It records the frame's
// draw and read framebuffers, size and clear values, which later calls bind back or reuse.
bool PictureKeeper::BeginFrame() {
  mFrameUsable = false;
  if (!mSetUp) return false;
  // Names queued by earlier frames are deleted here, before this frame uses any storage.
  DeleteFreed();
  GLint drawFramebuffer = 0, readFramebuffer = 0, samples = 0, drawBuffer = 0;
  GLint viewport[4] = {};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetIntegerv(GL_SAMPLES, &samples);
  glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
  // Window pixels are used directly as storage coordinates, so the viewport must start at (0, 0),
  // and its size is taken as the frame's size. Only single-sampled frames are kept.
  if (viewport[0] != 0 || viewport[1] != 0 || viewport[2] <= 0 || viewport[3] <= 0 || samples != 0)
    return false;
  const bool isDefault = drawFramebuffer == 0;
  GLenum colorAttachment = static_cast<GLenum>(drawBuffer);
  // The default framebuffer reports GL_BACK or GL_FRONT as its draw buffer, but attachment queries
  // need one buffer, such as GL_BACK_LEFT.
  if (colorAttachment == GL_BACK) colorAttachment = GL_BACK_LEFT;
  if (colorAttachment == GL_FRONT) colorAttachment = GL_FRONT_LEFT;
  const auto query = [](GLenum attachment, GLenum what) {
    GLint value = 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, what, &value);
    return value;
  };
  // The default framebuffer names its depth and stencil GL_DEPTH and GL_STENCIL, while a
  // framebuffer object names them as attachments.
  const GLenum depthAttachment = isDefault ? GL_DEPTH : GL_DEPTH_ATTACHMENT;
  const GLenum stencilAttachment = isDefault ? GL_STENCIL : GL_STENCIL_ATTACHMENT;
  if (query(colorAttachment, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE) != 8 ||
      query(colorAttachment, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE) != 8 ||
      query(colorAttachment, GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE) != 8)
    return false;
  if (query(depthAttachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE) == GL_NONE) return false;
  const int depthBits = query(depthAttachment, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE);
  const bool depthFloat =
      query(depthAttachment, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE) == GL_FLOAT;
  const int stencilBits = query(stencilAttachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE) != GL_NONE
                              ? query(stencilAttachment, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE)
                              : 0;
  // Picks the sized format equal to the frame's depth and stencil. For example, 24 fixed-point
  // bits with 8 stencil bits give GL_DEPTH24_STENCIL8, and 24 bits without stencil give
  // GL_DEPTH_COMPONENT24. Other combinations, such as 16 bits with stencil, leave 0 and the frame
  // draws directly.
  unsigned format = 0;
  if (depthFloat && depthBits == 32)
    format = stencilBits == 8 ? GL_DEPTH32F_STENCIL8 : GL_DEPTH_COMPONENT32F;
  if (!depthFloat && depthBits == 24)
    format = stencilBits == 8 ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24;
  if (!depthFloat && depthBits == 16 && stencilBits == 0) format = GL_DEPTH_COMPONENT16;
  if (!depthFloat && depthBits == 32 && stencilBits == 0) format = GL_DEPTH_COMPONENT32;
  if (format == 0 || (stencilBits != 0 && stencilBits != 8)) return false;
  if (glGetError() != GL_NO_ERROR) return false;
  mFrameFramebuffer = static_cast<unsigned>(drawFramebuffer);
  mFrameReadFramebuffer = static_cast<unsigned>(readFramebuffer);
  mFrameWidth = viewport[2];
  mFrameHeight = viewport[3];
  mFrameDepthFormat = format;
  // Scratch clears use these values, so picture pixels the content did not draw match what the
  // frame was cleared to.
  glGetFloatv(GL_COLOR_CLEAR_VALUE, mClearColor);
  glGetDoublev(GL_DEPTH_CLEAR_VALUE, &mClearDepth);
  mFrameUsable = true;
  return true;
}

// The scratch is frame-sized, so content drawn with the frame's own matrices lands on the same
// window pixels as it would in the frame. It is rebuilt only when the size or depth format
// changes, and the old names are deleted at once together with anything queued.
bool PictureKeeper::EnsureScratch() {
  Target& t = mScratch;
  if (t.framebuffer != 0 && t.width == mFrameWidth && t.height == mFrameHeight &&
      t.depthFormat == mFrameDepthFormat)
    return true;
  if (t.framebuffer != 0) {
    mFreedFramebuffers.push_back(t.framebuffer);
    mFreedTextures.insert(mFreedTextures.end(), {t.color, t.depth});
    DeleteFreed();
  }
  t = {};
  DepthLayout layout;
  if (!LayoutOf(mFrameDepthFormat, layout)) return false;
  t.color = NewTexture(GL_RGBA8, mFrameWidth, mFrameHeight, GL_RGBA, GL_UNSIGNED_BYTE);
  t.depth = NewTexture(static_cast<GLint>(mFrameDepthFormat), mFrameWidth, mFrameHeight,
                       layout.format, layout.type);
  glGenFramebuffers(1, &t.framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.framebuffer);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, layout.attachment, GL_TEXTURE_2D, t.depth, 0);
  const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // Binds the frame back, since the scratch was bound only to attach and check it.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mFrameFramebuffer);
  t.width = mFrameWidth;
  t.height = mFrameHeight;
  t.depthFormat = mFrameDepthFormat;
  if (complete && glGetError() == GL_NO_ERROR) return true;
  // Makes the remaining calls of this frame return false.
  mFrameUsable = false;  // this frame draws directly
  return false;
}

// Frame-sized float target where strips are counted. Float storage keeps the -1 of removed strips
// and sums above 1 without clamping. Whichever draw framebuffer was bound before is bound again
// afterwards.
bool PictureKeeper::EnsureCountScratch() {
  Target& t = mCountScratch;
  if (t.framebuffer != 0 && t.width == mFrameWidth && t.height == mFrameHeight) return true;
  if (t.framebuffer != 0) {
    mFreedFramebuffers.push_back(t.framebuffer);
    mFreedTextures.push_back(t.color);
    DeleteFreed();
  }
  t = {};
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  t.color = NewTexture(GL_R32F, mFrameWidth, mFrameHeight, GL_RED, GL_FLOAT);
  glGenFramebuffers(1, &t.framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.framebuffer);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
  const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(bound));
  t.width = mFrameWidth;
  t.height = mFrameHeight;
  return complete && glGetError() == GL_NO_ERROR;
}

// Deletes queued names in one call each for textures and framebuffers, then empties both queues.
void PictureKeeper::DeleteFreed() {
  if (!mFreedTextures.empty())
    glDeleteTextures(static_cast<GLsizei>(mFreedTextures.size()), mFreedTextures.data());
  if (!mFreedFramebuffers.empty())
    glDeleteFramebuffers(static_cast<GLsizei>(mFreedFramebuffers.size()),
                         mFreedFramebuffers.data());
  mFreedTextures.clear();
  mFreedFramebuffers.clear();
}

// Reuses the lowest unused slot before growing the list. A new slot holds no GL storage until
// EndPicture.
int PictureKeeper::NewPictureSlot() {
  for (std::size_t i = 0; i < mPictures.size(); ++i) {
    if (!mPictures[i].used) {
      mPictures[i].used = true;
      return static_cast<int>(i);
    }
  }
  mPictures.emplace_back().used = true;
  return static_cast<int>(mPictures.size() - 1);
}

int PictureKeeper::NewCoverageSlot() {
  for (std::size_t i = 0; i < mCoverages.size(); ++i) {
    if (!mCoverages[i].used) {
      mCoverages[i].used = true;
      return static_cast<int>(i);
    }
  }
  mCoverages.emplace_back().used = true;
  return static_cast<int>(mCoverages.size() - 1);
}

// Queues the slot's names for deletion at the next BeginFrame and resets the slot, `used`
// included. Numbers out of range are ignored.
void PictureKeeper::FreePictureSlot(int slot) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= mPictures.size()) return;
  PictureSlot& s = mPictures[static_cast<std::size_t>(slot)];
  if (s.framebuffer != 0) mFreedFramebuffers.push_back(s.framebuffer);
  if (s.color != 0) mFreedTextures.push_back(s.color);
  if (s.depth != 0) mFreedTextures.push_back(s.depth);
  s = {};
}

void PictureKeeper::FreeCoverageSlot(int slot) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= mCoverages.size()) return;
  CoverageSlot& c = mCoverages[static_cast<std::size_t>(slot)];
  if (c.framebuffer != 0) mFreedFramebuffers.push_back(c.framebuffer);
  if (c.counts != 0) mFreedTextures.push_back(c.counts);
  c = {};
}

// ---- Pictures --------------------------------------------------------------------------------

bool PictureKeeper::BeginPicture(const PixelRect& area) {
  // After a true return, the caller's drawing goes into the scratch until EndPicture or
  // CancelPicture binds the frame again. Only `area` within the frame is cleared to the frame's
  // clear colour and depth. On false the frame stays bound.
  if (!mFrameUsable || !EnsureScratch()) return false;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mScratch.framebuffer);
  ClearArea(area.Intersect(FrameRect()), mClearColor, mClearDepth,
            GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  return true;
}

// Copies the bounds of `reach` from the scratch into the slot's storage, then composites it into
// the frame at once, since the content was drawn only into the scratch. For example, bounds
// (100,50)-(300,150) in an 800x600 frame give 200x100 storage, blitted from (100,50)-(300,150) to
// (0,0)-(200,100).
bool PictureKeeper::EndPicture(int slot, const RectList& reach, uint32_t levels,
                               const Placement& placement, const Mapping& mapping,
                               const DrawnRegions& drawn) {
  // Not range-checked: `slot` must come from NewPictureSlot.
  PictureSlot& s = mPictures[static_cast<std::size_t>(slot)];
  // The slot stays invalid until the copy succeeds, so a failure never shows older storage.
  s.valid = false;
  const PixelRect region = reach.Bounds().Intersect(FrameRect());
  if (!region.Empty()) {
    if (s.framebuffer == 0 || s.width != region.Width() || s.height != region.Height() ||
        s.depthFormat != mFrameDepthFormat) {
      // FreePictureSlot clears `used`, and the next line sets it back, since the caller still
      // holds the slot.
      FreePictureSlot(slot);
      s.used = true;
      DepthLayout layout;
      LayoutOf(mFrameDepthFormat, layout);
      s.color = NewTexture(GL_RGBA8, region.Width(), region.Height(), GL_RGBA, GL_UNSIGNED_BYTE);
      s.depth = NewTexture(static_cast<GLint>(mFrameDepthFormat), region.Width(), region.Height(),
                           layout.format, layout.type);
      glGenFramebuffers(1, &s.framebuffer);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.framebuffer);
      glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.color, 0);
      glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, layout.attachment, GL_TEXTURE_2D, s.depth, 0);
      s.width = region.Width();
      s.height = region.Height();
      s.depthFormat = mFrameDepthFormat;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mScratch.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.framebuffer);
    glBlitFramebuffer(region.x0, region.y0, region.x1, region.y1, 0, 0, region.Width(),
                      region.Height(), GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
  }
  // Binds the frame's framebuffers back before the error check, so the frame is bound even when
  // false is returned.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, mFrameReadFramebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mFrameFramebuffer);
  if (glGetError() != GL_NO_ERROR) return false;
  s.region = region;
  s.reach = reach.Clipped(FrameRect());
  s.levels = levels;
  s.placement = placement;
  s.valid = true;
  return Composite(s, mapping, drawn);
}

// Drops the slot's picture and binds the frame for drawing again. BeginPicture changed only the
// draw binding.
void PictureKeeper::CancelPicture(int slot) {
  mPictures[static_cast<std::size_t>(slot)].valid = false;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mFrameFramebuffer);
}

// Shows only when `placement` equals the one the picture was kept with. `shown` receives the
// window pixels the picture may cover.
bool PictureKeeper::ShowPicture(int slot, const Placement& placement, const Mapping& mapping,
                                const DrawnRegions& drawn, RectList& shown) {
  if (!mFrameUsable || slot < 0 || static_cast<std::size_t>(slot) >= mPictures.size()) return false;
  const PictureSlot& s = mPictures[static_cast<std::size_t>(slot)];
  if (!s.valid || !(s.placement == placement)) return false;
  shown = s.reach;
  return Composite(s, mapping, drawn);
}

bool PictureKeeper::Composite(const PictureSlot& s, const Mapping& mapping,
                              const DrawnRegions& drawn) {
  // Only the pixels the content may have drawn: elsewhere the picture holds what the frame
  // was cleared to, or what lies under it.
  DrawnRegions::Split split;
  // Each part of `reach` is split by what this frame has already drawn: `clean` parts have nothing
  // under them yet, and `touched` parts do.
  for (const PixelRect& part : s.reach.Rects()) {
    DrawnRegions::Split partSplit = drawn.SplitArea(part);
    split.clean.insert(split.clean.end(), partSplit.clean.begin(), partSplit.clean.end());
    split.touched.insert(split.touched.end(), partSplit.touched.begin(), partSplit.touched.end());
  }
  if (!split.clean.empty()) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.framebuffer);
    for (const PixelRect& r : split.clean) {
      // Storage starts at the region's lower-left corner. For example, region x0 = 100 and r.x0 =
      // 120 read from storage x = 20.
      const PixelRect from = r.Moved(-s.region.x0, -s.region.y0);
      glBlitFramebuffer(from.x0, from.y0, from.x1, from.y1, r.x0, r.y0, r.x1, r.y1,
                        GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mFrameReadFramebuffer);
  }
  // A blit here would overwrite what the frame already drew. Instead, quads are drawn at each kept
  // depth, so the frame's depth state decides between kept pixels and earlier ones.
  if (!split.touched.empty()) {
    glUseProgram(mCompositeProgram);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, s.depth);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, s.color);
    glUniform2i(mCompositeOrigin, s.region.x0, s.region.y0);
    // `level` is the window depth that z = -k maps to. The shader keeps only texels stored within
    // 0.02 of it, and the quad lies at z itself, so depth testing matches the original drawing.
    // For example, levels 0b101 gives passes at z = 0 and z = -2.
    for (int k = 0; k < 32; ++k) {
      if ((s.levels & (1u << k)) == 0) continue;
      const float z = static_cast<float>(-k);
      glUniform1f(mCompositeLevel, mapping.depthScale * z + mapping.depthBias);
      for (const PixelRect& r : split.touched) DrawWindowQuad(r, mapping, z);
    }
    // Leaves both units empty and unit 0 active.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
  }
  return true;
}

// Subtracts the mapping's offset so the current matrices put the quad back on the window pixels of
// `rect`. With Mapping{} and an identity ortho over storage, the coordinates are storage pixels.
void PictureKeeper::DrawWindowQuad(const PixelRect& rect, const Mapping& mapping, float z) const {
  const auto x0 = static_cast<float>(rect.x0 - mapping.offsetX);
  const auto x1 = static_cast<float>(rect.x1 - mapping.offsetX);
  const auto y0 = static_cast<float>(rect.y0 - mapping.offsetY);
  const auto y1 = static_cast<float>(rect.y1 - mapping.offsetY);
  glBegin(GL_QUADS);
  glVertex3f(x0, y0, z);
  glVertex3f(x1, y0, z);
  glVertex3f(x1, y1, z);
  glVertex3f(x0, y1, z);
  glEnd();
}

// ---- Line coverages ------------------------------------------------------------------------

bool PictureKeeper::ResetCoverage(int slot, const PixelRect& area, const Placement& placement) {
  // Not range-checked: `slot` must come from NewCoverageSlot.
  CoverageSlot& c = mCoverages[static_cast<std::size_t>(slot)];
  c.valid = false;
  if (!mFrameUsable) return false;
  // The area is clipped to the frame. An empty result leaves the coverage invalid.
  const PixelRect region = area.Intersect(FrameRect());
  if (region.Empty()) return false;
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  // Storage is reallocated only when the size changes. Otherwise the old storage is reused and
  // zeroed below.
  if (c.framebuffer == 0 || c.width != region.Width() || c.height != region.Height()) {
    FreeCoverageSlot(slot);
    c.used = true;
    c.counts = NewTexture(GL_R32F, region.Width(), region.Height(), GL_RED, GL_FLOAT);
    glGenFramebuffers(1, &c.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, c.framebuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, c.counts, 0);
    c.width = region.Width();
    c.height = region.Height();
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, c.framebuffer);
  const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    const float zero[4] = {0, 0, 0, 0};
    ClearArea({0, 0, c.width, c.height}, zero, mClearDepth, GL_COLOR_BUFFER_BIT);
    // ClearArea left the clear colour at zero, so the frame's is set again.
    glClearColor(mClearColor[0], mClearColor[1], mClearColor[2], mClearColor[3]);
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(bound));
  if (!complete || glGetError() != GL_NO_ERROR) return false;
  c.region = region;
  c.placement = placement;
  c.valid = true;
  return true;
}

bool PictureKeeper::ChangeCoverage(int slot, const std::vector<std::span<const int>>& added,
                                   const std::vector<std::span<const int>>& removed,
                                   const PixelRect& reach, const Placement& placement) {
  CoverageSlot& c = mCoverages[static_cast<std::size_t>(slot)];
  // A change is counted only into a valid coverage with the same placement, and only when `reach`
  // lies inside the coverage. Otherwise the coverage is invalidated and the caller builds it again
  // with ResetCoverage.
  if (!c.valid || !mFrameUsable || !(c.placement == placement) || !c.region.Contains(reach)) {
    c.valid = false;
    return false;
  }
  const PixelRect box = reach.Intersect(c.region);
  // Since `reach` lies inside the region, `box` is `reach`. When it is empty there is nothing to
  // count.
  if (box.Empty()) return true;
  if (!EnsureCountScratch()) {
    c.valid = false;
    return false;
  }
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  // Only the depth test is saved and restored. The blend is left disabled and its equation set to
  // add.
  const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
  // The strips are counted where the frame would draw them, with the frame's own matrices
  // and viewport: the same pixels light.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mCountScratch.framebuffer);
  const float zero[4] = {0, 0, 0, 0};
  ClearArea(box, zero, mClearDepth, GL_COLOR_BUFFER_BIT);
  glClearColor(mClearColor[0], mClearColor[1], mClearColor[2], mClearColor[3]);
  // Depth testing is off so every strip counts whatever its depth. Blending ONE, ONE with red 1
  // adds 1 for each line fragment. Over the sum, a pixel lit by two kept traces holds 2, and
  // removing one leaves 1, still shown.
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glBlendEquation(GL_FUNC_ADD);
  glColor4f(1.0f, 0.0f, 0.0f, 0.0f);
  glLineWidth(1.0f);
  // Restores the caller's vertex-array state after the strips are drawn from client memory.
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  // The scratch starts at 0: the added strips count 1 a pixel they light, the removed -1
  // (0 - 1 with the reversed subtraction), both where the frame would light them.
  for (const auto* strips : {&added, &removed}) {
    glBlendEquation(strips == &added ? GL_FUNC_ADD : GL_FUNC_REVERSE_SUBTRACT);
    for (const std::span<const int>& strip : *strips) {
      // Fewer than two ints hold no vertex.
      if (strip.size() < 2) continue;
      glVertexPointer(2, GL_INT, 0, strip.data());
      glDrawArrays(GL_LINE_STRIP, 0, static_cast<GLsizei>(strip.size() / 2));
    }
  }
  glPopClientAttrib();
  // Then summed into the coverage's own storage, pixel for pixel.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, c.framebuffer);
  // The viewport and ortho cover the storage, so quad coordinates are storage pixels. The shader's
  // offset reads the scratch at that pixel plus the region's origin.
  glViewport(0, 0, c.width, c.height);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, c.width, 0, c.height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glBlendEquation(GL_FUNC_ADD);
  glUseProgram(mSumProgram);
  glUniform2i(mSumOffset, c.region.x0, c.region.y0);
  glBindTexture(GL_TEXTURE_2D, mCountScratch.color);
  // For example, a region at (40,30) with box (50,30)-(90,80) gives the quad (10,0)-(50,50).
  DrawWindowQuad(box.Moved(-c.region.x0, -c.region.y0), Mapping{}, 0.0f);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glBlendEquation(GL_FUNC_ADD);
  glDisable(GL_BLEND);
  if (depthTest == GL_TRUE) glEnable(GL_DEPTH_TEST);
  // The viewport was replaced above and is set back from the placement.
  glViewport(placement.viewport[0], placement.viewport[1], placement.viewport[2],
             placement.viewport[3]);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(bound));
  if (glGetError() == GL_NO_ERROR) return true;
  c.valid = false;
  return false;
}

// Paints the whole region as one quad at `depth`. The shader discards pixels with zero count, so
// only pixels lit by a counted strip take `color`. `shown` receives the region.
bool PictureKeeper::ShowCoverage(int slot, int depth, ColorRef color, const Placement& placement,
                                 const Mapping& mapping, PixelRect& shown) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= mCoverages.size()) return false;
  const CoverageSlot& c = mCoverages[static_cast<std::size_t>(slot)];
  if (!c.valid || !mFrameUsable || !(c.placement == placement)) return false;
  glUseProgram(mCoverageProgram);
  glUniform2i(mCoverageOrigin, c.region.x0, c.region.y0);
  // The components as the other primitives compute them (ColorRefToRgb), opaque.
  glUniform4f(mCoverageColor, static_cast<float>((color & 0xFF) / 255.0),
              static_cast<float>(((color >> 8) & 0xFF) / 255.0),
              static_cast<float>(((color >> 16) & 0xFF) / 255.0), 1.0f);
  glBindTexture(GL_TEXTURE_2D, c.counts);
  DrawWindowQuad(c.region, mapping, static_cast<float>(depth));
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  shown = c.region;
  return true;
}
