#pragma once
// The program's DrawingPrimitives: immediate-mode OpenGL (a compatibility context) with
// integer vertices at integer depths, vertex arrays for the dots and the long line strips, and
// text from a bitmap font (Liberation Sans, asked for at height 14). The font's 256 glyphs are
// built once into display lists and into one texture (an atlas): text is drawn as textured
// quads from the atlas, one batch per string, which lights exactly the pixels the glyph
// bitmaps would, at the same depth, with the same rule that a string whose origin lies outside
// the view draws nothing; on software OpenGL that is many times faster than one bitmap per
// glyph. Without the atlas the display lists draw.
//
// Kept pictures and line coverages (DrawingPrimitives) are kept by a PictureKeeper, with
// OpenGL 3.0 or later, in frames begun by BeginScene whose viewport, projection and
// translation are set through this object afterwards. To tell a kept picture where earlier
// drawing of the frame may lie under it, every primitive notes the window pixels it may
// reach (DrawnRegions).
//
// Threads: UI thread only, with the OpenGL context of the drawing surface current for every
// call that draws. Text metrics (GetTextWidth, GetTextHeight) need no context. Depth: the
// canvas's projection puts depth 0 nearest and -19 farthest; the depth test is less-or-equal,
// so at equal depth a later shape covers an earlier one. Alpha is passed to OpenGL but
// blending is never enabled.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/DrawingPrimitives.h"
#include "render/DrawnRegions.h"
#include "render/GlyphFont.h"
#include "render/KColor.h"
#include "render/PictureKeeper.h"

class UiServices;

class PlotOpenGl : public DrawingPrimitives {
 public:
  static constexpr int kFontHeight = 14;

  /// `ui` (not owned; may be null) reports a font that cannot be loaded. `fontFile` names the
  /// typeface file; empty means Liberation Sans as fontconfig finds it.
  explicit PlotOpenGl(UiServices* ui = nullptr, std::string fontFile = {});
  /// Deletes the font; the display lists are left to the rendering context.
  ~PlotOpenGl() override;
  PlotOpenGl(const PlotOpenGl&) = delete;
  PlotOpenGl& operator=(const PlotOpenGl&) = delete;

  /// With the rendering context current (again, after the context was made anew): builds
  /// the font and its display lists at height 14, and makes ready to keep pictures. 0, or -1
  /// when the font could not be built (text then draws nothing).
  int Init();
  /// Loads the font at `height` and, with a context current, builds the 256 glyph lists.
  /// A font that cannot be loaded is reported once and leaves the list base 0.
  int CreateFont(int height);

  /// Starts a frame: model-view identity, colour and depth buffers cleared, depth test
  /// less-or-equal. The framebuffer bound and the viewport (over all of it) at this moment
  /// are the frame's.
  void BeginScene() override;
  void SetViewport(int x, int y, int width, int height) override;
  void SetOrthoProjection(int left, int right, int bottom, int top) override;
  void Translate(int dx, int dy) override;

  /// Components of a colour value (red in the low byte), each divided by 255.
  static void ColorRefToRgb(ColorRef color, float& red, float& green, float& blue);

  void DrawLine(int x1, int y1, int x2, int y2, ColorRef color, float lineWidth, int depth,
                float alpha) override;
  void DrawLineStrip(const int* xs, const int* ys, int depth, int count, ColorRef color,
                     float lineWidth, float alpha) override;
  /// Drawn from a vertex array (one draw call) at the given depth.
  void DrawLineStrip(std::span<const int> xy, int depth, ColorRef color, float lineWidth,
                     float alpha) override;
  /// Drawn from a vertex array (one draw call) at the given depth.
  void DrawPoints(const std::vector<int>& xs, const std::vector<int16_t>& ys, ColorRef color,
                  float pointSize, int depth, float alpha) override;
  void DrawFilledRect(int x, int y, int width, int height, int depth, ColorRef color,
                      float alpha) override;
  void DrawFilledRect(double x, int y, double width, int height, int depth, ColorRef color,
                      float alpha) override;
  /// Drawn from the Latin-1 bytes of `text` ('?' for a character beyond U+00FF).
  void DrawText(const std::wstring& text, int x, int y, int depth, ColorRef color) override;
  /// All the texts' glyphs from the atlas in one batch (the texts' order kept), which on
  /// software OpenGL costs far less than a batch a text; the raster position and colour are
  /// left as the last DrawText would leave them.
  void DrawTexts(std::span<const TextItem> texts) override;

  /// The sum of the advances of the bytes DrawText draws.
  int GetTextWidth(const std::wstring& text) override;
  /// The font's cell height (14); 0 when no font could be loaded.
  int GetTextHeight(const std::wstring& text) override;

  bool CanKeepPictures() override;
  bool BeginPicture(KeptPicture& picture, int width, int height) override;
  bool EndPicture() override;
  bool ShowPicture(KeptPicture& picture) override;
  bool ResetCoverage(KeptCoverage& coverage, int width, int height) override;
  bool ChangeCoverage(KeptCoverage& coverage, const std::vector<std::span<const int>>& added,
                      const std::vector<std::span<const int>>& removed) override;
  bool ShowCoverage(KeptCoverage& coverage, int depth, ColorRef color) override;
  void Release(KeptHandle& handle) override;

