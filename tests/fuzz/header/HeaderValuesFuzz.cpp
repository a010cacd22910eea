// The header scanner over any text: the first byte picks a key from a short list, the rest
// is the header, widened byte by byte as the readers do. The look-up and the typed getters
// must finish on every input; on short texts the look-up must give what the rule's regular
// expressions give (the definition the scanner replaces; safe on texts this short), and the
// typed getters must agree with the look-up.

#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "fuzz/support/FuzzInput.h"
#include "readers/FileHeaderProcessor.h"
#include "readers/KorFileAttributes.h"

namespace {

using Occurrences = std::vector<std::vector<std::wstring>>;

// "\s+" key "([^\r\n#]+)" without regard to case, then the values: "\s+\"([^\"]+)\"|(\S+)".
Occurrences RegexLookup(const std::wstring& text, const std::wstring& key) {
  std::wstring escaped;
  for (wchar_t c : key) {
    if (std::wstring(L"\\^$.|?*+()[]{}-").find(c) != std::wstring::npos) escaped += L'\\';
    escaped += c;
  }
  const std::wregex keyPattern(L"\\s+" + escaped + L"([^\r\n#]+)",
                               std::regex::ECMAScript | std::regex::icase);
  const std::wregex valuePattern(L"\\s+\"([^\"]+)\"|(\\S+)", std::regex::ECMAScript);
  Occurrences out;
  for (std::wsregex_iterator m(text.begin(), text.end(), keyPattern), end; m != end; ++m) {
    const std::wstring values = (*m)[1].str();
    std::vector<std::wstring> inner;
    for (std::wsregex_iterator v(values.begin(), values.end(), valuePattern); v != end; ++v) {
      inner.push_back((*v)[1].matched ? (*v)[1].str() : (*v)[2].str());
    }
    out.push_back(inner);
  }
  return out;
}

bool IsAscii(const std::wstring& text) {
  for (wchar_t c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const wchar_t* const kKeys[] = {L"-SamplingFrequency",
                                         L"-ADMaxValue",
                                         L"-AcqEntName",
                                         L"-NumADChannels",
                                         L"-Time",
                                         L"-",
                                         L"x",
                                         L"-K",
                                         L"-RecordSize"};
  if (size == 0) return 0;
  const std::wstring key = kKeys[data[0] % (sizeof kKeys / sizeof kKeys[0])];
  std::wstring header;
  header.reserve(size - 1);
  for (size_t i = 1; i < size; ++i) header.push_back(static_cast<wchar_t>(data[i]));

  FileHeaderProcessor processor;
  Occurrences occurrences;
  processor.GetHeaderValues(header, key, occurrences);
  std::wstring value;
  const bool single = processor.GetSingleValue(header, key, value);
  KorFuzz::Check(single == (occurrences.size() == 1 && occurrences[0].size() == 1), "single value");
  if (single) KorFuzz::Check(value == occurrences[0][0], "the single value");
  processor.GetADMaxValue(header);
  processor.GetSamplingFrequency(header);
  processor.GetAcqEntName(header);
  processor.GetFalcoraRev(header);
  Korvantis::KorFileAttributes attributes;
  int count = 0, recordSize = 0;
  attributes.GetChannelCountFromHeader(header.c_str(), count);
  attributes.GetRecordSizeFromHeader(header.c_str(), recordSize);

  // The regular expressions' "\s" and case folding beyond ASCII follow a locale, and the
  // scanner follows the C locale: compare on ASCII texts.
  if (header.size() <= 160 && IsAscii(header) && key != L"x") {
    KorFuzz::Check(occurrences == RegexLookup(header, key),
                   "scanner and regular expressions differ");
  }
  return 0;
}
