#pragma once
// The limits of the plot settings and the texts of their refusals. A setter checks its value
// here, reports the text when there is one (DisplayPlot::ApplySetting) and otherwise applies
// the value.
//
// Times are signed 64-bit microseconds compared as unsigned numbers, so a negative time is
// out of range like one above the limit.

#include <cstdint>
#include <optional>
#include <string>

inline constexpr int kMaxNumBins = 3000;
/// Pre- and post-trigger times: 0..60 s.
inline constexpr int64_t kMaxTriggerWindowTime = 60000000;
/// Artifact time: 0..10 s.
inline constexpr int64_t kMaxArtifactTime = 10000000;
/// The cross-correlation's bin time: 1 us..120 s. A bin as wide as the longest window
/// (pre + post) holds every lag already; the limit also keeps the lag range far from
/// overflowing 64 bits.
inline constexpr int64_t kMaxBinTime = 2 * kMaxTriggerWindowTime;

/// Nothing when `time` lies in min..max; otherwise "<className>::<setter>() - Error, invalid
/// parameter, time(<time>) was out of range(<min>..<max>)".
std::optional<std::wstring> CheckTimeSetting(const wchar_t* className, const wchar_t* setter,
                                             int64_t time, int64_t min, int64_t max);

/// A pre- or post-trigger time, given the other one: 0..kMaxTriggerWindowTime, and at least 1
/// while the other is 0 (a window of no length has bins of no width).
std::optional<std::wstring> CheckWindowTime(const wchar_t* className, const wchar_t* setter,
                                            int64_t time, int64_t otherTime);

/// Nothing when numBins lies in 1..max; otherwise "<className>::SetNumBins() - Error, invalid
/// parameter, numBins(<numBins>) was out of range(1..<max>)".
std::optional<std::wstring> CheckNumBins(const wchar_t* className, int numBins,
                                         int max = kMaxNumBins);
