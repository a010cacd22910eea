/*
 * Draws lines, points, rectangles and text with fixed-function OpenGL, and while a frame keeps
 * pictures it notes, for each shape, the window pixels it may reach: into mDrawn for the frame, or
 * into the reach and depth levels of the picture being recorded. BeginScene clears the frame and
 * decides whether it keeps pictures. SetViewport, SetOrthoProjection and Translate rebuild
 * mMapping, which must be one to one before pictures or coverages are used. Text is drawn as
 * textured quads from a glyph atlas when one unit maps to one pixel, and otherwise from per-glyph
 * bitmap display lists. Picture and coverage calls pass the current Placement and Mapping to
 * mKeeper and tally outcomes in mCounts.
 */
#include "render/PlotOpenGl.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include "platform/UiServices.h"

namespace {

// Sets the current colour from the ColorRef's red, green and blue bytes, with the given alpha.
void SetColor(ColorRef color, float alpha) {
  float r, g, b;
  PlotOpenGl::ColorRefToRgb(color, r, g, b);
  glColor4f(r, g, b, alpha);
}

}  // namespace

PlotOpenGl::PlotOpenGl(UiServices* ui, std::string fontFile)
    : mUi(ui), mFontFile(std::move(fontFile)) {}

PlotOpenGl::~PlotOpenGl() = default;

// Returns the font's result only; whether the keeper set up changes only whether later frames can
// keep pictures, and no frame keeps them until the next BeginScene.
int PlotOpenGl::Init() {
  const int result = CreateFont(kFontHeight);
  // Pictures of an earlier context are gone with it; a context that cannot keep them draws
  // every frame directly.
  mKeeper.Setup();
  mFrameKeeps = false;
  return result;
}

// Drops the font and clears its failure flag, so Font() tries again at the new height. Returns 0
// only when the display lists were built; the atlas is optional.
int PlotOpenGl::CreateFont(int height) {
  mFontHeight = height;
  mFont.reset();
  mFontFailed = false;
  if (Font() == nullptr) {
    mListBase = 0;
    return -1;
  }
  BuildDisplayLists();
  if (mListBase != 0) BuildGlyphAtlas();
  return mListBase != 0 ? 0 : -1;
}

// Loads lazily, from the configured file or, when that is empty, from the default font file. After
// a failure it stays null until CreateFont clears mFailed.
const GlyphFont* PlotOpenGl::Font() {
  if (mFont == nullptr && !mFontFailed) {
    std::string error;
    mFont = GlyphFont::Load(mFontFile.empty() ? GlyphFont::FindDefaultFontFile() : mFontFile,
                            mFontHeight, error);
    if (mFont == nullptr) {
      mFontFailed = true;  // reported once; text draws nothing from now on
      if (mUi != nullptr)
        mUi->ShowMessage(L"Unable To Create Indirect Font, Default Font Will Be Used");
    }
  }
  return mFont.get();
}

// Compiles one list per byte code 0..255; each list draws the glyph's bitmap and moves the raster
// position by its advance. The pixel-store state is pushed and popped, so the caller's unpacking
// state survives. Needs mFont loaded.
void PlotOpenGl::BuildDisplayLists() {
  mListBase = glGenLists(256);
  if (mListBase == 0) return;  // no current context, or out of list names
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  for (int code = 0; code < 256; ++code) {
    const GlyphFont::Glyph& g = mFont->GetGlyph(static_cast<unsigned char>(code));
    glNewList(mListBase + code, GL_COMPILE);
    // The bitmap's lower-left corner sits at (left, top - rows) from the pen on the baseline.
    glBitmap(g.width, g.rows, static_cast<GLfloat>(-g.left), static_cast<GLfloat>(g.rows - g.top),
             static_cast<GLfloat>(g.advance), 0.0f, g.bits.empty() ? nullptr : g.bits.data());
    glEndList();
  }
  glPopClientAttrib();
  // Any error discards all 256 lists; with mListBase 0, DrawText draws nothing.
  if (glGetError() != GL_NO_ERROR) {
    glDeleteLists(mListBase, 256);
    mListBase = 0;
  }
}

