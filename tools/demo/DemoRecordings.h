#pragma once
// The demo's recordings, written through the data-file library: a single-electrode spike
// file, an event file and a continuously sampled channel of one session, so that the demo
// (make run) and the shell's end-to-end tests have data with a visible structure:
//
//   "Events.qev"  a stimulus every 1.024 s (TTL value 1, text "Stimulus");
//   "Spikes.qse"  cell 1 fires at 8 Hz and bursts about 25 ms after each stimulus; cell 2
//                 fires at 15 Hz, falls silent for 60 ms after each stimulus and rebounds;
//   "Csc.qcs"     4 kHz: a 10 Hz rhythm, noise, and a damped response to each stimulus.
//
// All three begin and end at the same timestamps (the first stimulus, the last one), so a
// server that replays them in a loop keeps them aligned from one pass to the next. The
// records come from a fixed seed: the same call writes the same bytes.

#include <cstdint>
#include <string>

namespace Demo {

inline constexpr wchar_t kSpikeFileName[] = L"Spikes.qse";
inline constexpr wchar_t kEventFileName[] = L"Events.qev";
inline constexpr wchar_t kCscFileName[] = L"Csc.qcs";
/// Microseconds between two stimuli (eight CSC records).
inline constexpr uint64_t kStimulusPeriodUs = 1'024'000;
/// The timestamp of the first record of every file.
inline constexpr uint64_t kFirstTimestampUs = 1'000'000;

/// Writes the three files into `directory` (which must exist), with `stimuli` stimuli
/// (at least 1). Empty on success, else what failed.
std::wstring WriteDemoRecordings(const std::wstring& directory, int stimuli);

/// The demo setup (the text of tools/demo/DemoSetup.cfg) completed as scripts/run-demo does:
/// every "@SERVER@" replaced by `server` (the loopback server's address), every "@DEMO@" by
/// `folder` (where the recordings are).
std::string CompleteDemoSetup(std::string setup, const std::string& server,
                              const std::string& folder);

}  // namespace Demo
