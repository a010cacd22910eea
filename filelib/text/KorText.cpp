/*
 * Text helpers: conversions between wide strings and Latin-1 or UTF-8, a byte-by-byte UTF-8
 * validator, ASCII case-insensitive comparison, and number formatting and parsing that do not
 * depend on the process locale. Formatting uses std::to_chars and parsing std::from_chars, except
 * StandardToDouble, which calls strtod_l or wcstod_l with a "C" locale of its own. Every Parse
 * function first reduces the text to ASCII with AsciiNumberPrefix. The Leading forms accept any
 * text after the number, while ParseInt and ParseDouble require the whole trimmed text to be the
 * number.
 */
#include "text/KorText.h"

#include <locale.h>
#include <stdlib.h>
#include <wchar.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace Korvantis::Text {

namespace {

// Only the six ASCII whitespace characters count; no wider Unicode space does.
bool IsSpace(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f' || c == L'\v';
}

// Copies the ASCII prefix of `text` that may form a number into `out`; a character beyond
// ASCII ends it, since no number contains one.
std::string AsciiNumberPrefix(std::wstring_view text, std::size_t& start) {
  // start reports the index after the leading whitespace, and at most 512 characters are copied,
  // so a longer number is cut at that length.
  start = 0;
  while (start < text.size() && IsSpace(text[start])) ++start;
  std::string out;
  for (std::size_t i = start; i < text.size() && i - start < 512; ++i) {
    wchar_t c = text[i];
    // A NUL also ends the prefix.
    if (c > 0x7F || c == 0) break;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

// Each char becomes one wchar_t of the same value, which is right only for ASCII input such as
// to_chars output.
std::wstring Widen(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The "C" locale as a handle of its own: the conversions below never see the global one.
// Made once, kept for the process's lifetime.
locale_t CLocale() {
  // newlocale returns null when it fails; both StandardToDouble overloads check for that and then
  // return no value.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

template <class Char, class Convert>
std::optional<StandardDouble> ConvertInCLocale(std::basic_string_view<Char> text,
                                               Convert&& convert) {
  const std::basic_string<Char> terminated(text);  // the C conversions need a terminator
  Char* end = nullptr;
  // errno is cleared first so that an ERANGE is known to come from this conversion.
  errno = 0;
  const double value = convert(terminated.c_str(), &end, CLocale());
  const bool rangeError = errno == ERANGE;
  // When no characters were consumed there is no number; otherwise the converted value comes back
  // with rangeError set when ERANGE was raised.
  if (end == terminated.c_str()) return std::nullopt;
  return StandardDouble{value, rangeError};
}

}  // namespace

std::optional<StandardDouble> StandardToDouble(std::string_view text) {
  if (CLocale() == static_cast<locale_t>(nullptr)) return std::nullopt;
  return ConvertInCLocale(
      text, [](const char* s, char** end, locale_t locale) { return strtod_l(s, end, locale); });
}

std::optional<StandardDouble> StandardToDouble(std::wstring_view text) {
  if (CLocale() == static_cast<locale_t>(nullptr)) return std::nullopt;
  return ConvertInCLocale(text, [](const wchar_t* s, wchar_t** end, locale_t locale) {
    return wcstod_l(s, end, locale);
  });
}

// Each byte maps to the code point of the same value (0xE9 becomes U+00E9), and the first zero
// byte ends the text.
std::wstring Latin1ToWide(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  for (char b : bytes) {
    if (b == '\0') break;
    out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(b)));
  }
  return out;
}

std::wstring Latin1ToWide(const char* bytes, std::size_t maxLength) {
  if (bytes == nullptr) return {};
  // Stops at a zero within maxLength and otherwise takes all maxLength bytes, so a fixed-size
  // field without a terminator is never read past its end.
  const void* zero = std::memchr(bytes, 0, maxLength);
  std::size_t n = zero ? static_cast<const char*>(zero) - bytes : maxLength;
  return Latin1ToWide(std::string_view(bytes, n));
}

std::optional<std::string> WideToLatin1(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    // Any character above U+00FF makes the whole conversion fail instead of losing it.
    if (static_cast<uint32_t>(c) > 0xFF) return std::nullopt;
    out.push_back(static_cast<char>(static_cast<unsigned char>(c)));
  }
  return out;
}

std::string WideToLatin1Lossy(std::wstring_view text, char replacement) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    out.push_back(static_cast<uint32_t>(c) <= 0xFF
                      ? static_cast<char>(static_cast<unsigned char>(c))
                      : replacement);
  }
  return out;
}

