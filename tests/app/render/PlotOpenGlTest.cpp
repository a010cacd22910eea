/*
 * Draws with PlotOpenGl on a headless OpenGL context and reads the pixels back. It checks shapes,
 * the colour byte order, depth ordering, and text placement and advance. Text from the glyph atlas
 * is compared pixel for pixel with the glyphs' display lists. It also checks the reporting of a
 * missing font and text metrics with no context. Most tests share one 64 by 64 frame that SetUp
 * clears to black. They inspect single probe pixels or count the non-black pixels in a box.
 */
#include "render/PlotOpenGl.h"

#include <GL/gl.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/RecordingUiServices.h"
#include "render/GlyphFont.h"
#include "support/gl/HeadlessGl.h"
#include "support/gl/SaveFrame.h"

namespace {

using KorTest::HeadlessGl;
using KorTest::Rgb;

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
// ColorRef keeps red in the low byte and blue in the high byte, the reverse of the order in which
// Rgb lists them.
constexpr ColorRef kRedRef = 0x0000FF;
constexpr ColorRef kGreenRef = 0x00FF00;
constexpr ColorRef kBlueRef = 0xFF0000;

class PlotOpenGlPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl.Ok()) << gl.Error();
    glClearColor(0, 0, 0, 1);
    // StripOfCountZeroDrawsNothing relies on this scene start leaving every pixel black.
    plot.BeginScene();
  }
  void TearDown() override { KorTest::SaveFrameIfAsked(gl); }

  // Members are built in declaration order, so the context exists and ui is constructed before
  // plot takes its address.
  HeadlessGl gl{64, 64};
  RecordingUiServices ui;
  PlotOpenGl plot{&ui};
};

