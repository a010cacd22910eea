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
  glPushAttrib(GL_LIST_BIT);
  glListBase(mListBase);
  glCallLists(static_cast<GLsizei>(codes.size()), GL_UNSIGNED_BYTE, codes.data());
  glPopAttrib();
}

int PlotOpenGl::GetTextWidth(const std::wstring& text) {
  const GlyphFont* font = Font();
  return font != nullptr ? font->TextWidth(ToGlyphCodes(text)) : 0;
}

int PlotOpenGl::GetTextHeight(const std::wstring& /*text*/) {
  const GlyphFont* font = Font();
  return font != nullptr ? font->CellHeight() : 0;
}
