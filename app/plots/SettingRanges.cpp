/*
 * Checks a setting value against its limits and builds the refusal text; an empty result means the
 * caller may apply the value.
 */
#include "plots/SettingRanges.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

std::optional<std::wstring> CheckTimeSetting(const wchar_t* className, const wchar_t* setter,
                                             int64_t time, int64_t min, int64_t max) {
  // Comparing as unsigned makes a negative time a huge value, so it fails the upper bound: -1
  // becomes 2^64 - 1, above any max.
  const auto value = static_cast<uint64_t>(time);
  if (value >= static_cast<uint64_t>(min) && value <= static_cast<uint64_t>(max)) return {};
  return fmt::format(L"{}::{}() - Error, invalid parameter, time({}) was out of range({}..{})",
                     className, setter, time, min, max);
}

std::optional<std::wstring> CheckWindowTime(const wchar_t* className, const wchar_t* setter,
                                            int64_t time, int64_t otherTime) {
  // While the other time is 0 the minimum rises to 1, so with post at 0 a pre of 0 is refused with
  // "out of range(1..60000000)".
  return CheckTimeSetting(className, setter, time, otherTime == 0 ? 1 : 0, kMaxTriggerWindowTime);
}

std::optional<std::wstring> CheckNumBins(const wchar_t* className, int numBins, int max) {
  if (numBins >= 1 && numBins <= max) return {};
  return fmt::format(
      L"{}::SetNumBins() - Error, invalid parameter, numBins({}) was out of range(1..{})",
      className, numBins, max);
}
