/*
 * Checks the text helpers of the file library: Latin-1 and UTF-8 conversion to wide strings, and
 * the strict round trip between native path bytes and wide paths. It also covers a byte-at-a-time
 * UTF-8 checker, ASCII-only case-insensitive comparison, and locale-independent number parsing and
 * formatting. Most tests are tables run under SCOPED_TRACE, so a failing row names itself. The
 * locale test changes the global C locale and restores it before it returns.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <optional>
#include <string>

#include "text/KorText.h"

using namespace Korvantis::Text;

TEST(Latin1, EveryByteRoundTrips) {
  std::string bytes;
  // Zero is left out because Latin1ToWide stops at the first zero byte.
  for (int b = 1; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  std::wstring wide = Latin1ToWide(bytes);
  ASSERT_EQ(wide.size(), 255u);
  // Each byte b becomes the wide character with code point b; for example 0xE9 becomes U+00E9.
  for (int b = 1; b < 256; ++b) EXPECT_EQ(static_cast<int>(wide[b - 1]), b);
  EXPECT_EQ(WideToLatin1(wide).value(), bytes);
}

TEST(Latin1, StopsAtZeroAndRefusesWideCharacters) {
  EXPECT_EQ(Latin1ToWide(std::string_view("ab\0cd", 5)), L"ab");
  const char unterminated[3] = {'x', 'y', 'z'};
  EXPECT_EQ(Latin1ToWide(unterminated, 3), L"xyz");
  // U+0100 has no Latin-1 byte, so the whole conversion fails rather than dropping one character.
  EXPECT_FALSE(WideToLatin1(L"caf\u00e9 \u0100").has_value());
  EXPECT_EQ(WideToLatin1(L"caf\u00e9").value(), "caf\xe9");
  // The lossy form puts one '?' for U+0100 and one for U+1F600 and keeps every other character.
  EXPECT_EQ(WideToLatin1Lossy(L"caf\u00e9 \u0100\U0001F600."), "caf\xe9 ??.");
}

TEST(Utf8, PathsRoundTrip) {
  std::wstring path = L"/tmp/d\u00e9j\u00e0 vu/\u4e2d.qse";
  EXPECT_EQ(Utf8ToWide(WideToUtf8(path)), path);
  // U+00E9 is encoded as the two bytes C3 A9.
  EXPECT_EQ(WideToUtf8(L"\u00e9"), "\xc3\xa9");
}

// A name the system gives is a wide path only when PathToNative gives its very bytes back:
// UTF-8 text is; a Latin-1 name, a sequence cut short, an overlong form or a surrogate is not
// (Utf8ToWide would make it U+FFFD, or another character, which names another file).
TEST(Utf8, PathFromNativeTakesOnlyNamesThatComeBackByteForByte) {
  const struct {
    const char* name;
    std::string native;
    std::optional<std::wstring> path;
  } cases[] = {
      {"ascii", "/tmp/data/a b.qse", L"/tmp/data/a b.qse"},
      {"empty", "", L""},
      {"accents",
       "/tmp/donn\xc3\xa9"
       "es",
       L"/tmp/donn\u00e9es"},
      {"cyrillic and beyond", "/\xd0\xb4/\xf0\x9f\x98\x80", L"/\u0434/\U0001F600"},
      {"U+FFFD itself", "/\xef\xbf\xbd", L"/\ufffd"},
      {"latin-1",
       "/tmp/donn\xe9"
       "es",
       std::nullopt},
      {"cut short", "/tmp/\xc3", std::nullopt},
      {"lone continuation", "/tmp/\xa9", std::nullopt},
      {"overlong slash", "/tmp/\xc0\xaf", std::nullopt},
      {"surrogate", "/tmp/\xed\xa0\x80", std::nullopt},
      {"beyond U+10FFFF", "/tmp/\xf4\x90\x80\x80", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Even a real U+FFFD is accepted, because acceptance rests on the bytes coming back, not on
    // which characters the conversion produced.
    EXPECT_EQ(PathFromNative(c.native), c.path);
    if (c.path) {
      // Every accepted name must turn back into exactly the bytes it came from.
      EXPECT_EQ(PathToNative(*c.path), c.native);
    }
  }
}

// What a script reader takes as UTF-8 text: every well-formed sequence, nothing else. Latin-1
// text with accents is not (a lone E9 is a lead byte without its continuation).
TEST(Utf8, CheckTakesWellFormedTextOnly) {
  const struct {
    const char* name;
    std::string bytes;
    bool utf8;
    bool nonAscii;
  } cases[] = {
      {"empty", "", true, false},
      {"ascii", "-SetNumRows 2\r\n", true, false},
      {"accented",
       "donn\xC3\xA9"
       "es",
       true, true},
      {"byte-order mark", "\xEF\xBB\xBF-x", true, true},
      {"three and four bytes", "\xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", true, true},
      {"Latin-1 accent",
       "donn\xE9"
       "es",
       false, true},
      {"cut short at the end", "caf\xC3", false, true},
      {"continuation alone", "\x80", false, true},
      {"overlong slash", "\xC0\xAF", false, true},
      {"overlong three bytes", "\xE0\x80\xAF", false, true},
      {"overlong four bytes", "\xF0\x80\x80\xAF", false, true},
      {"surrogate", "\xED\xA0\x80", false, true},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false, true},
      {"lead byte F5", "\xF5\x80\x80\x80", false, true},
      {"lead byte FF", "\xFF", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Utf8Check check;
    // Bytes are fed one at a time, cast to unsigned so that bytes from 0x80 up reach Add as 128 to
    // 255.
    for (char b : c.bytes) check.Add(static_cast<unsigned char>(b));
    // IsWhole is also false when the input ends inside a sequence, as in "caf" followed by a lone
    // C3.
    EXPECT_EQ(check.IsWhole(), c.utf8);
    // SawNonAscii reports any byte of 0x80 or more, whether or not it was part of a valid
    // sequence.
    EXPECT_EQ(check.SawNonAscii(), c.nonAscii);
  }
}

TEST(CaseFold, AsciiOnly) {
  EXPECT_TRUE(EqualsNoCase(L".QTT", L".qtt"));
  // Only ASCII letters fold, so É and é stay different.
  EXPECT_FALSE(EqualsNoCase(L"\u00c9", L"\u00e9"));
  EXPECT_TRUE(StartsWithNoCase(L"-SamplingFrequency", L"-samp"));
  // A prefix longer than the text never matches.
  EXPECT_FALSE(StartsWithNoCase(L"-S", L"-samp"));
}

struct NumberCase {
  const wchar_t* text;
  bool ok;
  double value;
};

TEST(Numbers, ParseLeadingDoubleAsTheCConversions) {
  // Leading spaces are skipped and trailing text such as "Hz" is ignored. An out-of-range exponent
  // still counts as a number, giving infinity for 1e999 and 0 for 1e-999.
  const NumberCase cases[] = {
      {L"32000", true, 32000},    {L"  32000.5 Hz", true, 32000.5},
      {L"-1e3", true, -1000},     {L"+2.5", true, 2.5},
      {L"abc", false, 0},         {L"", false, 0},
      {L"1e999", true, INFINITY}, {L"1e-999", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "input: " << WideToUtf8(c.text));
    auto v = ParseLeadingDouble(c.text);
    ASSERT_EQ(v.has_value(), c.ok);
    if (c.ok) {
      // Exact comparison is intended, and INFINITY compares equal to itself.
      EXPECT_EQ(*v, c.value);
    }
  }
  EXPECT_EQ(ParseLeadingInt(L" 42abc").value(), 42);
  EXPECT_EQ(ParseLeadingInt(L"-7").value(), -7);
  EXPECT_FALSE(ParseLeadingInt(L"x1").has_value());
  // Unlike ParseLeadingInt, ParseInt refuses trailing text but allows spaces around the number.
  EXPECT_FALSE(ParseInt(L"12x").has_value());
  EXPECT_EQ(ParseInt(L" 12 ").value(), 12);
  EXPECT_EQ(ParseDouble(L"0.5").value(), 0.5);
}

TEST(Numbers, FormattingIgnoresTheGlobalLocale) {
  // A comma locale must not change what goes into a file (skipped where none is installed).
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // The name is copied because the string setlocale returns may be overwritten by the next
  // setlocale call.
  std::string saved = previous ? previous : "C";
  bool haveComma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  EXPECT_EQ(FormatFixed(0.5, 3), L"0.500");
  EXPECT_EQ(FormatF(32000), L"32000.000000");
  EXPECT_EQ(ParseDouble(L"0.500").value(), 0.5);
  EXPECT_EQ(FormatInt(-12), L"-12");
  EXPECT_EQ(FormatUInt(18446744073709551615ull), L"18446744073709551615");
  // The locale is restored before the skip, so later tests never run under the comma locale.
  std::setlocale(LC_ALL, saved.c_str());
  // The checks above have already run; without a comma locale they ran under the previous one, so
  // the test is reported as skipped.
  if (!haveComma) GTEST_SKIP() << "no comma locale on this machine";
}