  /// Whether pictures and coverages are kept at all (on by default); off, every widget draws
  /// directly, as the frames to compare with in tests and benchmarks do. Takes effect at the
  /// next BeginScene.
  void SetKeepPictures(bool keep) { mKeepPictures = keep; }

  /// What the kept pictures and coverages did since construction (for tests and benchmarks).
  struct KeptCounts {
    long picturesDrawn = 0;    ///< drawn (again) and kept
    long picturesShown = 0;    ///< shown as kept
    long picturesRefused = 0;  ///< drawn but not kept (reached beyond their area)
    long coverageResets = 0;
    long coverageChanges = 0;
  };
  const KeptCounts& GetKeptCounts() const { return mCounts; }

  /// First of the 256 glyph display lists; 0 when they were not built.
  unsigned GetListBase() const { return mListBase; }
  /// The glyph atlas texture; 0 when it was not built (text then draws from the lists).
  unsigned GetAtlasTexture() const { return mAtlasTexture; }

 private:
  // The font at the current height, loaded on first use; null when it cannot be loaded.
  const GlyphFont* Font();
  void BuildDisplayLists();
  void BuildGlyphAtlas();
  /// Text from the atlas at the raster position just set, which is left where the glyphs'
  /// bitmaps would leave it. False, with nothing drawn, when the current matrices do not map
  /// one unit to one pixel (the display lists then draw).
  bool DrawTextFromAtlas(const std::string& codes, int x, int y, int depth);
  /// Whether the current matrices and viewport map one unit to one pixel (atlas text then
  /// lights the pixels of the glyph bitmaps).
  bool AtlasMapsOnePixel() const;
  /// The offset from the raster position just set to the whole pixel the glyph bitmaps start
  /// at; false when the raster position is not valid (the text draws nothing).
  bool RasterOffset(float& offsetX, float& offsetY) const;
  void EnableAtlas();
  void DisableAtlas();
  /// Inside glBegin(GL_QUADS): the glyph quads of `codes` from the origin (x, y) moved by the
  /// raster offset; the pen's advance.
  int EmitGlyphQuads(const std::string& codes, int x, int y, int depth, float offsetX,
                     float offsetY) const;
  // `count` interleaved (x, y) vertices in one draw call of `mode`, at z = depth.
  void DrawArray(unsigned mode, const int* xy, std::size_t count, int depth);

  // Where drawing reaches, for kept pictures.
  /// Reads the viewport and projection that OpenGL holds now (at BeginScene, after SetOrtho).
  void ReadView();
  /// The mapping of model coordinates to window pixels from the view and translation.
  void UpdateMapping();
  PictureKeeper::Placement CurrentPlacement() const;
  /// Notes that the drawing at `depth` may reach `rect` (model coordinates): into the picture
  /// being drawn, or into the frame's drawn regions.
  void NoteDrawn(const PixelRect& rect, int depth);
  void NoteDrawnWindow(const PixelRect& window, int depth);
  /// The pixels `count` interleaved points drawn at `size` (or lines through them) may light
  /// (model coordinates).
  static PixelRect ReachOfPoints(const int* xy, std::size_t count, float size);
  /// The pixels text may light from its origin (model coordinates).
  PixelRect ReachOfText(const std::string& codes, int x, int y) const;
  /// Notes what a shown picture drew, each of its rectangles a run of its own.
  void NoteShown(const RectList& shown);
  /// Starts a new run of the drawn regions (the drawing moves to another place).
  void EndDrawnRun() { mDrawn.EndRun(); }

  UiServices* const mUi;
  const std::string mFontFile;
  std::unique_ptr<GlyphFont> mFont;
  int mFontHeight = kFontHeight;
  bool mFontFailed = false;
  unsigned mListBase = 0;
  /// Where each glyph lies in the atlas, in texture coordinates.
  struct AtlasCell {
    float s0 = 0, t0 = 0, s1 = 0, t1 = 0;
  };
  std::array<AtlasCell, 256> mAtlasCells{};
  unsigned mAtlasTexture = 0;
  std::vector<int> mScratch;  ///< interleaved points of the last DrawPoints
  struct PlacedText {
    std::string codes;
    int x, y, depth;
    float offsetX, offsetY;
    ColorRef color;
  };
  std::vector<PlacedText> mPlacedTexts;  ///< the texts of the last DrawTexts

  // Kept pictures.
  PictureKeeper mKeeper;
  bool mKeepPictures = true;
  bool mFrameKeeps = false;  ///< this frame can keep pictures (BeginScene found it usable)
  int mViewport[4] = {};
  float mProjection[16] = {};
  int mTranslateX = 0, mTranslateY = 0;
  PictureKeeper::Mapping mMapping;
  DrawnRegions mDrawn;
  bool mRecording = false;  ///< a picture is being drawn
  int mRecordingSlot = -1;
  PixelRect mPictureArea;  ///< window pixels the picture holds
  RectList mPictureReach;  ///< window pixels its drawing may reach
  uint32_t mPictureLevels = 0;
  bool mPictureDepthOutside = false;  ///< a depth outside 0..-19 was used
  KeptCounts mCounts;
};
