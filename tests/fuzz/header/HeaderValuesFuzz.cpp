// The header scanner over any text: the first byte picks a key from a short list, the rest
// is the header, widened byte by byte as the readers do. The look-up and the typed getters
// must finish on every input.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "readers/FileHeaderProcessor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const wchar_t* const kKeys[] = {L"-SamplingFrequency", L"-ADMaxValue", L"-AcqEntName",
                                         L"-NumADChannels", L"-Time", L"-", L"x"};
  if (size == 0) return 0;
  const std::wstring key = kKeys[data[0] % (sizeof kKeys / sizeof kKeys[0])];
  std::wstring header;
  header.reserve(size - 1);
  for (size_t i = 1; i < size; ++i) header.push_back(static_cast<wchar_t>(data[i]));

  FileHeaderProcessor processor;
  std::vector<std::vector<std::wstring>> occurrences;
  processor.GetHeaderValues(header, key, occurrences);
  std::wstring value;
  processor.GetSingleValue(header, key, value);
  processor.GetADMaxValue(header);
  processor.GetSamplingFrequency(header);
  processor.GetAcqEntName(header);
  return 0;
}
