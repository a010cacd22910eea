/*
 * Finds the default typeface file through fontconfig and rasterises a font file into 256 one-bit
 * glyphs with FreeType. Load checks the height, then opens and sizes the face so that ascent plus
 * descent come to the requested cell. It renders codes 0..255 through the Unicode charmap, whose
 * first 256 code points are Latin-1, and flips each bitmap to bottom-up rows. TextWidth sums the
 * advances that Load stored, and ToGlyphCodes gives the byte form that TextWidth measures.
 */
#include "render/GlyphFont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>

#include <fmt/format.h>

#include "text/KorText.h"

namespace {

// Owns one FreeType library and face for the duration of a load.
struct FreeTypeFace {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // The face is released before the library it came from, as FreeType requires; every early return
  // in Load frees both through this destructor.
  ~FreeTypeFace() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

}  // namespace

std::string ToGlyphCodes(std::wstring_view text) {
  return Korvantis::Text::WideToLatin1Lossy(text);
}

std::string GlyphFont::FindDefaultFontFile() {
  std::string file;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return file;
  FcPattern* pattern =
      FcNameParse(reinterpret_cast<const FcChar8*>("Liberation Sans:style=Regular"));
  if (pattern != nullptr) {
    // Config and default substitution fill in the pattern before matching; FcFontMatch gives the
    // closest installed font, which need not be the named one.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcChar8* path = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
      // The path points into `match`, so it is copied before `match` is destroyed.
      file = reinterpret_cast<const char*>(path);
    }
    if (match != nullptr) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
  }
  FcConfigDestroy(config);
  return file;
}

std::unique_ptr<GlyphFont> GlyphFont::Load(const std::string& fontFile, int cellHeight,
                                           std::string& error) {
  if (cellHeight <= 0 || cellHeight > 512) {
    error = fmt::format("GlyphFont::Load() - Error, invalid height {}", cellHeight);
    return nullptr;
  }
  FreeTypeFace ft;
  if (FT_Init_FreeType(&ft.library) != 0) {
    error = "GlyphFont::Load() - Error, FreeType could not be initialised";
    return nullptr;
  }
  if (fontFile.empty() || FT_New_Face(ft.library, fontFile.c_str(), 0, &ft.face) != 0) {
    error = fmt::format("GlyphFont::Load() - Error, cannot open the font FilePath: {}", fontFile);
    return nullptr;
  }
  if (!FT_IS_SCALABLE(ft.face)) {
    error = fmt::format("GlyphFont::Load() - Error, not a scalable font FilePath: {}", fontFile);
    return nullptr;
  }
  // The requested height is the cell (ascent + descent, from the Windows metrics of the
  // OS/2 table where present), not the em size.
  double ascentUnits = ft.face->ascender;
  double descentUnits = -ft.face->descender;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft.face, FT_SFNT_OS2));
      os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0) {
    ascentUnits = os2->usWinAscent;
    descentUnits = os2->usWinDescent;
  }
  const double cellUnits = ascentUnits + descentUnits;
  if (cellUnits <= 0) {
    error = fmt::format("GlyphFont::Load() - Error, the font has no vertical metrics FilePath: {}",
                        fontFile);
    return nullptr;
  }
  // Example: 1000 units per em, ascent 900, descent 100 and a cell of 20 give emPixels 20, set as
  // 1280 in 26.6 at 72 dpi, where points equal pixels; mAscent is then 18 and Descent() is 2.
  const double emPixels = cellHeight * ft.face->units_per_EM / cellUnits;
  if (FT_Set_Char_Size(ft.face, 0, static_cast<FT_F26Dot6>(std::lround(emPixels * 64)), 72, 72) !=
      0) {
    error = fmt::format("GlyphFont::Load() - Error, cannot size the font FilePath: {}", fontFile);
    return nullptr;
  }
  FT_Select_Charmap(ft.face, FT_ENCODING_UNICODE);

  std::unique_ptr<GlyphFont> font(new GlyphFont());
  font->mCellHeight = cellHeight;
  font->mAscent = static_cast<int>(std::lround(ascentUnits * cellHeight / cellUnits));
  font->mGlyphs.resize(256);
  for (int code = 0; code < 256; ++code) {
    Glyph& glyph = font->mGlyphs[code];
    const FT_UInt index = FT_Get_Char_Index(ft.face, static_cast<FT_ULong>(code));
    if (FT_Load_Glyph(ft.face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0 ||
        ft.face->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
      continue;  // an empty glyph that does not advance
    }
    const FT_GlyphSlot slot = ft.face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // 26.6 fixed point rounded to the nearest pixel: an advance of 470 (7.34 px) gives (470 + 32)
    // >> 6 = 7.
    glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = static_cast<int>(bitmap.width);
    glyph.rows = static_cast<int>(bitmap.rows);
    // Mono bitmaps pack 8 pixels per byte; FreeType's pitch may be wider, so only this many bytes
    // of each row are copied.
    const int rowBytes = (glyph.width + 7) / 8;
    glyph.bits.assign(static_cast<std::size_t>(rowBytes) * glyph.rows, 0);
    for (int row = 0; row < glyph.rows; ++row) {
      // FreeType rows run top-down with a pitch that may be negative; ours run bottom-up.
      const unsigned char* source =
          bitmap.pitch >= 0
              ? bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch
              : bitmap.buffer + static_cast<std::ptrdiff_t>(glyph.rows - 1 - row) * -bitmap.pitch;
      std::copy(source, source + rowBytes,
                glyph.bits.begin() + static_cast<std::ptrdiff_t>(glyph.rows - 1 - row) * rowBytes);
    }
  }
  return font;
}

int GlyphFont::TextWidth(std::string_view latin1) const {
  int width = 0;
  // The char is widened through unsigned char so that codes 128..255 index the table rather than
  // going negative.
  for (char c : latin1) width += mGlyphs[static_cast<unsigned char>(c)].advance;
  return width;
}