// Each case draws into a fresh frame and checks interior pixels only.
TEST_F(PlotOpenGlPixels, ShapesColoursAndDepth) {
  struct Probe {
    int x, y;
    Rgb expected;
  };
  struct Case {
    const char* label;
    std::function<void(PlotOpenGl&)> draw;
    std::vector<Probe> probes;
  };
  const std::vector<Case> cases = {
      {"colour value 0x0000FF is red",
       [](PlotOpenGl& p) { p.DrawFilledRect(10, 10, 20, 20, -8, kRedRef, 1.0f); },
       {{20, 20, kRed}, {40, 40, kBlack}}},
      {"colour value 0xFF0000 is blue",
       [](PlotOpenGl& p) { p.DrawFilledRect(10, 10, 20, 20, -8, kBlueRef, 1.0f); },
       {{20, 20, kBlue}}},
      {"nearer rectangle drawn last covers",
       [](PlotOpenGl& p) {
         // Depths are negative, and -8 is nearer than -19. This case and the next both show the
         // nearer rectangle winning, whichever is drawn first.
         p.DrawFilledRect(0, 0, 40, 40, -19, kBlueRef, 1.0f);
         p.DrawFilledRect(10, 10, 20, 20, -8, kRedRef, 1.0f);
       },
       {{20, 20, kRed}, {5, 5, kBlue}}},
      {"nearer rectangle drawn first still covers",
       [](PlotOpenGl& p) {
         p.DrawFilledRect(10, 10, 20, 20, -8, kRedRef, 1.0f);
         p.DrawFilledRect(0, 0, 40, 40, -19, kBlueRef, 1.0f);
       },
       {{20, 20, kRed}, {5, 5, kBlue}}},
      {"equal depth: the later wins",
       [](PlotOpenGl& p) {
         p.DrawFilledRect(10, 10, 20, 20, -8, kRedRef, 1.0f);
         p.DrawFilledRect(10, 10, 20, 20, -8, kGreenRef, 1.0f);
       },
       {{20, 20, kGreen}}},
      {"alpha has no visible effect (no blending)",
       [](PlotOpenGl& p) { p.DrawFilledRect(10, 10, 20, 20, -8, kRedRef, 0.25f); },
       {{20, 20, kRed}}},
      {"double rectangle x 10.9 width 5.5 covers columns 10 to 15",
       [](PlotOpenGl& p) { p.DrawFilledRect(10.9, 20, 5.5, 10, -8, kGreenRef, 1.0f); },
       {{9, 25, kBlack}, {10, 25, kGreen}, {13, 25, kGreen}, {15, 25, kGreen}, {16, 25, kBlack}}},
      {"horizontal line",
       [](PlotOpenGl& p) { p.DrawLine(5, 30, 60, 30, kGreenRef, 3.0f, -8, 1.0f); },
       {{30, 30, kGreen}, {30, 40, kBlack}}},
      {"line strip through three points",
       [](PlotOpenGl& p) {
         // The strip runs from (5,10) to (30,10) and then up to (30,50). (15,10) lies on the first
         // segment and (30,30) on the second. (15,30) lies between the segments, so it stays
         // black.
         const int xs[] = {5, 30, 30};
         const int ys[] = {10, 10, 50};
         p.DrawLineStrip(xs, ys, -8, 3, kBlueRef, 3.0f, 1.0f);
       },
       {{15, 10, kBlue}, {30, 30, kBlue}, {15, 30, kBlack}}},
      {"points: as many as both vectors hold",
       [](PlotOpenGl& p) {
         // ys holds one value, so only the point (10,20) is drawn; the count is the smaller of the
         // two sizes.
         const std::vector<int> xs = {10, 30, 50};
         const std::vector<int16_t> ys = {20};
         p.DrawPoints(xs, ys, kRedRef, 5.0f, -8, 1.0f);
       },
       {{10, 20, kRed}, {30, 20, kBlack}, {50, 20, kBlack}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case restarts the scene, so pixels from the previous case cannot satisfy its probes.
    plot.BeginScene();
    c.draw(plot);
    const std::vector<uint8_t> pixels = gl.ReadPixels();
    for (const Probe& probe : c.probes) {
      SCOPED_TRACE(testing::Message() << "pixel " << probe.x << "," << probe.y);
      const Rgb got = gl.At(pixels, probe.x, probe.y);
      EXPECT_TRUE(got == probe.expected)
          << "got " << int(got.r) << "," << int(got.g) << "," << int(got.b);
    }
  }
}

// A count of 0 and a negative count both draw nothing; every pixel of the frame is checked.
TEST_F(PlotOpenGlPixels, StripOfCountZeroDrawsNothing) {
  const int xs[] = {0, 63};
  const int ys[] = {0, 63};
  plot.DrawLineStrip(xs, ys, -8, 0, kRedRef, 5.0f, 1.0f);
  plot.DrawLineStrip(xs, ys, -8, -3, kRedRef, 5.0f, 1.0f);
  const std::vector<uint8_t> pixels = gl.ReadPixels();
  for (int y = 0; y < gl.Height(); ++y) {
    for (int x = 0; x < gl.Width(); ++x)
      ASSERT_TRUE(gl.At(pixels, x, y) == kBlack) << x << "," << y;
  }
}

// Counts the non-black pixels in the half-open box x0 <= x < x1, y0 <= y < y1.
int LitPixels(const HeadlessGl& gl, const std::vector<uint8_t>& pixels, int x0, int x1, int y0,
              int y1) {
  int lit = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) lit += gl.At(pixels, x, y) == kBlack ? 0 : 1;
  }
  return lit;
}

