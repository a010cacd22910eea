#include "plots/SettingRanges.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

std::optional<std::wstring> CheckTimeSetting(const wchar_t* className, const wchar_t* setter,
                                             int64_t time, int64_t min, int64_t max) {
  const auto value = static_cast<uint64_t>(time);
  if (value >= static_cast<uint64_t>(min) && value <= static_cast<uint64_t>(max)) return {};
  return fmt::format(L"{}::{}() - Error, invalid parameter, time({}) was out of range({}..{})",
                     className, setter, time, min, max);
}

std::optional<std::wstring> CheckWindowTime(const wchar_t* className, const wchar_t* setter,
                                            int64_t time, int64_t otherTime) {
  return CheckTimeSetting(className, setter, time, otherTime == 0 ? 1 : 0, kMaxTriggerWindowTime);
}

namespace {

// "<className>::<setter>() - Error, invalid parameter, <what>(<value>) was out of range(min..max)".
std::optional<std::wstring> CheckCount(const wchar_t* className, const wchar_t* setter,
                                       const wchar_t* what, int value, int min, int max) {
  if (value >= min && value <= max) return {};
  return fmt::format(L"{}::{}() - Error, invalid parameter, {}({}) was out of range({}..{})",
                     className, setter, what, value, min, max);
}

}  // namespace

std::optional<std::wstring> CheckNumBins(const wchar_t* className, int numBins, int max) {
  return CheckCount(className, L"SetNumBins", L"numBins", numBins, 1, max);
}

std::optional<std::wstring> CheckMaxTrials(const wchar_t* className, int maxTrials, int max) {
  return CheckCount(className, L"SetMaxTrials", L"maxTrials", maxTrials, 0, max);
}