void PlotOpenGl::BuildGlyphAtlas() {
  mAtlasTexture = 0;
  // Sixteen cells a row, each one pixel larger than the largest glyph (so no sampled texel
  // belongs to a neighbour); rows from the bottom up, as the glyphs' bits are.
  int cellWidth = 1;
  int cellHeight = 1;
  // For example, if the largest glyph is 9 wide and 14 rows, the cells are 10 by 15 and the atlas
  // is 160 by 240.
  for (int code = 0; code < 256; ++code) {
    const GlyphFont::Glyph& g = mFont->GetGlyph(static_cast<unsigned char>(code));
    cellWidth = std::max(cellWidth, g.width + 1);
    cellHeight = std::max(cellHeight, g.rows + 1);
  }
  const int width = 16 * cellWidth;
  const int height = 16 * cellHeight;
  std::vector<uint8_t> alpha(static_cast<std::size_t>(width) * height, 0);
  for (int code = 0; code < 256; ++code) {
    const GlyphFont::Glyph& g = mFont->GetGlyph(static_cast<unsigned char>(code));
    const int x0 = (code % 16) * cellWidth;
    const int y0 = (code / 16) * cellHeight;
    // Rows are padded to whole bytes, most significant bit first, as the display lists unpack
    // them. A width of 9 gives a stride of 2, and column 8 is the top bit of the second byte.
    const int stride = (g.width + 7) / 8;
    for (int row = 0; row < g.rows; ++row) {
      for (int column = 0; column < g.width; ++column) {
        const uint8_t byte = g.bits[static_cast<std::size_t>(row * stride + column / 8)];
        if ((byte >> (7 - column % 8)) & 1) {
          // Row indices are not flipped, because the bits and the texture rows both run from the
          // bottom up.
          alpha[static_cast<std::size_t>(y0 + row) * width + x0 + column] = 255;
        }
      }
    }
    // The coordinates bound the glyph's own pixels, not the whole cell, so a glyph-sized quad maps
    // one texel to one pixel.
    mAtlasCells[static_cast<std::size_t>(code)] = {
        static_cast<float>(x0) / width, static_cast<float>(y0) / height,
        static_cast<float>(x0 + g.width) / width, static_cast<float>(y0 + g.rows) / height};
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  // Without a texture name, mAtlasTexture stays 0 and text keeps using the display lists.
  if (texture == 0) return;
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  // An alpha-only texture: under GL_MODULATE the fragment keeps the current colour, and alpha is 1
  // on lit texels and 0 elsewhere.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, width, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
               alpha.data());
  glPopClientAttrib();
  glBindTexture(GL_TEXTURE_2D, 0);
  // On error the texture is deleted and the atlas stays unused.
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &texture);
    return;
  }
  mAtlasTexture = texture;
}

void PlotOpenGl::BeginScene() {
  // A recording left open is ended first, so the keeper rebinds the frame before the clear.
  if (mRecording) EndPicture();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  // PictureKeeper's depth-tested compositing relies on this less-or-equal test.
  glDepthFunc(GL_LEQUAL);
  // A cleared frame holds no drawing, so compositing may copy pictures anywhere until something is
  // noted.
  mDrawn.Clear();
  mFrameKeeps = mKeepPictures && mKeeper.IsSetUp() && mKeeper.BeginFrame();
  mTranslateX = mTranslateY = 0;
  // Reads back the viewport and projection the caller left, since BeginScene sets neither.
  if (mFrameKeeps) ReadView();
}

void PlotOpenGl::SetViewport(int x, int y, int width, int height) {
  glViewport(x, y, width, height);
  EndDrawnRun();
  // The viewport is tracked only in a frame that keeps pictures; the mapping is then rebuilt from
  // it.
  if (!mFrameKeeps) return;
  mViewport[0] = x;
  mViewport[1] = y;
  mViewport[2] = width;
  mViewport[3] = height;
  UpdateMapping();
}

void PlotOpenGl::SetOrthoProjection(int left, int right, int bottom, int top) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Near 0 and far 20 give window depth -0.05 z, so depths 0..-19 land at 0..0.95, 0.05 apart, as
  // UpdateMapping requires.
  glOrtho(left, right, bottom, top, 0.0, 20.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  EndDrawnRun();
  if (!mFrameKeeps) return;
  mTranslateX = mTranslateY = 0;
  // The projection is read back instead of computed, so the mapping matches exactly what OpenGL
  // holds.
  ReadView();
}

