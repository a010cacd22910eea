#include "render/PlotOpenGl.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/UiServices.h"

namespace {

void SetColor(ColorRef color, float alpha) {
  float r, g, b;
  PlotOpenGl::ColorRefToRgb(color, r, g, b);
  glColor4f(r, g, b, alpha);
}

}  // namespace

PlotOpenGl::PlotOpenGl(UiServices* ui, std::string fontFile)
    : mUi(ui), mFontFile(std::move(fontFile)) {}

PlotOpenGl::~PlotOpenGl() = default;

int PlotOpenGl::Init() { return CreateFont(kFontHeight); }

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

const GlyphFont* PlotOpenGl::Font() {
  if (mFont == nullptr && !mFontFailed) {
    std::string error;
    mFont = GlyphFont::Load(mFontFile.empty() ? GlyphFont::FindDefaultFontFile() : mFontFile,
                            mFontHeight, error);
    if (mFont == nullptr) {
      mFontFailed = true;  // reported once; text draws nothing from now on
      if (mUi != nullptr) mUi->ShowMessage(L"Unable To Create Indirect Font, Default Font Will Be Used");
    }
  }
  return mFont.get();
}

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
    const int stride = (g.width + 7) / 8;
    for (int row = 0; row < g.rows; ++row) {
      for (int column = 0; column < g.width; ++column) {
        const uint8_t byte = g.bits[static_cast<std::size_t>(row * stride + column / 8)];
        if ((byte >> (7 - column % 8)) & 1) {
          alpha[static_cast<std::size_t>(y0 + row) * width + x0 + column] = 255;
        }
      }
    }
    mAtlasCells[static_cast<std::size_t>(code)] = {
        static_cast<float>(x0) / width, static_cast<float>(y0) / height,
        static_cast<float>(x0 + g.width) / width, static_cast<float>(y0 + g.rows) / height};
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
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
  glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, width, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
               alpha.data());
  glPopClientAttrib();
  glBindTexture(GL_TEXTURE_2D, 0);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &texture);
    return;
  }
  mAtlasTexture = texture;
}

void PlotOpenGl::BeginScene() {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
}

void PlotOpenGl::SetViewport(int x, int y, int width, int height) {
  glViewport(x, y, width, height);
}

void PlotOpenGl::SetOrthoProjection(int left, int right, int bottom, int top) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(left, right, bottom, top, 0.0, 20.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void PlotOpenGl::Translate(int dx, int dy) {
  glMatrixMode(GL_MODELVIEW);
  glTranslated(dx, dy, 0.0);
}

void PlotOpenGl::ColorRefToRgb(ColorRef color, float& red, float& green, float& blue) {
  red = static_cast<float>((color & 0xFF) / 255.0);
  green = static_cast<float>(((color >> 8) & 0xFF) / 255.0);
  blue = static_cast<float>(((color >> 16) & 0xFF) / 255.0);
}

void PlotOpenGl::DrawLine(int x1, int y1, int x2, int y2, ColorRef color, float lineWidth,
                          int depth, float alpha) {
  SetColor(color, alpha);
  glLineWidth(lineWidth);
  glBegin(GL_LINES);
  glVertex3i(x1, y1, depth);
  glVertex3i(x2, y2, depth);
  glEnd();
}

void PlotOpenGl::DrawLineStrip(const int* xs, const int* ys, int depth, int count, ColorRef color,
                               float lineWidth, float alpha) {
  SetColor(color, alpha);
  glLineWidth(lineWidth);
  if (count <= 0 || xs == nullptr || ys == nullptr) return;
  glBegin(GL_LINE_STRIP);
  for (int i = 0; i < count; ++i) glVertex3i(xs[i], ys[i], depth);
  glEnd();
}

void PlotOpenGl::DrawLineStrip(std::span<const int> xy, int depth, ColorRef color,
                               float lineWidth, float alpha) {
  SetColor(color, alpha);
  glLineWidth(lineWidth);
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
  const std::size_t n = std::min(xs.size(), ys.size());
  if (n == 0) return;
  mScratch.resize(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    mScratch[2 * i] = xs[i];
    mScratch[2 * i + 1] = ys[i];
  }
  DrawArray(GL_POINTS, mScratch.data(), n, depth);
}

void PlotOpenGl::DrawFilledRect(int x, int y, int width, int height, int depth, ColorRef color,
                                float alpha) {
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
    v = std::trunc(v);
    if (!(v > -2147483648.0)) return std::numeric_limits<int>::min();
    if (!(v < 2147483647.0)) return std::numeric_limits<int>::max();
    return static_cast<int>(v);
  };
  const int left = toInt(x);
  const int right = toInt(x + width);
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
  glColor3f(r, g, b);
  if (text.empty() || mListBase == 0) return;
  const std::string codes = ToGlyphCodes(text);
  glRasterPos3i(x, y, depth);
  if (mAtlasTexture != 0 && DrawTextFromAtlas(codes, x, y, depth)) return;
  glPushAttrib(GL_LIST_BIT);
  glListBase(mListBase);
  glCallLists(static_cast<GLsizei>(codes.size()), GL_UNSIGNED_BYTE, codes.data());
  glPopAttrib();
}

bool PlotOpenGl::DrawTextFromAtlas(const std::string& codes, int x, int y, int depth) {
  // A bitmap at a raster position outside the view draws nothing, and neither does the text.
  GLboolean valid = GL_FALSE;
  glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
  if (valid == GL_FALSE) return true;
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
  const bool onePixelPerUnit =
      same(projection[0] * modelView[0] * static_cast<float>(viewport[2]) / 2, 1.0f) &&
      same(projection[5] * modelView[5] * static_cast<float>(viewport[3]) / 2, 1.0f) &&
      same(projection[1], 0) && same(projection[4], 0) && same(modelView[1], 0) &&
      same(modelView[4], 0) && same(projection[3], 0) && same(projection[7], 0);
  if (!onePixelPerUnit) return false;

  GLfloat raster[4] = {};
  glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
  // A bitmap's pixels start at the whole pixel at or left of (below) the raster position.
  const float offsetX = std::floor(raster[0]) - raster[0];
  const float offsetY = std::floor(raster[1]) - raster[1];
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, mAtlasTexture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.5f);
  int pen = 0;
  glBegin(GL_QUADS);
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
  glEnd();
  glDisable(GL_ALPHA_TEST);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
  // The raster position moves on as the glyphs' advances would have moved it.
  glBitmap(0, 0, 0.0f, 0.0f, static_cast<GLfloat>(pen), 0.0f, nullptr);
  return true;
}

int PlotOpenGl::GetTextWidth(const std::wstring& text) {
  const GlyphFont* font = Font();
  return font != nullptr ? font->TextWidth(ToGlyphCodes(text)) : 0;
}

int PlotOpenGl::GetTextHeight(const std::wstring& /*text*/) {
  const GlyphFont* font = Font();
  return font != nullptr ? font->CellHeight() : 0;
}
