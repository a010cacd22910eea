/*
 * Matches an event record against a plot's event string and TTL filters.
 */
#include "plots/TriggerFilter.h"

#include <cstring>

bool EventStringEquals(const char* field, std::wstring_view text) {
  // The length runs to the first zero byte, or over the whole field when it has none: a field
  // "AB\0..." matches L"AB" but fails L"ABC" on length alone.
  const void* zero = std::memchr(field, 0, KorDataTypes::kEventStringLength);
  const std::size_t length = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - field)
                                  : static_cast<std::size_t>(KorDataTypes::kEventStringLength);
  if (length != text.size()) return false;
  for (std::size_t i = 0; i < length; ++i) {
    // The byte goes through unsigned char, so bytes 0x80..0xFF become Latin-1 code points rather
    // than negative values.
    if (static_cast<wchar_t>(static_cast<unsigned char>(field[i])) != text[i]) return false;
  }
  return true;
}

bool EventPassesFilters(const KorDataTypes::EventRec& record, bool useEventString,
                        std::wstring_view eventString, bool useTtlValue, uint16_t ttlValue) {
  // A filter that is off lets every record through.
  if (useEventString && !EventStringEquals(record.EventString, eventString)) return false;
  if (useTtlValue && record.TtlValue != ttlValue) return false;
  return true;
}