void PlotOpenGl::Translate(int dx, int dy) {
  glMatrixMode(GL_MODELVIEW);
  glTranslated(dx, dy, 0.0);
  EndDrawnRun();
  if (!mFrameKeeps) return;
  // Translations add up until the next projection reset, and every offset follows them.
  mTranslateX += dx;
  mTranslateY += dy;
  UpdateMapping();
}

// ---- Where drawing reaches ---------------------------------------------------------------------

void PlotOpenGl::ReadView() {
  // Reads back what OpenGL holds, so the mapping also follows a viewport or projection set outside
  // these methods.
  glGetIntegerv(GL_VIEWPORT, mViewport);
  glGetFloatv(GL_PROJECTION_MATRIX, mProjection);
  UpdateMapping();
}

void PlotOpenGl::UpdateMapping() {
  PictureKeeper::Mapping m;
  const float* p = mProjection;
  // An orthographic projection without rotation: x and y each scaled and moved on their own.
  const bool axisAligned = p[1] == 0 && p[2] == 0 && p[3] == 0 && p[4] == 0 && p[6] == 0 &&
                           p[7] == 0 && p[8] == 0 && p[9] == 0 && p[11] == 0 && p[15] == 1;
  const auto offsetOf = [](float scale, float bias, int origin, int size, int& offset) {
    // window = origin + (scale x + bias + 1) size / 2: one unit a pixel when scale size / 2
    // is 1, and then a whole-pixel offset.
    if (std::fabs(scale * static_cast<float>(size) / 2 - 1.0f) > 1e-5f) return false;
    // Example: viewport x 0, width 800, with glOrtho(-10, 790, ...) gives p0 2/800 and p12 -0.975,
    // so exact = (0.025) x 800 / 2 = 10. Model x -10 lands on window pixel 0.
    const double exact = origin + (static_cast<double>(bias) + 1.0) * size / 2;
    const double rounded = std::round(exact);
    // Offsets must be whole pixels; the size limit keeps the conversion to int in range.
    if (std::fabs(exact - rounded) > 1e-3 || std::fabs(rounded) > 1e8) return false;
    offset = static_cast<int>(rounded);
    return true;
  };
  int x = 0, y = 0;
  // Both axes must pass; when they fail, the offsets below are computed but nothing relies on
  // them.
  m.oneToOne = axisAligned && offsetOf(p[0], p[12], mViewport[0], mViewport[2], x) &&
               offsetOf(p[5], p[13], mViewport[1], mViewport[3], y);
  m.offsetX = x + mTranslateX;
  m.offsetY = y + mTranslateY;
  // Depth range 0..1: window depth = (p10 z + p14 + 1) / 2.
  m.depthScale = p[10] / 2;
  m.depthBias = (p[14] + 1) / 2;
  // Pictures tell the depths -19..0 apart by their window depths, 0.05 apart as the canvas's
  // projection (near 0, far 20) gives them.
  if (std::fabs(m.depthScale + 0.05f) > 1e-6f || std::fabs(m.depthBias) > 1e-6f) m.oneToOne = false;
  mMapping = m;
}

PictureKeeper::Placement PlotOpenGl::CurrentPlacement() const {
  PictureKeeper::Placement placement;
  std::copy(std::begin(mViewport), std::end(mViewport), placement.viewport);
  std::copy(std::begin(mProjection), std::end(mProjection), placement.projection);
  placement.translateX = mTranslateX;
  placement.translateY = mTranslateY;
  // The frame rectangle starts at 0,0, so x1 and y1 are the frame's width and height.
  const PixelRect frame = mKeeper.FrameRect();
  placement.frameWidth = frame.x1;
  placement.frameHeight = frame.y1;
  return placement;
}

// Empty rectangles and frames that keep nothing are skipped. Without a one-to-one mapping, where
// the shape lands is unknown, so the whole window counts as drawn.
void PlotOpenGl::NoteDrawn(const PixelRect& rect, int depth) {
  if (!mFrameKeeps || rect.Empty()) return;
  NoteDrawnWindow(
      mMapping.oneToOne ? rect.Moved(mMapping.offsetX, mMapping.offsetY) : PixelRect::All(), depth);
}

