#pragma once
// Text helpers shared by the library and the program. None of them depends on the global
// locale: Qt sets it at start-up, and it must never change what a file or a message holds.
// Safe on any thread; none keeps state between calls. They live in the static library
// KorText, linked into each binary that uses them (nothing is exported).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Korvantis::Text {

/// Widens 8-bit file text byte by byte (byte b becomes character b), stopping at the first
/// zero byte or at the end of the range.
std::wstring Latin1ToWide(std::string_view bytes);
std::wstring Latin1ToWide(const char* bytes, std::size_t maxLength);

/// Narrows wide text to 8-bit file text (character c becomes byte c). Returns nothing when a
/// character lies above U+00FF: the caller reports the conversion failure.
std::optional<std::string> WideToLatin1(std::wstring_view text);
/// The same, with `replacement` for every character above U+00FF: never fails, one byte per
/// character (log lines, glyph codes, exported text).
std::string WideToLatin1Lossy(std::wstring_view text, char replacement = '?');

/// UTF-8 <-> wide (UTF-32) for file-system paths and for text shown to the user.
std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);

/// Checks text for UTF-8 one byte at a time, as a reader streams it: well-formed sequences
/// only (no overlong form, no surrogate, nothing beyond U+10FFFF, no sequence cut short).
class Utf8Check {
 public:
  /// Takes the next byte; false once the bytes so far can no longer be UTF-8 text (and from
  /// then on).
  bool Add(unsigned char byte);
  /// Whether the bytes so far are UTF-8 text with no sequence left open.
  bool IsWhole() const { return mValid && mPending == 0; }
  /// Whether a byte beyond ASCII came.
  bool SawNonAscii() const { return mNonAscii; }

 private:
  int mPending = 0;                         ///< continuation bytes still due
  unsigned char mLow = 0x80, mHigh = 0xBF;  ///< the range of the next continuation byte
  bool mValid = true;
  bool mNonAscii = false;
};

/// The path form the file streams take on Linux.
std::string PathToNative(std::wstring_view path);
/// The wide path that PathToNative turns back into exactly `native` (a name the system gave:
/// the working directory, a directory listing). Nothing when the bytes are no UTF-8 text (a
/// name written in Latin-1, say): no wide path names that file, and the nearest one names
/// another.
std::optional<std::wstring> PathFromNative(std::string_view native);

/// ASCII-only case fold: 'A'..'Z' become 'a'..'z', every other character is kept.
constexpr wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? c + (L'a' - L'A') : c; }
std::wstring FoldAscii(std::wstring_view text);
/// Equality without regard to ASCII case.
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);
/// `text` begins with `prefix`, without regard to ASCII case.
bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix);

/// Locale-independent number formatting ('.' as the decimal point, no grouping).
std::wstring FormatInt(int64_t value);
std::wstring FormatUInt(uint64_t value);
/// Fixed notation with `decimals` digits after the point, as printf's "%.Nf".
std::wstring FormatFixed(double value, int decimals);
/// Shortest text that reads back to the same double.
std::wstring FormatDouble(double value);
/// As printf's "%f" (six decimals).
std::wstring FormatF(double value);

/// Parses the leading number of `text` the way the C conversions do in the "C" locale
/// (leading white space skipped, trailing text ignored); nothing when no digits start it.
/// Integers out of range give nothing.
std::optional<int64_t> ParseLeadingInt(std::wstring_view text);
std::optional<double> ParseLeadingDouble(std::wstring_view text);
/// What the C library's text-to-double conversion (strtod) gives in the "C" locale, whatever
/// the global locale: white space skipped, then a decimal or hexadecimal number, "inf" or
/// "nan", the rest ignored. Nothing when no number starts the text. rangeError: the
/// conversion reported a range error (ERANGE: an overflow, value then infinite, or an
/// underflow, value then 0 or subnormal).
struct StandardDouble {
  double value = 0;
  bool rangeError = false;
};
std::optional<StandardDouble> StandardToDouble(std::string_view text);
std::optional<StandardDouble> StandardToDouble(std::wstring_view text);
/// Parses the whole text (no leading or trailing characters besides white space).
std::optional<int64_t> ParseInt(std::wstring_view text);
std::optional<double> ParseDouble(std::wstring_view text);

}  // namespace Korvantis::Text