TEST_F(PlotOpenGlPixels, TextDrawsRightOfItsRasterPositionAndAdvancesByItsWidth) {
  // Init builds the font's display lists, so the list base must be non-zero afterwards.
  ASSERT_EQ(plot.Init(), 0);
  ASSERT_NE(plot.GetListBase(), 0u);
  EXPECT_GT(plot.GetTextWidth(L"WW"), plot.GetTextWidth(L"ii"));
  EXPECT_EQ(plot.GetTextHeight(L"W"), 14);

  plot.DrawText(L"W", 20, 20, -8, 0xFFFFFF);
  const std::vector<uint8_t> pixels = gl.ReadPixels();
  const int width = plot.GetTextWidth(L"W");
  // The glyph box starts at the origin (20,20), is 14 px high (rows 20 to 33) and is one advance
  // wide.
  EXPECT_GT(LitPixels(gl, pixels, 20, 20 + width, 20, 34), 10);
  // The range ends at column 18, leaving column 19 as a one-pixel margin left of the origin.
  EXPECT_EQ(LitPixels(gl, pixels, 0, 19, 0, 64), 0);           // nothing left of the origin
  // The range starts at 21 + width, leaving one column of slack past the advance.
  EXPECT_EQ(LitPixels(gl, pixels, 21 + width, 64, 0, 64), 0);  // nor past its advance
  EXPECT_EQ(gl.At(pixels, 25, 25) == kBlack ? 0 : 1, LitPixels(gl, pixels, 25, 26, 25, 26));

  // The raster position moves by exactly the measured width, for mixed and non-Latin-1 text.
  for (const std::wstring& text :
       {std::wstring(L"WW"), std::wstring(L"ii"), std::wstring(L"Ab 12.5 ms"),
        std::wstring(L"\u00e9t\u00e9 \u20ac")}) {
    // Each text starts at x = 2, so the raster position afterwards minus 2 must equal the measured
    // width.
    plot.DrawText(text, 2, 40, -8, 0xFFFFFF);
    GLint position[4] = {};
    glGetIntegerv(GL_CURRENT_RASTER_POSITION, position);
    EXPECT_EQ(position[0] - 2, plot.GetTextWidth(text));
  }
  // The euro sign, outside Latin-1, measures the same as '?'.
  EXPECT_EQ(plot.GetTextWidth(L"\u20ac"), plot.GetTextWidth(L"?"));
  // Drawing text reported nothing to the user.
  EXPECT_TRUE(ui.Messages().empty());
}

// Text from the glyph atlas lights exactly the pixels the glyphs' display lists (one bitmap a
// glyph) light, at the same depth against shapes nearer, equal and farther, in a viewport
// that does not start at the bottom, and not at all from an origin outside the view.
TEST(PlotOpenGlText, AtlasDrawsTheBitmapsPixels) {
  constexpr int kSize = 200;
  // Builds the same scene two ways: through DrawText, or through the display lists from the raster
  // position. This lets the two frames be compared pixel for pixel.
  const auto scene = [](PlotOpenGl& plot, bool fromLists) {
    const auto text = [&](const std::wstring& t, int x, int y, int depth, ColorRef color) {
      if (!fromLists) return plot.DrawText(t, x, y, depth, color);
      // What DrawText did before the atlas: the display lists from the raster position.
      float r, g, b;
      PlotOpenGl::ColorRefToRgb(color, r, g, b);
      glColor3f(r, g, b);
      const std::string codes = ToGlyphCodes(t);
      glRasterPos3i(x, y, depth);
      glListBase(plot.GetListBase());
      glCallLists(static_cast<GLsizei>(codes.size()), GL_UNSIGNED_BYTE, codes.data());
    };
    plot.BeginScene();
    plot.SetViewport(0, 0, kSize, kSize - 20);
    plot.SetOrthoProjection(0, kSize, 0, kSize - 20);
    // This offset moves every text, so the atlas path must honour the current translation as the
    // raster position does.
    plot.Translate(3, 7);
    text(L"Peri Event 0123456789 -200 ms", 2, 10, 0, 0x00FF00);
    text(L"\u00e9t\u00e9 \u20ac gjpqy |[]{}", 5, 30, -4, 0xFFFFFF);
    plot.DrawFilledRect(10, 50, 60, 30, -3, 0x0000FF, 1.0f);  // nearer: hides the text
    text(L"Hidden behind", 12, 60, -8, 0x00FFFF);
    plot.DrawFilledRect(90, 50, 60, 30, -8, 0x0000FF, 1.0f);  // equal depth: text on top
    text(L"On top", 92, 60, -8, 0xFFFF00);
    plot.DrawFilledRect(10, 90, 60, 30, -12, 0xFF0000, 1.0f);  // farther: text on top
    text(L"In front", 12, 100, -8, 0x808080);
    // The origin is left of the view, so the raster position is invalid and the bitmaps draw
    // nothing.
    text(L"Origin outside", -10, 130, 0, 0xFFFFFF);  // draws nothing
    text(L"Past the right edge of the view", 120, 140, 0, 0xFFFFFF);
    plot.Translate(-3, -7);
    // The status strip's viewport along the top.
    plot.SetViewport(0, kSize - 20, kSize, 20);
    plot.SetOrthoProjection(0, kSize, 0, 20);
    // Each piece starts where the previous one's measured width ends.
    int x = 2;
    for (const wchar_t* t : {L"Connection Status: ", L"Connected", L"     Server: "}) {
      text(t, x, 6, -8, 0x808080);
      x += plot.GetTextWidth(t);
    }
  };
  std::vector<uint8_t> frames[2];
  for (int fromLists = 0; fromLists < 2; ++fromLists) {
    // Each pass gets a fresh context and plot, so state from one path cannot reach the other.
    HeadlessGl gl(kSize, kSize);
    ASSERT_TRUE(gl.Ok()) << gl.Error();
    PlotOpenGl plot;
    ASSERT_EQ(plot.Init(), 0);
    ASSERT_NE(plot.GetAtlasTexture(), 0u);
    glClearColor(0, 0, 0, 1);
    scene(plot, fromLists == 1);
    frames[fromLists] = gl.ReadPixels();
  }
  ASSERT_EQ(frames[0].size(), frames[1].size());
  int differing = 0;
  int lit = 0;
  // Pixels are 4 bytes each; only red, green and blue are compared.
  for (std::size_t i = 0; i < frames[0].size(); i += 4) {
    differing +=
        std::equal(frames[0].begin() + i, frames[0].begin() + i + 3, frames[1].begin() + i) ? 0 : 1;
    lit += frames[1][i] + frames[1][i + 1] + frames[1][i + 2] != 0 ? 1 : 0;
  }
  EXPECT_EQ(differing, 0);
  // Requiring many lit pixels rules out two equal but blank frames.
  EXPECT_GT(lit, 4000);
}