void PlotOpenGl::NoteDrawnWindow(const PixelRect& window, int depth) {
  // Outside a recording the pixels join the frame's drawn regions; inside one they join only the
  // picture's reach, and are noted in the frame when the picture ends or is shown.
  if (!mRecording) {
    mDrawn.Note(window);
    return;
  }
  mPictureReach.Add(window);
  // Only the 20 depths 0..-19 have separate window depths. Any other depth marks the picture, and
  // EndPicture then refuses it.
  if (depth > 0 || depth < -19) {
    mPictureDepthOutside = true;
  } else {
    // Depth -3 sets bit 3 (value 8).
    mPictureLevels |= 1u << -depth;
  }
}

// xy holds count interleaved x,y pairs. No points give an empty rectangle.
PixelRect PlotOpenGl::ReachOfPoints(const int* xy, std::size_t count, float size) {
  if (count == 0) return {};
  int x0 = xy[0], x1 = xy[0], y0 = xy[1], y1 = xy[1];
  for (std::size_t i = 1; i < count; ++i) {
    x0 = std::min(x0, xy[2 * i]);
    x1 = std::max(x1, xy[2 * i]);
    y0 = std::min(y0, xy[2 * i + 1]);
    y1 = std::max(y1, xy[2 * i + 1]);
  }
  // A pixel lit by a line or point lies within half its width (and half a pixel) of it.
  const int grow = 2 + static_cast<int>(std::ceil(std::max(size, 1.0f) / 2));
  return PixelRect{x0, y0, x1, y1}.Grown(grow);
}

PixelRect PlotOpenGl::ReachOfText(const std::string& codes, int x, int y) const {
  // Starts with the pixel at the pen, so text of empty glyphs still has a reach.
  PixelRect reach{x, y, x + 1, y + 1};
  if (mFont == nullptr) return reach;
  int pen = 0;
  for (const char c : codes) {
    const GlyphFont::Glyph& g = mFont->GetGlyph(static_cast<unsigned char>(c));
    // Glyphs are placed exactly as the display lists and EmitGlyphQuads place them.
    const int gx = x + pen + g.left;
    const int gy = y - (g.rows - g.top);
    reach = reach.Union({gx, gy, gx + g.width, gy + g.rows});
    pen += g.advance;
  }
  return reach.Grown(1);
}

// The low byte is red, the next green, the third blue; higher bits are ignored. 0x00FF8000 gives
// red 0, green 128/255 and blue 1.
void PlotOpenGl::ColorRefToRgb(ColorRef color, float& red, float& green, float& blue) {
  red = static_cast<float>((color & 0xFF) / 255.0);
  green = static_cast<float>(((color >> 8) & 0xFF) / 255.0);
  blue = static_cast<float>(((color >> 16) & 0xFF) / 255.0);
}

void PlotOpenGl::DrawLine(int x1, int y1, int x2, int y2, ColorRef color, float lineWidth,
                          int depth, float alpha) {
  const int ends[] = {x1, y1, x2, y2};
  // The reach is noted before drawing, so it already counts while a picture is recorded.
  NoteDrawn(ReachOfPoints(ends, 2, lineWidth), depth);
  SetColor(color, alpha);
  glLineWidth(lineWidth);
  glBegin(GL_LINES);
  glVertex3i(x1, y1, depth);
  glVertex3i(x2, y2, depth);
  glEnd();
}

void PlotOpenGl::DrawLineStrip(const int* xs, const int* ys, int depth, int count, ColorRef color,
                               float lineWidth, float alpha) {
  // Colour and width are set even when nothing is drawn, leaving the same state a drawing call
  // would.
  SetColor(color, alpha);
  glLineWidth(lineWidth);
  if (count <= 0 || xs == nullptr || ys == nullptr) return;
  if (mFrameKeeps) {
    PixelRect reach;
    for (int i = 0; i < count; ++i) {
      const int point[] = {xs[i], ys[i]};
      // The union of the grown points equals the grown box of all points; it is computed only when
      // the frame keeps pictures.
      reach = reach.Union(ReachOfPoints(point, 1, lineWidth));
    }
    NoteDrawn(reach, depth);
  }
  glBegin(GL_LINE_STRIP);
  for (int i = 0; i < count; ++i) glVertex3i(xs[i], ys[i], depth);
  glEnd();
}

