/*
 * Builds a synthetic set of three recordings (stimulus events, spike waveforms for two cells and a
 * continuous 4 kHz trace) and writes each through KorFileIO into one directory; it also fills
 * placeholders in a setup text. WriteDemoRecordings derives every timestamp from kFirstTimestampUs
 * and kStimulusPeriodUs, so the spikes and the trace follow the events. One fixed-seed generator
 * makes repeated runs on one build give the same data. WriteFile is the shared open, header,
 * chunked write and close path, and Poisson and Spike produce the spike records.
 */
#include "DemoRecordings.h"

#include <algorithm>
#include <cmath>
#include <ios>
#include <numbers>
#include <random>
#include <vector>

#include "api/KorFileIO.h"
#include "records/KorDataTypes.h"

namespace Demo {

namespace {

using namespace KorDataTypes;

constexpr int kCscFrequency = 4000;
// Each sample spans 1e6 / 4000 = 250 µs, so a record spans 250 µs times the samples per record.
constexpr uint64_t kCscRecordUs = uint64_t{kCscSamplesPerRecord} * 1'000'000 / kCscFrequency;
// This guarantees that every stimulus time first + k * period is a whole number of records after
// first, so it equals some record's TimeStamp.
static_assert(kStimulusPeriodUs % kCscRecordUs == 0, "stimuli fall on CSC record starts");

/// Opens `name` in `directory` for `type`, writes `records` and closes it.
template <typename Rec>
std::wstring WriteFile(Korvantis::KorFileIO& io, const std::wstring& directory, const wchar_t* name,
                       KorDataType type, std::vector<Rec>& records) {
  const std::wstring path = directory + L"/" + name;
  int id = -1;
  // Emptied first: the writer otherwise continues a file that is there (the recordings of an
  // earlier make run), and a replay of it would go back in time halfway.
  const int emptied = std::ios_base::out | std::ios_base::trunc;
  // An empty return means success; any failure returns the library's last error message instead.
  if (io.OpenKorOutputFile(path.c_str(), type, id, emptied) != 0) return io.GetLastErrorMessage();
  io.AddCommentToHeader(id, L"Tessavue demo recording");
  // In pieces, so that no byte count comes near the int range.
  constexpr std::size_t kChunk = 4096;
  for (std::size_t first = 0; first < records.size(); first += kChunk) {
    // The last chunk takes the remainder, e.g. 10,000 records are written as 4096, 4096 and 1808.
    const std::size_t count = std::min(kChunk, records.size() - first);
    if (io.WriteDataToFile(id, records.data() + first, static_cast<int>(count * sizeof(Rec))) !=
        0) {
      // The message is taken before the close, since the close may report its own error.
      std::wstring error = io.GetLastErrorMessage();
      io.CloseKorOutputFile(id);
      return error;
    }
  }
  if (io.CloseKorOutputFile(id) != 0) return io.GetLastErrorMessage();
  return {};
}

SERec Spike(uint64_t timestamp, uint32_t cell) {
  SERec rec{};
  rec.TimeStamp = timestamp;
  rec.CellNumber = cell;
  // A negative-going spike, larger for cell 1.
  const double amplitude = cell == 1 ? 9000.0 : 6000.0;
  for (int i = 0; i < kSpikeSamplesPerChannel; ++i) {
    // The main trough is centred on sample 8 with a width of 3 samples; the second term is a
    // positive bump of 35% of the amplitude centred at t = 2.5, i.e. sample 15.5.
    const double t = (i - 8) / 3.0;
    rec.Waveform[i] = static_cast<int16_t>(-amplitude * std::exp(-t * t) +
                                           0.35 * amplitude * std::exp(-(t - 2.5) * (t - 2.5) / 4));
  }
  return rec;
}

/// Poisson times at `rate` Hz in [from, to), each kept with probability keep(t).
template <typename Keep>
void Poisson(std::mt19937_64& random, double rate, uint64_t from, uint64_t to, uint32_t cell,
             Keep&& keep, std::vector<SERec>& out) {
  // The gaps have a mean of 1e6 / rate µs, e.g. 125,000 µs at 8 Hz; keeping each time with
  // probability keep(t) thins this to rate × keep(t).
  std::exponential_distribution<double> gap(rate / 1e6);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (double t = static_cast<double>(from) + gap(random); t < static_cast<double>(to);
       t += gap(random)) {
    const auto ts = static_cast<uint64_t>(t);
    if (unit(random) < keep(ts)) out.push_back(Spike(ts, cell));
  }
}

}  // namespace

std::wstring WriteDemoRecordings(const std::wstring& directory, int stimuli) {
  // With at least one stimulus, stimuli - 1 is never negative and last is never before first.
  stimuli = std::max(stimuli, 1);
  const uint64_t first = kFirstTimestampUs;
  const uint64_t last = first + static_cast<uint64_t>(stimuli - 1) * kStimulusPeriodUs;
  std::mt19937_64 random(20240307);
  Korvantis::KorFileIO io;

  std::vector<EventRec> events(static_cast<std::size_t>(stimuli));
  for (int k = 0; k < stimuli; ++k) {
    EventRec& e = events[static_cast<std::size_t>(k)];
    e = EventRec{};
    e.TimeStamp = first + static_cast<uint64_t>(k) * kStimulusPeriodUs;
    e.TtlValue = 1;
    // Copies the eight letters plus the terminating null.
    std::copy_n("Stimulus", 9, e.EventString);
  }

  // Time since the stimulus before `ts`, microseconds (large before the first one).
  auto sinceStimulus = [&](uint64_t ts) -> double {
    if (ts < first) return 1e9;
    // Example: with a 1 s period, ts = first + 2.3 s gives 300,000.
    return static_cast<double>((ts - first) % kStimulusPeriodUs);
  };
  std::vector<SERec> spikes;
  // Spikes pinned at first and last make the spike file span the same range as the events.
  spikes.push_back(Spike(first, 1));
  // Cell 1: background, plus about five spikes 25 +- 6 ms after each stimulus.
  Poisson(
      random, 8.0, first, last, 1, [](uint64_t) { return 1.0; }, spikes);
  std::normal_distribution<double> burst(25'000.0, 6'000.0);
  std::poisson_distribution<int> burstSize(5.0);
  for (const EventRec& e : events) {
    for (int n = burstSize(random); n > 0; --n) {
      // Negative draws are raised to 1 µs, so a burst spike never precedes its stimulus.
      const double offset = std::max(1.0, burst(random));
      // Burst spikes at or past last are dropped, so the pinned spike at last stays the latest.
      if (e.TimeStamp + static_cast<uint64_t>(offset) < last) {
        spikes.push_back(Spike(e.TimeStamp + static_cast<uint64_t>(offset), 1));
      }
    }
  }
  // Cell 2: silent for 60 ms after each stimulus, then a rebound that fades over 100 ms.
  Poisson(
      random, 30.0, first, last, 2,
      [&](uint64_t ts) {
        const double since = sinceStimulus(ts);
        // Gives 30 × 0.02 = 0.6 Hz during the silence; afterwards the rate starts at 30 Hz and
        // decays toward 15 Hz with a 100 ms time constant.
        if (since < 60'000.0) return 0.02;
        return 0.5 + 0.5 * std::exp(-(since - 60'000.0) / 100'000.0);
      },
      spikes);
  spikes.push_back(Spike(last, 1));
  // The sources were appended one after another; the stable sort keeps equal timestamps in
  // insertion order.
  std::stable_sort(spikes.begin(), spikes.end(),
                   [](const SERec& a, const SERec& b) { return a.TimeStamp < b.TimeStamp; });

  // Because last is itself a record start, the + 1 includes the record that begins at last.
  const std::size_t cscRecords = static_cast<std::size_t>((last - first) / kCscRecordUs) + 1;
  std::vector<CRRec> csc(cscRecords);
  std::normal_distribution<double> noise(0.0, 250.0);
  for (std::size_t r = 0; r < cscRecords; ++r) {
    CRRec& rec = csc[r];
    rec = CRRec{};
    rec.TimeStamp = first + r * kCscRecordUs;
    rec.SamplingFrequency = kCscFrequency;
    rec.NumValidSamples = kCscSamplesPerRecord;
    for (int i = 0; i < kCscSamplesPerRecord; ++i) {
      const uint64_t ts = rec.TimeStamp + static_cast<uint64_t>(i) * 1'000'000 / kCscFrequency;
      const double seconds = static_cast<double>(ts) / 1e6;
      const double since = sinceStimulus(ts) / 1e6;
      // A 12 Hz ringing that restarts at each stimulus and decays with an 80 ms time constant;
      // before the first stimulus, since is 1000 s, so it is effectively zero.
      const double evoked =
          4000.0 * std::exp(-since / 0.08) * std::sin(2 * std::numbers::pi * 12.0 * since);
      const double value =
          1500.0 * std::sin(2 * std::numbers::pi * 10.0 * seconds) + evoked + noise(random);
      // Clamped so that the conversion to int16_t stays within its range.
      rec.Samples[i] = static_cast<int16_t>(std::clamp(value, -32768.0, 32767.0));
    }
  }

  // The files are written as events, spikes, then CSC, and the first failure returns without
  // writing the later files.
  if (std::wstring e = WriteFile(io, directory, kEventFileName, Event, events); !e.empty())
    return e;
  if (std::wstring e = WriteFile(io, directory, kSpikeFileName, SingleElectrode, spikes);
      !e.empty()) {
    return e;
  }
  return WriteFile(io, directory, kCscFileName, CSC, csc);
}

std::string CompleteDemoSetup(std::string setup, const std::string& server,
                              const std::string& folder) {
  const auto replace = [&setup](const std::string& from, const std::string& to) {
    for (std::size_t at = setup.find(from); at != std::string::npos;
         at = setup.find(from, at + to.size())) {
      setup.replace(at, from.size(), to);
    }
  };
  replace("@SERVER@", server);
  replace("@DEMO@", folder);
  return setup;
}

}  // namespace Demo