std::string WideToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    uint32_t c = static_cast<uint32_t>(wc);
    // Surrogates and values above U+10FFFF become U+FFFD. Each wchar_t is taken as a whole code
    // point, so a UTF-16 surrogate pair becomes two U+FFFD.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      // U+00E9 gives 0xC0 | 0x03 = 0xC3, then 0x80 | 0x29 = 0xA9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::wstring Utf8ToWide(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    // c starts as U+FFFD and len as 1, so a byte that cannot lead a sequence gives one replacement
    // character and the scan moves on by one byte.
    uint32_t c = 0xFFFD;
    std::size_t len = 1;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
    }
    if (len > 1) {
      // A sequence cut off by the end of the text gives U+FFFD for its lead byte alone, and each
      // following byte is then taken on its own.
      if (i + len > text.size()) {
        len = 1;
      } else {
        // 0x7F >> len keeps the lead byte's payload bits: 0x1F for len 2, 0x0F for 3 and 0x07 for
        // 4.
        uint32_t v = b & (0x7F >> len);
        bool ok = true;
        for (std::size_t k = 1; k < len; ++k) {
          unsigned char cb = static_cast<unsigned char>(text[i + k]);
          if ((cb & 0xC0) != 0x80) {
            ok = false;
            break;
          }
          v = (v << 6) | (cb & 0x3F);
        }
        if (ok)
          c = v;
        else
          len = 1;
      }
    }
    out.push_back(static_cast<wchar_t>(c));
    i += len;
  }
  return out;
}

bool Utf8Check::Add(unsigned char byte) {
  // Once invalid, the check stays invalid and returns false for every later byte; mNonAscii notes
  // whether any byte was 0x80 or above.
  if (!mValid) return false;
  if (byte >= 0x80) mNonAscii = true;
  // mLow and mHigh bound the next continuation byte. They narrow only for the first continuation
  // byte after certain leads and go back to 0x80..0xBF after it, so E0 A0 80 passes and E0 9F 80
  // fails at 9F.
  if (mPending > 0) {
    if (byte < mLow || byte > mHigh) return mValid = false;
    --mPending;
    mLow = 0x80;
    mHigh = 0xBF;
    return true;
  }
  if (byte < 0x80) return true;
  // The lead byte gives the length and the range of the first continuation byte, which rules
  // out the overlong forms (E0, F0), the surrogates (ED) and what lies beyond U+10FFFF (F4).
  if (byte >= 0xC2 && byte <= 0xDF) {
    mPending = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    mPending = 2;
    if (byte == 0xE0) mLow = 0xA0;
    if (byte == 0xED) mHigh = 0x9F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    mPending = 3;
    if (byte == 0xF0) mLow = 0x90;
    if (byte == 0xF4) mHigh = 0x8F;
  } else {
    // C0, C1, F5..FF and a continuation byte with no lead never start a sequence.
    return mValid = false;
  }
  return true;
}

std::string PathToNative(std::wstring_view path) { return WideToUtf8(path); }

std::optional<std::wstring> PathFromNative(std::string_view native) {
  // Utf8ToWide puts U+FFFD for what is no UTF-8 (and decodes some forms that are not well
  // formed): only a name that comes back byte for byte is the same name.
  std::wstring path = Utf8ToWide(native);
  if (PathToNative(path) != native) return std::nullopt;
  return path;
}

std::wstring FoldAscii(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) c = FoldAscii(c);
  return out;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  // Sizes must match first, then each wchar_t pair is compared through FoldAscii.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::wstring FormatInt(int64_t value) {
  // 32 bytes hold any int64_t (20 characters at most), so to_chars cannot fail here.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return Widen(std::string_view(buf, r.ptr - buf));
}

std::wstring FormatUInt(uint64_t value) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return Widen(std::string_view(buf, r.ptr - buf));
}

std::wstring FormatFixed(double value, int decimals) {
  // A NaN prints as nan or -nan by its sign bit, since value < 0 is false for any NaN.
  if (std::isnan(value)) return value < 0 || std::signbit(value) ? L"-nan" : L"nan";
  if (std::isinf(value)) return value < 0 ? L"-inf" : L"inf";
  char buf[400];
  // The largest finite double has 309 digits before the point, so a large decimals count can
  // overflow the buffer, and then the result is empty.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return L"";
  return Widen(std::string_view(buf, r.ptr - buf));
}

std::wstring FormatF(double value) { return FormatFixed(value, 6); }