void PlotOpenGl::DrawLineStrip(std::span<const int> xy, int depth, ColorRef color, float lineWidth,
                               float alpha) {
  SetColor(color, alpha);
  glLineWidth(lineWidth);
  // Interleaved pairs; an odd trailing value is ignored.
  if (mFrameKeeps) NoteDrawn(ReachOfPoints(xy.data(), xy.size() / 2, lineWidth), depth);
  DrawArray(GL_LINE_STRIP, xy.data(), xy.size() / 2, depth);
}

void PlotOpenGl::DrawArray(unsigned mode, const int* xy, std::size_t count, int depth) {
  if (count == 0) return;
  // Two-component vertices lie at z 0: the depth comes from a translation around the call.
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_INT, 0, xy);
  glPushMatrix();
  glTranslated(0.0, 0.0, depth);
  glDrawArrays(mode, 0, static_cast<GLsizei>(count));
  glPopMatrix();
  glPopClientAttrib();
}

void PlotOpenGl::DrawPoints(const std::vector<int>& xs, const std::vector<int16_t>& ys,
                            ColorRef color, float pointSize, int depth, float alpha) {
  SetColor(color, alpha);
  glPointSize(pointSize);
  // Only as many points as the shorter vector holds are drawn; the int16 ys are widened into the
  // reused mScratch buffer.
  const std::size_t n = std::min(xs.size(), ys.size());
  if (n == 0) return;
  mScratch.resize(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    mScratch[2 * i] = xs[i];
    mScratch[2 * i + 1] = ys[i];
  }
  if (mFrameKeeps) NoteDrawn(ReachOfPoints(mScratch.data(), n, pointSize), depth);
  DrawArray(GL_POINTS, mScratch.data(), n, depth);
}

void PlotOpenGl::DrawFilledRect(int x, int y, int width, int height, int depth, ColorRef color,
                                float alpha) {
  // A polygon lights the pixels whose centres lie inside it: its own rectangle.
  NoteDrawn({std::min(x, x + width), std::min(y, y + height), std::max(x, x + width),
             std::max(y, y + height)},
            depth);
  SetColor(color, alpha);
  glBegin(GL_POLYGON);
  glVertex3i(x, y, depth);
  glVertex3i(x + width, y, depth);
  glVertex3i(x + width, y + height, depth);
  glVertex3i(x, y + height, depth);
  glEnd();
}

void PlotOpenGl::DrawFilledRect(double x, int y, double width, int height, int depth,
                                ColorRef color, float alpha) {
  // Saturate rather than overflow for coordinates no pane can have.
  auto toInt = [](double v) {
    // Truncation goes toward zero, so x 2.7 with width 3.6 gives left 2 and right 6. NaN fails
    // both comparisons and becomes the smallest int.
    v = std::trunc(v);
    if (!(v > -2147483648.0)) return std::numeric_limits<int>::min();
    if (!(v < 2147483647.0)) return std::numeric_limits<int>::max();
    return static_cast<int>(v);
  };
  const int left = toInt(x);
  const int right = toInt(x + width);
  NoteDrawn({std::min(left, right), std::min(y, y + height), std::max(left, right),
             std::max(y, y + height)},
            depth);
  SetColor(color, alpha);
  glBegin(GL_POLYGON);
  glVertex3i(left, y, depth);
  glVertex3i(right, y, depth);
  glVertex3i(right, y + height, depth);
  glVertex3i(left, y + height, depth);
  glEnd();
}

void PlotOpenGl::DrawText(const std::wstring& text, int x, int y, int depth, ColorRef color) {
  float r, g, b;
  ColorRefToRgb(color, r, g, b);
  // The colour must be set before glRasterPos, which fixes the raster colour that bitmaps draw in.
  glColor3f(r, g, b);
  if (text.empty() || mListBase == 0) return;
  const std::string codes = ToGlyphCodes(text);
  if (mFrameKeeps) NoteDrawn(ReachOfText(codes, x, y), depth);
  glRasterPos3i(x, y, depth);
  // The atlas is used first; it refuses when the transform does not map one unit to one pixel, and
  // the display lists draw instead.
  if (mAtlasTexture != 0 && DrawTextFromAtlas(codes, x, y, depth)) return;
  // GL_LIST_BIT saves the caller's list base.
  glPushAttrib(GL_LIST_BIT);
  glListBase(mListBase);
  glCallLists(static_cast<GLsizei>(codes.size()), GL_UNSIGNED_BYTE, codes.data());
  glPopAttrib();
}

