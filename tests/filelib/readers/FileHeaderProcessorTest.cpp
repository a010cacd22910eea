/*
 * Checks FileHeaderProcessor's header look-up and header building. GetHeaderValues is held to a
 * table of cases: prefix and case-insensitive matches, quotes, comments, duplicates, and keys that
 * are not preceded by white space. It must also stay linear on very long lines and agree with a
 * regular-expression reference on 1500 random short texts. The typed getters must return a value
 * only when a key occurs once with exactly one parsable value, and fall back to -1, -1.0 or
 * "Unknown" otherwise. CreateHeader's output is checked verbatim and then read back through
 * GetHeaderValues.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "readers/FileHeaderProcessor.h"
#include "support/RecordFixtures.h"
#include "text/KorText.h"

namespace {

using Occurrences = std::vector<std::vector<std::wstring>>;
using Korvantis::Text::WideToUtf8;

// Fills only the calendar fields, with the years counted from 1900 and months from 0; every other
// field stays zero. For example, MakeTime(999, ...) sets tm_year to -901.
struct tm MakeTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// Prints occurrences as nested brackets, with each value in angle brackets, so empty occurrences
// and values that contain spaces are visible in failure messages. For example, {{"a b"}, {}}
// prints as "[[<a b>][]]".
std::string Describe(const Occurrences& occ) {
  std::string s = "[";
  for (const auto& o : occ) {
    s += "[";
    for (const auto& v : o) s += "<" + WideToUtf8(v) + ">";
    s += "]";
  }
  return s + "]";
}

// One header holding every case of the look-up rules.
std::wstring LookupFixture() {
  return KorTest::HeaderBuilder()
      .Key("-OriginalFileName", "\"/data/my run.qse\"")
      .Key("-TimeCreated", "2017/05/03 14:07:09")
      .Key("-TimeClosed", "2017/05/03 15:00:00")
      .Line("# a comment that names -AcqEntName \"in comment\"")
      .Key("-SamplingFrequency", "32000")
      .Key("-Bare", "")
      .Key("-Hashed", "#trailing comment")
      .Key("-Multi", "a b  c")
      .Key("-Quoted", "\"x y\" z")
      .Key("-Unterminated", "\"abc def")
      .Key("-EmptyQuotes", "\"\"")
      .Line("-Glued\"a b\"")
      .Key("-a(b", "1")
      .Key("-a.b", "2")
      .Key("-axb", "3")
      .Key("-Dup", "1")
      .Key("-Dup", "2")
      .Line("-Tab\tv\t")
      .Key("-Inline", "-Inline x")
      .Key("-sp ace", "v")
      .Key("-Latin", "caf\xe9")
      .Key("-Value", "1 # -Value 2")
      .Raw("   -End v")
      .WideText();
}

struct LookupCase {
  const wchar_t* key;
  Occurrences expected;
};

TEST(FileHeaderProcessorGetHeaderValues, LookupRules) {
  const std::wstring header = LookupFixture();
  // "-Bare" yields no occurrence, because the key needs at least one value character before the
  // line end. "-Hashed" yields one empty occurrence, because the blank before "#" counts as value
  // text but holds no value. "-Time" and "-sp" match as prefixes, so the rest of the longer key
  // becomes the first value.
  const LookupCase cases[] = {
      {L"-SamplingFrequency", {{L"32000"}}},
      {L"-samplingFREQUENCY", {{L"32000"}}},  // without regard to case
      {L"-Time",
       {{L"Created", L"2017/05/03", L"14:07:09"}, {L"Closed", L"2017/05/03", L"15:00:00"}}},
      {L"-OriginalFileName", {{L"/data/my run.qse"}}},  // quotes dropped, space kept
      {L"-AcqEntName", {{L"in comment"}}},              // found inside a comment line
      {L"-Bare", {}},                                   // key directly before the line end
      {L"-Hashed", {{}}},                               // an occurrence without values
      {L"-Multi", {{L"a", L"b", L"c"}}},
      {L"-Quoted", {{L"x y", L"z"}}},
      {L"-Unterminated", {{L"\"abc", L"def"}}},
      {L"-EmptyQuotes", {{L"\"\""}}},
      {L"-Glued", {{L"\"a", L"b\""}}},  // a quote that does not follow white space
      {L"-a(b", {{L"1"}}},              // metacharacters match literally
      {L"-a.b", {{L"2"}}},
      {L"-Dup", {{L"1"}, {L"2"}}},
      {L"-Tab", {{L"v"}}},
      {L"-Inline", {{L"-Inline", L"x"}}},  // the second one lies inside the first's values
      {L"-sp ace", {{L"v"}}},
      {L"-sp", {{L"ace", L"v"}}},
      {L"-Latin", {{L"caf\u00e9"}}},
      {L"-Value", {{L"1"}, {L"2"}}},  // "#" ends the value text; a key after it counts again
      {L"-End", {{L"v"}}},            // the end of the text ends the last line
      {L"-Missing", {}},
      {L"SamplingFrequency", {}},  // a key must begin with "-"
      {L"", {}},
  };
  FileHeaderProcessor processor;
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.key));
    // Seeding occ with a stale entry checks that each look-up replaces the vector rather than
    // appending to it.
    Occurrences occ = {{L"stale"}};
    processor.GetHeaderValues(header, c.key, occ);
    EXPECT_EQ(occ, c.expected) << Describe(occ);
  }
  // "-" alone is a prefix of every key line.
  Occurrences dash;
  // Every key line starts with "-", so this prefix matches most of the fixture's lines.
  processor.GetHeaderValues(header, L"-", dash);
  EXPECT_GT(dash.size(), 15u);
}

// "-First" opens the text, so no white space precedes it, and "x-Third" has a letter before the
// dash; neither is found. The same occ is reused, so an empty result also shows that the previous
// contents were cleared.
TEST(FileHeaderProcessorGetHeaderValues, KeyMustFollowWhiteSpace) {
  FileHeaderProcessor processor;
  Occurrences occ;
  processor.GetHeaderValues(L"-First 1\r\n-Second 2\r\nx-Third 3", L"-First", occ);
  EXPECT_TRUE(occ.empty());
  processor.GetHeaderValues(L"-First 1\r\n-Second 2\r\nx-Third 3", L"-Second", occ);
  EXPECT_EQ(occ, (Occurrences{{L"2"}}));
  processor.GetHeaderValues(L"-First 1\r\n-Second 2\r\nx-Third 3", L"-Third", occ);
  EXPECT_TRUE(occ.empty());
}

TEST(FileHeaderProcessorGetHeaderValues, LongLinesDoNotHurt) {
  // A 16000-character value line and one of 16000 blanks and quotes: linear, no recursion.
  std::string longValue(16000, 'x');
  std::string quotes;
  // 4000 copies of a blank followed by "q" in quotes; each quote follows a blank, so each one
  // yields a single value, for 4000 in all.
  for (int i = 0; i < 4000; ++i) quotes += " \"q\"";
  const std::wstring header = KorTest::HeaderBuilder()
                                  .Key("-Long", longValue)
                                  .Line(std::string(16000, ' ') + "-Far v")
                                  .Key("-Quotes", quotes)
                                  .WideText();
  FileHeaderProcessor processor;
  Occurrences occ;
  processor.GetHeaderValues(header, L"-Long", occ);
  ASSERT_EQ(occ.size(), 1u);
  ASSERT_EQ(occ[0].size(), 1u);
  EXPECT_EQ(occ[0][0].size(), 16000u);
  processor.GetHeaderValues(header, L"-Far", occ);
  EXPECT_EQ(occ, (Occurrences{{L"v"}}));
  processor.GetHeaderValues(header, L"-Quotes", occ);
  ASSERT_EQ(occ.size(), 1u);
  EXPECT_EQ(occ[0].size(), 4000u);
}

// One header's lines and the results that GetADMaxValue, GetSamplingFrequency and GetAcqEntName
// must return for it.
struct GetterCase {
  std::string lines;  // key lines after the magic line
  int adMax;
  double frequency;
  const wchar_t* acqEntName;
};

TEST(FileHeaderProcessorTypedGetters, ExactlyOneValueCounts) {
  // The rows are: three valid values; no keys; keys that repeat or carry two values; unparsable
  // values; an int out of range beside "1e3" and a plain name; and lower- or upper-case keys with
  // a negative int. Only a single occurrence with exactly one parsable value counts. "#none"
  // leaves an occurrence with no value, so the name falls back to "Unknown".
  const GetterCase cases[] = {
      {"-ADMaxValue 32767\r\n-SamplingFrequency 32000.5\r\n-AcqEntName \"CSC 1\"\r\n", 32767,
       32000.5, L"CSC 1"},
      {"", -1, -1.0, L"Unknown"},
      {"-ADMaxValue 1\r\n-ADMaxValue 2\r\n-SamplingFrequency 1 2\r\n-AcqEntName a b\r\n", -1, -1.0,
       L"Unknown"},
      {"-ADMaxValue abc\r\n-SamplingFrequency x\r\n-AcqEntName #none\r\n", -1, -1.0, L"Unknown"},
      {"-ADMaxValue 99999999999\r\n-SamplingFrequency 1e3\r\n-AcqEntName Tt1\r\n", -1, 1000.0,
       L"Tt1"},
      {"-admaxvalue -5\r\n-samplingfrequency 30\r\n-ACQENTNAME x\r\n", -5, 30.0, L"x"},
  };
  FileHeaderProcessor processor;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    std::wstring header = KorTest::HeaderBuilder().Raw(c.lines).WideText();
    EXPECT_EQ(processor.GetADMaxValue(header), c.adMax);
    EXPECT_EQ(processor.GetSamplingFrequency(header), c.frequency);
    EXPECT_EQ(processor.GetAcqEntName(header), c.acqEntName);
  }
  std::wstring header = KorTest::HeaderBuilder()
                            .Key("-FalcoraRev", "5.0.1")
                            .Key("-HardwareSubSystemName", "\"AcqSystem 1\"")
                            .Key("-HardwareSubSystemType", "DigitalLynx")
                            .WideText();
  EXPECT_EQ(processor.GetFalcoraRev(header), L"5.0.1");
  EXPECT_EQ(processor.GetHardwareSubSystemName(header), L"AcqSystem 1");
  EXPECT_EQ(processor.GetHardwareSubSystemType(header), L"DigitalLynx");
  // An empty header has no occurrence, so each text getter gives "Unknown".
  EXPECT_EQ(processor.GetFalcoraRev(L""), L"Unknown");
  EXPECT_EQ(processor.GetHardwareSubSystemName(L""), L"Unknown");
  EXPECT_EQ(processor.GetHardwareSubSystemType(L""), L"Unknown");
}

TEST(FileHeaderProcessorCreateHeader, DefaultHeaderAndTimeFormat) {
  FileHeaderProcessor processor;
  EXPECT_EQ(processor.FormatTime(MakeTime(2017, 5, 3, 14, 7, 9)), L"2017/05/03 14:07:09");
  EXPECT_EQ(processor.FormatTime(MakeTime(2026, 12, 31, 23, 59, 0)), L"2026/12/31 23:59:00");
  // Years below 1000 are not padded to four digits.
  EXPECT_EQ(processor.FormatTime(MakeTime(999, 1, 1, 0, 0, 0)), L"999/01/01 00:00:00");

  // CreateHeader writes the file name in quotes, so its space survives the look-up below as one
  // value.
  std::wstring header = processor.CreateHeader(L"/data/my run.qse", MakeTime(2017, 5, 3, 14, 7, 9),
                                               MakeTime(2017, 5, 3, 15, 0, 0));
  EXPECT_EQ(header,
            L"######## Korvantis Data File Header\r\n"
            L"-OriginalFileName \"/data/my run.qse\"\r\n"
            L"-TimeCreated 2017/05/03 14:07:09\r\n"
            L"-TimeClosed 2017/05/03 15:00:00\r\n");
  Occurrences occ;
  processor.GetHeaderValues(header, L"-Time", occ);
  EXPECT_EQ(occ, (Occurrences{{L"Created", L"2017/05/03", L"14:07:09"},
                              {L"Closed", L"2017/05/03", L"15:00:00"}}));
  processor.GetHeaderValues(header, L"-OriginalFileName", occ);
  EXPECT_EQ(occ, (Occurrences{{L"/data/my run.qse"}}));
}

}  // namespace

namespace {

// The look-up rules written as the regular expressions they were first defined by. Only
// fed short texts here (the engine recurses once per character).
Occurrences RegexLookup(const std::wstring& text, const std::wstring& key) {
  // A backslash goes before each regular-expression metacharacter, including "-", so a key such as
  // "-a.b" matches only itself.
  std::wstring escaped;
  for (wchar_t c : key) {
    if (std::wstring_view(L"\\^$.|?*+()[]{}-").find(c) != std::wstring_view::npos) escaped += L'\\';
    escaped += c;
  }
  // A match needs at least one white-space character, then the key in any case, then one or more
  // characters up to CR, LF or "#". Matches never overlap, so a key inside an earlier match's
  // value text is not found again; this is the "-Inline" case.
  std::wregex keyPattern(L"\\s+" + escaped + L"([^\r\n#]+)",
                         std::regex::ECMAScript | std::regex::icase);
  // A quoted value must follow white space and have a non-empty body; anything else is a run of
  // non-blank characters, quotes included. For example, " \"x y\" z" gives "x y" and "z", while
  // "\"\"" stays as the two characters.
  std::wregex valuePattern(L"\\s+\"([^\"]+)\"|(\\S+)", std::regex::ECMAScript);
  Occurrences out;
  for (std::wsregex_iterator m(text.begin(), text.end(), keyPattern), end; m != end; ++m) {
    std::wstring values = (*m)[1].str();
    std::vector<std::wstring> inner;
    for (std::wsregex_iterator v(values.begin(), values.end(), valuePattern); v != end; ++v)
      inner.push_back((*v)[1].matched ? (*v)[1].str() : (*v)[2].str());
    out.push_back(inner);
  }
  return out;
}

TEST(FileHeaderProcessorGetHeaderValues, AgreesWithTheRegularExpressionsOnShortTexts) {
  // The alphabet mixes white space, line ends, "#", quotes, "-" and key letters in both cases, so
  // random texts often hold keys. The size minus one leaves out the terminating zero.
  const wchar_t alphabet[] = L" \t\r\n#\"-Kkeyx";
  const std::wstring keys[] = {L"-K", L"-Key", L"-kEY", L"-K y", L"-Ke\"", L"-"};
  uint32_t state = 12345;
  // A fixed seed makes every run test the same 1500 texts.
  auto next = [&state] { return state = state * 1664525u + 1013904223u; };
  FileHeaderProcessor processor;
  for (int round = 0; round < 1500; ++round) {
    std::wstring text;
    // Lengths run from 0 to 39, which keeps the recursive regular-expression engine within its
    // depth.
    std::size_t length = next() % 40;
    for (std::size_t i = 0; i < length; ++i)
      text += alphabet[(next() >> 16) % (std::size(alphabet) - 1)];
    for (const std::wstring& key : keys) {
      Occurrences ours;
      processor.GetHeaderValues(text, key, ours);
      Occurrences expected = RegexLookup(text, key);
      ASSERT_EQ(ours, expected) << "text: " << Describe({{text}}) << " key: " << WideToUtf8(key);
    }
  }
}

}  // namespace