std::wstring FormatDouble(double value) {
  if (std::isnan(value)) return L"nan";
  if (std::isinf(value)) return value < 0 ? L"-inf" : L"inf";
  char buf[64];
  // Without a format, to_chars gives the shortest text that reads back as the same double, so 0.1
  // prints as "0.1".
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return Widen(std::string_view(buf, r.ptr - buf));
}

std::optional<int64_t> ParseLeadingInt(std::wstring_view text) {
  std::size_t start;
  std::string ascii = AsciiNumberPrefix(text, start);
  const char* first = ascii.data();
  const char* last = ascii.data() + ascii.size();
  bool negative = false;
  if (first != last && (*first == '+' || *first == '-')) {
    negative = *first == '-';
    ++first;
  }
  // A digit must follow the optional sign, and from_chars stops at the first non-digit, so "12abc"
  // gives 12.
  if (first == last || *first < '0' || *first > '9') return std::nullopt;
  uint64_t magnitude = 0;
  auto r = std::from_chars(first, last, magnitude);
  if (r.ec != std::errc()) return std::nullopt;
  // The magnitude is parsed unsigned so that -9223372036854775808 fits: its magnitude is max + 1,
  // and 0 - magnitude wraps to that value's bit pattern.
  if (negative) {
    if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1)
      return std::nullopt;
    return static_cast<int64_t>(0 - magnitude);
  }
  if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
  return static_cast<int64_t>(magnitude);
}

std::optional<double> ParseLeadingDouble(std::wstring_view text) {
  std::size_t start;
  std::string ascii = AsciiNumberPrefix(text, start);
  const char* first = ascii.data();
  const char* last = ascii.data() + ascii.size();
  bool negative = false;
  if (first != last && (*first == '+' || *first == '-')) {
    negative = *first == '-';
    ++first;
  }
  // from_chars takes no sign and no hexadecimal prefix: decimal and inf/nan as strtod does.
  double value = 0;
  // With the sign already removed, from_chars reads decimal text as well as inf and nan.
  auto r = std::from_chars(first, last, value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // As strtod: an overflow gives infinity, an underflow zero.
    std::string_view s(first, static_cast<std::size_t>(last - first));
    std::size_t e = s.find_first_of("eE");
    // A negative exponent is taken as underflow and anything else as overflow, so 1e-400 gives 0
    // and 1e400 gives infinity.
    bool underflow = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-';
    double v = underflow ? 0.0 : std::numeric_limits<double>::infinity();
    return negative ? -v : v;
  }
  if (r.ec != std::errc()) return std::nullopt;
  return negative ? -value : value;
}

std::optional<int64_t> ParseInt(std::wstring_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && IsSpace(text[b])) ++b;
  while (e > b && IsSpace(text[e - 1])) --e;
  std::wstring_view core = text.substr(b, e - b);
  if (core.empty()) return std::nullopt;
  std::size_t start;
  std::string ascii = AsciiNumberPrefix(core, start);
  // A non-ASCII character anywhere makes the prefix shorter than the core, which rejects the text.
  if (ascii.size() != core.size()) return std::nullopt;
  const char* first = ascii.data();
  const char* last = first + ascii.size();
  // from_chars takes a '-' itself but not a '+', so a plus is skipped here.
  if (*first == '+') ++first;
  int64_t v = 0;
  auto r = std::from_chars(first, last, v);
  // r.ptr != last rejects trailing characters, such as "12 3" after trimming.
  if (r.ec != std::errc() || r.ptr != last) return std::nullopt;
  return v;
}

std::optional<double> ParseDouble(std::wstring_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && IsSpace(text[b])) ++b;
  while (e > b && IsSpace(text[e - 1])) --e;
  std::wstring_view core = text.substr(b, e - b);
  if (core.empty()) return std::nullopt;
  std::size_t start;
  std::string ascii = AsciiNumberPrefix(core, start);
  if (ascii.size() != core.size()) return std::nullopt;
  const char* first = ascii.data();
  const char* last = first + ascii.size();
  bool negative = false;
  // The sign is removed by hand, since from_chars for double takes a '-' but no '+'.
  if (*first == '+' || *first == '-') {
    negative = *first == '-';
    ++first;
  }
  double v = 0;
  auto r = std::from_chars(first, last, v, std::chars_format::general);
  // As in ParseInt, the whole trimmed text must be consumed, so "1.5x" gives no value.
  if (r.ec != std::errc() || r.ptr != last) return std::nullopt;
  return negative ? -v : v;
}

}  // namespace Korvantis::Text