bool PlotOpenGl::AtlasMapsOnePixel() const {
  // The quads are given in the caller's coordinates, which must map one unit to one pixel
  // (the canvas's projections do): then each quad covers the pixels its glyph's bitmap
  // would, and lies at the depth every other shape at `depth` takes.
  GLfloat projection[16];
  GLfloat modelView[16];
  GLint viewport[4];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
  glGetIntegerv(GL_VIEWPORT, viewport);
  const auto same = [](float a, float b) { return std::fabs(a - b) < 1e-4f; };
  // Only scale and shear terms are checked; translations are allowed, because RasterOffset puts
  // the quads at the raster position's whole pixel.
  return same(projection[0] * modelView[0] * static_cast<float>(viewport[2]) / 2, 1.0f) &&
         same(projection[5] * modelView[5] * static_cast<float>(viewport[3]) / 2, 1.0f) &&
         same(projection[1], 0) && same(projection[4], 0) && same(modelView[1], 0) &&
         same(modelView[4], 0) && same(projection[3], 0) && same(projection[7], 0);
}

// False when the raster position is invalid.
bool PlotOpenGl::RasterOffset(float& offsetX, float& offsetY) const {
  // A bitmap at a raster position outside the view draws nothing, and neither does the text.
  GLboolean valid = GL_FALSE;
  glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
  if (valid == GL_FALSE) return false;
  GLfloat raster[4] = {};
  glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
  // A bitmap's pixels start at the whole pixel at or left of (below) the raster position.
  offsetX = std::floor(raster[0]) - raster[0];
  offsetY = std::floor(raster[1]) - raster[1];
  return true;
}

void PlotOpenGl::EnableAtlas() {
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, mAtlasTexture);
  // Modulating by the alpha-only texture keeps the current colour; texels at 0 fail the alpha test
  // and write neither colour nor depth, as unset bitmap bits do.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.5f);
}

void PlotOpenGl::DisableAtlas() {
  glDisable(GL_ALPHA_TEST);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
}

// Must run between glBegin(GL_QUADS) and glEnd. Empty glyphs emit no quad but still advance.
// Returns the total advance.
int PlotOpenGl::EmitGlyphQuads(const std::string& codes, int x, int y, int depth, float offsetX,
                               float offsetY) const {
  int pen = 0;
  for (const char c : codes) {
    const auto code = static_cast<unsigned char>(c);
    const GlyphFont::Glyph& g = mFont->GetGlyph(code);
    if (g.width > 0 && g.rows > 0) {
      const AtlasCell& cell = mAtlasCells[code];
      const float x0 = static_cast<float>(x + pen + g.left) + offsetX;
      const float y0 = static_cast<float>(y - (g.rows - g.top)) + offsetY;
      const float x1 = x0 + static_cast<float>(g.width);
      const float y1 = y0 + static_cast<float>(g.rows);
      const auto z = static_cast<float>(depth);
      glTexCoord2f(cell.s0, cell.t0);
      glVertex3f(x0, y0, z);
      glTexCoord2f(cell.s1, cell.t0);
      glVertex3f(x1, y0, z);
      glTexCoord2f(cell.s1, cell.t1);
      glVertex3f(x1, y1, z);
      glTexCoord2f(cell.s0, cell.t1);
      glVertex3f(x0, y1, z);
    }
    pen += g.advance;
  }
  return pen;
}

bool PlotOpenGl::DrawTextFromAtlas(const std::string& codes, int x, int y, int depth) {
  float offsetX = 0, offsetY = 0;
  // An invalid raster position means the bitmaps would draw nothing, so that counts as done. False
  // only makes DrawText fall back to the display lists.
  if (!RasterOffset(offsetX, offsetY)) return true;
  if (!AtlasMapsOnePixel()) return false;
  EnableAtlas();
  glBegin(GL_QUADS);
  const int pen = EmitGlyphQuads(codes, x, y, depth, offsetX, offsetY);
  glEnd();
  DisableAtlas();
  // The raster position moves on as the glyphs' advances would have moved it.
  glBitmap(0, 0, 0.0f, 0.0f, static_cast<GLfloat>(pen), 0.0f, nullptr);
  return true;
}

