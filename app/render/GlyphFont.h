#pragma once
// The program's bitmap font: one 1-bit glyph and one advance per 8-bit code 0..255 (Latin-1),
// rasterised once with FreeType. Needs no OpenGL context, so layout can measure text before
// (or without) any drawing; PlotOpenGl turns the bitmaps into display lists.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class GlyphFont {
 public:
  struct Glyph {
    int width = 0;    ///< bitmap columns
    int rows = 0;     ///< bitmap rows
    int left = 0;     ///< pen origin to the bitmap's left edge, pixels
    int top = 0;      ///< baseline to the bitmap's top row, pixels (up is positive)
    int advance = 0;  ///< pen movement after the glyph, whole pixels
    /// Rows from the bottom up, each (width + 7) / 8 bytes, most significant bit leftmost:
    /// the layout glBitmap takes with an unpack alignment of 1.
    std::vector<uint8_t> bits;
  };

  /// The file of the typeface the program draws with: Liberation Sans (metrically the same
  /// as the typeface the plots were laid out for), found through fontconfig. Empty if none.
  static std::string FindDefaultFontFile();

  /// Loads `fontFile` so that ascent plus descent come to `cellHeight` pixels (the height a
  /// font is asked for by). Nothing, with `error` set, when the file cannot be used.
  static std::unique_ptr<GlyphFont> Load(const std::string& fontFile, int cellHeight,
                                         std::string& error);

  const Glyph& GetGlyph(unsigned char code) const { return mGlyphs[code]; }
  int CellHeight() const { return mCellHeight; }
  int Ascent() const { return mAscent; }
  int Descent() const { return mCellHeight - mAscent; }
  /// Sum of the advances (no kerning): the width the drawn text advances the raster position.
  int TextWidth(std::string_view latin1) const;

 private:
  GlyphFont() = default;
  std::vector<Glyph> mGlyphs;
  int mCellHeight = 0;
  int mAscent = 0;
};

/// The 8-bit form of text for drawing and measuring: Latin-1, with '?' for a character the
/// font's 256 codes cannot show.
std::string ToGlyphCodes(std::wstring_view text);