TEST_F(PlotOpenGlPixels, EmptyTextDrawsNothing) {
  ASSERT_EQ(plot.Init(), 0);
  plot.DrawText(L"", 20, 20, -8, 0xFFFFFF);
  EXPECT_EQ(LitPixels(gl, gl.ReadPixels(), 0, 64, 0, 64), 0);
  EXPECT_EQ(plot.GetTextWidth(L""), 0);
}

TEST_F(PlotOpenGlPixels, MissingFontIsReportedOnceAndTextDrawsNothing) {
  // The font path does not exist, so Init fails with -1 and no list base is made.
  PlotOpenGl noFont(&ui, "/nonexistent/font.ttf");
  EXPECT_EQ(noFont.Init(), -1);
  EXPECT_EQ(noFont.GetListBase(), 0u);
  EXPECT_EQ(noFont.GetTextWidth(L"abc"), 0);
  noFont.DrawText(L"abc", 20, 20, -8, 0xFFFFFF);
  EXPECT_EQ(LitPixels(gl, gl.ReadPixels(), 0, 64, 0, 64), 0);
  // Init, GetTextWidth and DrawText all met the missing font, yet exactly one message was shown.
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::wstring>{
                                   L"Unable To Create Indirect Font, Default Font Will Be Used"});
}

// Layout measures text before any drawing surface exists.
TEST(PlotOpenGlMetrics, WorkWithoutAContext) {
  // No context is created; height and widths come without one, but the list base stays 0.
  PlotOpenGl plot;
  EXPECT_EQ(plot.GetTextHeight(L"Peth"), 14);
  EXPECT_GT(plot.GetTextWidth(L"Peth"), 0);
  // The width of "ab" is the sum of its letters' widths, so no kerning is applied between them.
  EXPECT_EQ(plot.GetTextWidth(L"ab"), plot.GetTextWidth(L"a") + plot.GetTextWidth(L"b"));
  EXPECT_EQ(plot.GetListBase(), 0u);
}

}  // namespace
