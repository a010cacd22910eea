/*
 * Synthetic record sources for the loopback server. MakeSource picks a CSC, spike or event
 * generator by object type and seeds it from the options' seed and the object's index. Start sets
 * a source's clock to the server time at which its stream opens. Each later Produce call appends
 * the raw bytes of the records whose time has passed, up to a cap, and the next call resumes where
 * it stopped. Each source draws from its own engine, so the same seed and the same calls give the
 * same bytes.
 */
#include "RecordSources.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include <fmt/format.h>

#include "records/KorDataTypes.h"

namespace LoopbackServer {

using namespace KorDataTypes;

namespace {

std::int16_t ToSample(double value) {
  // Rounds to the nearest integer and clamps to the 16-bit range, so 40000.4 becomes 32767.
  return static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
}

template <typename Rec>
void Append(std::string& out, const Rec& record) {
  // Appends the record's in-memory bytes, all sizeof of them.
  out.append(reinterpret_cast<const char*>(&record), sizeof record);
}

// CSC blocks of 512 samples: a 7 Hz rhythm, a 40 Hz rhythm and noise.
class CscSource final : public RecordSource {
 public:
  CscSource(const Options& options, std::uint64_t seed)
      : mFrequency(options.cscFrequency), mRandom(seed) {}

  bool Start(std::uint64_t nowUs, std::string&) override {
    mStartUs = nowUs;
    mBlock = 0;
    return true;
  }

  std::uint32_t Produce(std::uint64_t nowUs, std::uint32_t maxRecords, std::string& out) override {
    std::normal_distribution<double> noise(0.0, 200.0);
    std::uint32_t produced = 0;
    while (produced < maxRecords) {
      const std::uint64_t firstSample = mBlock * kCscSamplesPerRecord;
      const std::uint64_t endUs = mStartUs + SampleTimeUs(firstSample + kCscSamplesPerRecord);
      // A block goes out only once its last sample's time has passed. With 512 samples at 32000
      // Hz, block k is stamped start + 16000·k µs and is sent once start + 16000·(k+1) µs is
      // reached.
      if (endUs > nowUs) break;
      CRRec record{};
      record.TimeStamp = mStartUs + SampleTimeUs(firstSample);
      record.SamplingFrequency = mFrequency;
      record.NumValidSamples = kCscSamplesPerRecord;
      for (int i = 0; i < kCscSamplesPerRecord; ++i) {
        // Time counts samples from the stream start, so the rhythms run on without a break from
        // one record to the next.
        const double t = static_cast<double>(firstSample + i) / mFrequency;
        record.Samples[i] =
            ToSample(3000.0 * std::sin(2 * std::numbers::pi * 7.0 * t) +
                     800.0 * std::sin(2 * std::numbers::pi * 40.0 * t) + noise(mRandom));
      }
      Append(out, record);
      ++mBlock;
      ++produced;
    }
    return produced;
  }

 private:
  std::uint64_t SampleTimeUs(std::uint64_t sample) const {
    // Each sample time is rounded from the sample index itself, so rounding error does not build
    // up over blocks.
    return static_cast<std::uint64_t>(std::llround(sample * 1e6 / mFrequency));
  }

  std::uint32_t mFrequency;
  std::mt19937_64 mRandom;
  std::uint64_t mStartUs = 0;
  std::uint64_t mBlock = 0;
};

// Spikes of several cells, each a Poisson train; waveforms from a per-cell template.
template <typename Rec, int Channels>
class SpikeSource final : public RecordSource {
 public:
  SpikeSource(const Options& options, std::uint64_t seed)
      : mRate(options.spikeRate), mRandom(seed), mNextUs(options.cellsPerObject) {}

  bool Start(std::uint64_t nowUs, std::string&) override {
    // Exponential gaps give each cell a Poisson train at mRate per second; the times are kept as
    // double microseconds.
    for (double& next : mNextUs) next = nowUs + Interval();
    return true;
  }