void PlotOpenGl::DrawTexts(std::span<const TextItem> texts) {
  if (texts.empty()) return;
  if (mListBase == 0 || mAtlasTexture == 0 || !AtlasMapsOnePixel()) {
    // When any condition fails, the base class draws each text in turn.
    DrawingPrimitives::DrawTexts(texts);
    return;
  }
  // Each text's raster position first (which cannot be set between glBegin and glEnd), then
  // every glyph in one batch, in the texts' order.
  mPlacedTexts.clear();
  bool lastValid = false;
  int lastPen = 0;
  for (const TextItem& t : texts) {
    if (t.text->empty()) continue;
    PlacedText placed{ToGlyphCodes(*t.text), t.x, t.y, t.depth, 0, 0, t.color};
    if (mFrameKeeps) NoteDrawn(ReachOfText(placed.codes, t.x, t.y), t.depth);
    float r, g, b;
    ColorRefToRgb(t.color, r, g, b);
    glColor3f(r, g, b);  // the raster colour DrawText would leave
    glRasterPos3i(t.x, t.y, t.depth);
    // Texts whose raster position is invalid are left out, as their bitmaps would draw nothing.
    lastValid = RasterOffset(placed.offsetX, placed.offsetY);
    // Only the last placed text's advance matters: after a run of DrawText calls, only the last
    // one's raster move remains.
    lastPen = lastValid ? mFont->TextWidth(placed.codes) : 0;
    if (lastValid) mPlacedTexts.push_back(std::move(placed));
  }
  if (!mPlacedTexts.empty()) {
    EnableAtlas();
    glBegin(GL_QUADS);
    for (const PlacedText& p : mPlacedTexts) {
      float r, g, b;
      ColorRefToRgb(p.color, r, g, b);
      // glColor may change between glBegin and glEnd, so each text keeps its own colour inside the
      // one batch.
      glColor3f(r, g, b);
      EmitGlyphQuads(p.codes, p.x, p.y, p.depth, p.offsetX, p.offsetY);
    }
    glEnd();
    DisableAtlas();
  }
  float r, g, b;
  // Leaves the last item's colour current, as DrawText does even for empty text.
  ColorRefToRgb(texts.back().color, r, g, b);
  glColor3f(r, g, b);
  if (lastValid) glBitmap(0, 0, 0.0f, 0.0f, static_cast<GLfloat>(lastPen), 0.0f, nullptr);
}

int PlotOpenGl::GetTextWidth(const std::wstring& text) {
  const GlyphFont* font = Font();
  // Loads the font on demand; 0 without one.
  return font != nullptr ? font->TextWidth(ToGlyphCodes(text)) : 0;
}

int PlotOpenGl::GetTextHeight(const std::wstring& /*text*/) {
  const GlyphFont* font = Font();
  // The cell height, whatever the text.
  return font != nullptr ? font->CellHeight() : 0;
}

// ---- Kept pictures and coverages ---------------------------------------------------------------

bool PlotOpenGl::CanKeepPictures() {
  // No nesting: false while a picture is being recorded.
  return mFrameKeeps && mKeeper.FrameUsable() && mMapping.oneToOne && !mRecording;
}

bool PlotOpenGl::BeginPicture(KeptPicture& picture, int width, int height) {
  if (!CanKeepPictures() || width <= 0 || height <= 0) return false;
  // A picture this plot already holds keeps its slot; any other gets a new one.
  if (picture.Owner() != this || picture.Slot() < 0) picture.Hold(*this, mKeeper.NewPictureSlot());
  // The model rectangle, grown by the margin and moved into window pixels by the mapping's offset.
  const PixelRect area = PixelRect{0, 0, width, height}
                             .Grown(kPictureMargin)
                             .Moved(mMapping.offsetX, mMapping.offsetY);
  // On failure the slot stays held, but no recording starts.
  if (!mKeeper.BeginPicture(area)) return false;
  mRecording = true;
  mRecordingSlot = picture.Slot();
  mPictureArea = area;
  mPictureReach.Clear();
  mPictureLevels = 0;
  mPictureDepthOutside = false;
  return true;
}

bool PlotOpenGl::EndPicture() {
  if (!mRecording) return false;
  mRecording = false;
  EndDrawnRun();
  // Drawing that reached beyond the picture's area is not all in it: the caller draws the
  // calls directly instead.
  if (mPictureDepthOutside || !mPictureArea.Contains(mPictureReach.Bounds())) {
    mKeeper.CancelPicture(mRecordingSlot);
    ++mCounts.picturesRefused;
    return false;
  }
  // The keeper keeps the picture and composites it over what the frame has drawn so far.
  if (!mKeeper.EndPicture(mRecordingSlot, mPictureReach, mPictureLevels, CurrentPlacement(),
                          mMapping, mDrawn)) {
    ++mCounts.picturesRefused;
    return false;
  }
  // The picture's pixels count as drawn from now on, so later pictures there go through the depth
  // test.
  NoteShown(mPictureReach.Clipped(mKeeper.FrameRect()));
  ++mCounts.picturesDrawn;
  return true;
}

bool PlotOpenGl::ShowPicture(KeptPicture& picture) {
  if (!CanKeepPictures() || picture.Owner() != this || picture.Slot() < 0) return false;
  EndDrawnRun();
  RectList shown;
  // The keeper refuses a picture drawn at another placement; the caller then draws the calls
  // again.
  if (!mKeeper.ShowPicture(picture.Slot(), CurrentPlacement(), mMapping, mDrawn, shown))
    return false;
  NoteShown(shown);
  ++mCounts.picturesShown;
  return true;
}

void PlotOpenGl::NoteShown(const RectList& shown) {
  // Each rectangle a picture put in the frame is noted as drawn.
  for (const PixelRect& r : shown.Rects()) {
    mDrawn.Note(r);
    EndDrawnRun();
  }
}

bool PlotOpenGl::ResetCoverage(KeptCoverage& coverage, int width, int height) {
  // The same conditions as CanKeepPictures, except that a recording may be open.
  if (!mFrameKeeps || !mKeeper.FrameUsable() || !mMapping.oneToOne || width <= 0 || height <= 0)
    return false;
  if (coverage.Owner() != this || coverage.Slot() < 0)
    coverage.Hold(*this, mKeeper.NewCoverageSlot());
  const PixelRect area = PixelRect{0, 0, width, height}
                             .Grown(kPictureMargin)
                             .Moved(mMapping.offsetX, mMapping.offsetY);
  // Counted before the keeper's answer, so this tallies attempts.
  ++mCounts.coverageResets;
  return mKeeper.ResetCoverage(coverage.Slot(), area, CurrentPlacement());
}

bool PlotOpenGl::ChangeCoverage(KeptCoverage& coverage,
                                const std::vector<std::span<const int>>& added,
                                const std::vector<std::span<const int>>& removed) {
  if (!mFrameKeeps || !mMapping.oneToOne || coverage.Owner() != this || coverage.Slot() < 0)
    return false;
  PixelRect reach;
  for (const auto* strips : {&added, &removed})
    for (const std::span<const int>& strip : *strips)
      reach = reach.Union(ReachOfPoints(strip.data(), strip.size() / 2, 1.0f));
  ++mCounts.coverageChanges;
  return mKeeper.ChangeCoverage(coverage.Slot(), added, removed,
                                reach.Moved(mMapping.offsetX, mMapping.offsetY),
                                CurrentPlacement());
}

bool PlotOpenGl::ShowCoverage(KeptCoverage& coverage, int depth, ColorRef color) {
  if (!mFrameKeeps || !mMapping.oneToOne || coverage.Owner() != this || coverage.Slot() < 0)
    return false;
  PixelRect shown;
  if (!mKeeper.ShowCoverage(coverage.Slot(), depth, color, CurrentPlacement(), mMapping, shown))
    return false;
  // Noted at the strips' depth: inside a recording it joins the picture's reach and levels.
  NoteDrawnWindow(shown, depth);
  return true;
}

void PlotOpenGl::Release(KeptHandle& handle) {
  // Handles this plot does not own are left alone; a freed slot's storage goes at the next frame.
  if (handle.Owner() != this) return;
  if (handle.GetKind() == KeptHandle::Kind::Picture) {
    mKeeper.FreePictureSlot(handle.Slot());
  } else {
    mKeeper.FreeCoverageSlot(handle.Slot());
  }
  handle.Drop();
}