  std::uint32_t Produce(std::uint64_t nowUs, std::uint32_t maxRecords, std::string& out) override {
    std::normal_distribution<double> noise(0.0, 60.0);
    std::uint32_t produced = 0;
    while (produced < maxRecords && mRate > 0) {
      // The cell whose spike is due first goes next, so records stay in time order across cells; a
      // tie goes to the lowest cell.
      auto earliest = std::min_element(mNextUs.begin(), mNextUs.end());
      // The waveform's last sample comes 1 ms after the spike time.
      if (*earliest + 1000.0 > static_cast<double>(nowUs)) break;
      const int cell = static_cast<int>(earliest - mNextUs.begin());
      Rec record{};
      record.TimeStamp = static_cast<std::uint64_t>(*earliest);
      record.CellNumber = static_cast<std::uint32_t>(cell + 1);
      for (int ch = 0; ch < Channels; ++ch) {
        // The trough deepens with the cell and shrinks with the channel: cell 0 on channel 0 gives
        // -1200, and cell 1 on channel 1 gives -1800·0.85 = -1530.
        const double peak = -(1200.0 + 600.0 * cell) * (1.0 - 0.15 * ch);
        for (int s = 0; s < kSpikeSamplesPerChannel; ++s) {
          // A sharp trough at sample 8 and a slower overshoot after it.
          const double x = s - 8.0;
          const double shape = std::exp(-x * x / 4.0) - 0.35 * std::exp(-(x - 6) * (x - 6) / 18.0);
          record.Waveform[ch * kSpikeSamplesPerChannel + s] =
              ToSample(peak * shape + noise(mRandom));
        }
      }
      Append(out, record);
      *earliest += Interval();
      ++produced;
    }
    return produced;
  }

 private:
  double Interval() {
    // A rate of zero or less gives an infinite gap, so the cell never fires.
    if (mRate <= 0) return std::numeric_limits<double>::infinity();
    return std::exponential_distribution<double>(mRate)(mRandom) * 1e6;
  }

  double mRate;
  std::mt19937_64 mRandom;
  std::vector<double> mNextUs;  // per cell, microseconds
};

class EventSource final : public RecordSource {
 public:
  EventSource(const Options& options, std::uint64_t seed)
      : mRate(options.eventRate), mRandom(seed) {}

  bool Start(std::uint64_t nowUs, std::string&) override {
    mNextUs = nowUs + Interval();
    return true;
  }

  std::uint32_t Produce(std::uint64_t nowUs, std::uint32_t maxRecords, std::string& out) override {
    std::uint32_t produced = 0;
    while (produced < maxRecords && mRate > 0 && mNextUs <= static_cast<double>(nowUs)) {
      EventRec record{};
      const auto timestamp = static_cast<std::uint64_t>(mNextUs);
      std::memcpy(reinterpret_cast<char*>(&record) + offsetof(EventRec, TimeStamp), &timestamp,
                  sizeof timestamp);
      // The TTL value cycles through 1, 2, 4 and 8.
      record.TtlValue = static_cast<std::uint16_t>(1u << (mCount % 4));
      const std::string text =
          fmt::format("Synthetic TTL input, value (0x{:04X}).", record.TtlValue);
      // At most kEventStringLength-1 bytes are copied; the record was zero-filled, so the text
      // stays terminated.
      std::memcpy(record.EventString, text.c_str(),
                  std::min<std::size_t>(text.size(), kEventStringLength - 1));
      Append(out, record);
      ++mCount;
      mNextUs += Interval();
      ++produced;
    }
    return produced;
  }

 private:
  double Interval() { return std::exponential_distribution<double>(mRate)(mRandom) * 1e6; }

  double mRate;
  std::mt19937_64 mRandom;
  double mNextUs = 0;
  std::uint64_t mCount = 0;
};

}  // namespace

std::unique_ptr<RecordSource> MakeSource(const ObjectSpec& def, const Options& options,
                                         std::uint64_t index) {
  // Objects of the same type get different seeds because of the index.
  const std::uint64_t seed = options.seed * 0x9E3779B97F4A7C15ULL + index;
  switch (def.type) {
    case SingleElectrode: return std::make_unique<SpikeSource<SERec, 1>>(options, seed);
    case Stereotrode: return std::make_unique<SpikeSource<STRec, 2>>(options, seed);
    case Tetrode: return std::make_unique<SpikeSource<TTRec, 4>>(options, seed);
    case CSC: return std::make_unique<CscSource>(options, seed);
    case Event: return std::make_unique<EventSource>(options, seed);
    // Any other type gets no source, so StartStream fails for that object.
    default: return nullptr;
  }
}

}  // namespace LoopbackServer
