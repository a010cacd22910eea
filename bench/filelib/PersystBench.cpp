// Persyst export and import.
//   BM_ParseLayout      a ".lay" with 10^5 [SampleTimes] lines (and 64 channels) parsed by a
//                       fresh PersystLayFileReader; baseline: the same file read in the same
//                       64 KiB pieces and split into lines (memchr) with nothing else done.
//                       Counters: lines_per_s, line_split_lines_per_s, x_line_split = parse
//                       rate / baseline rate (goal >= 0.3).
//   BM_WriteDatHour     an hour of 64 channels at 1 kHz (460.8 MB of int16) exported through
//                       KorFileIO in one-second buffers (128,000 bytes a call); baseline:
//                       open, plain write() of the same buffers, close. Counters: MBps,
//                       write_MBps, x_write (goal >= 0.7).
//   BM_ReadDatHour      the same file read back through KorFileIO record by record (460,800
//                       records of 1000 bytes, each touched); baseline: pread() of the same
//                       bytes in 1 MB pieces, each piece touched once per 1000 bytes.
//                       Counters: MBps, pread_MBps, x_pread (goal >= 0.5).
// The data files live in /dev/shm where it exists (memory only, so disk write-back of one
// side never slows the other), else in the temporary folder; the layout in the temporary
// folder. Both sides of each ratio run in the same iteration, in alternating order
// (KorBench::InTurn), on files of the same size; the figures come from the shortest pass of
// each.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "api/KorFileIO.h"
#include "bench/BenchSupport.h"
#include "persyst/PersystFileWriter.h"
#include "persyst/PersystLayFileReader.h"
#include "persyst/PersystRecords.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace KorDataTypes;

constexpr int kChannels = 64;
constexpr int kRate = 1000;
const int kSeconds = KorBench::Sized(3600, 60);  // "the hour": a minute in the brief run
constexpr uint32_t kSecondBytes = kChannels * kRate * 2;
const uint64_t kHourBytes = uint64_t{kSecondBytes} * kSeconds;
constexpr int kSampleTimes = 100000;

std::filesystem::path TempPath(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         ("kor-persyst-bench-" + std::to_string(static_cast<long>(::getpid())) + "-" + name);
}

std::filesystem::path MemoryPath(const std::string& name) {
  std::error_code ec;
  if (!std::filesystem::is_directory("/dev/shm", ec)) return TempPath(name);
  return std::filesystem::path("/dev/shm") /
         ("kor-persyst-bench-" + std::to_string(static_cast<long>(::getpid())) + "-" + name);
}

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

class LayoutFile {
 public:
  LayoutFile() : path_(TempPath("times.lay")) {
    std::vector<std::string> names(kChannels);
    std::vector<PersystChannelEntry> channels(kChannels);
    for (int c = 0; c < kChannels; ++c) {
      names[c] = "Ch" + std::to_string(c + 1) + "-Ref";
      channels[c] = {names[c].data(), static_cast<int32_t>(names[c].size()), c};
    }
    std::vector<PersystSampleTimeEntry> times(kSampleTimes);
    for (int i = 0; i < kSampleTimes; ++i) times[i] = {i * 1000, i * 1.000125};
    PersystLayRec rec;
    std::memcpy(rec.FileName, "times.dat", 9);
    rec.SamplingRate = kRate;
    rec.Calibration = 0.5;
    rec.WaveformCount = kChannels;
    rec.ChannelMap = channels.data();
    rec.NumChannels = kChannels;
    rec.SampleTimes = times.data();
    rec.NumSampleTimes = kSampleTimes;
    Korvantis::PersystFileWriter writer;
    ok_ = writer.OpenFile(path_.wstring(), PersystLayout) == 0 &&
          writer.WriteDataToFile(&rec) == 0 && writer.CloseFile() == 0;
  }
  ~LayoutFile() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  bool ok() const { return ok_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  bool ok_ = false;
};

void BM_ParseLayout(benchmark::State& state) {
  static LayoutFile file;
  if (!file.ok()) {
    state.SkipWithError("writing the layout failed");
    return;
  }
  std::vector<char> chunk(64 * 1024);
  double measured = 0, baseline = 0;
  int64_t lines = 0, passes = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    int fd = ::open(file.path().c_str(), O_RDONLY);
    int64_t count = 0;
    off_t offset = 0;
    for (ssize_t n; (n = ::pread(fd, chunk.data(), chunk.size(), offset)) > 0; offset += n) {
      const char* p = chunk.data();
      const char* end = p + n;
      while (const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p))) {
        ++count;
        p = static_cast<const char*>(lf) + 1;
      }
    }
    ::close(fd);
    benchmark::DoNotOptimize(count);
    baseline += Seconds(t0);

    t0 = Clock::now();
    Korvantis::PersystLayFileReader reader;
    PersystLayRec* rec = nullptr;
    if (reader.OpenFile(file.path().wstring()) != 0 || reader.GetDataRecord(rec) != 0 ||
        rec->NumSampleTimes != kSampleTimes) {
      state.SkipWithError("parse failed");
      break;
    }
    benchmark::DoNotOptimize(rec);
    measured += Seconds(t0);
    lines = count;
    ++passes;
  }
  const double total = static_cast<double>(lines * passes);
  state.counters["lines_per_s"] = total / measured;
  state.counters["line_split_lines_per_s"] = total / baseline;
  state.counters["x_line_split"] = baseline / measured;
}
BENCHMARK(BM_ParseLayout)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(KorBench::Passes(20))
    ->UseRealTime();

/// One second of interleaved samples, the same for every second of the hour.
std::vector<int16_t> SecondOfSamples() {
  std::vector<int16_t> samples(static_cast<size_t>(kChannels) * kRate);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 2654435761u);
  return samples;
}

bool WriteHourThroughKorFileIO(const std::filesystem::path& path, std::vector<int16_t>& second) {
  Korvantis::KorFileIO io;
  int id = -1;
  if (io.OpenKorOutputFile(path.wstring().c_str(), PersystData, id, 0) != 0) return false;
  PersystDatRec buffer{second.data(), kSecondBytes};
  for (int s = 0; s < kSeconds; ++s) {
    if (io.WriteDataToFile(id, &buffer, 1) != 0) return false;
  }
  return io.CloseKorOutputFile(id) == 0;
}

void BM_WriteDatHour(benchmark::State& state) {
  const std::filesystem::path path = MemoryPath("hour.dat");
  const std::filesystem::path plain = MemoryPath("plain.dat");
  std::vector<int16_t> second = SecondOfSamples();
  KorBench::BestTimes best;
  bool ok = true;
  auto plainWrite = [&] {
    std::error_code ec;
    std::filesystem::remove(plain, ec);
    auto t0 = Clock::now();
    int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (int s = 0; s < kSeconds; ++s) {
      ssize_t n = ::write(fd, second.data(), kSecondBytes);
      benchmark::DoNotOptimize(n);
    }
    ::close(fd);
    best.Baseline(Seconds(t0));
    std::filesystem::remove(plain, ec);
  };
  auto libraryWrite = [&] {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    auto t0 = Clock::now();
    ok = ok && WriteHourThroughKorFileIO(path, second);
    best.Ours(Seconds(t0));
    std::filesystem::remove(path, ec);
  };
  int pass = 0;
  for (auto _ : state) {
    KorBench::InTurn(pass++, plainWrite, libraryWrite);
    if (!ok) {
      state.SkipWithError("writing failed");
      break;
    }
  }
  const double mb = static_cast<double>(kHourBytes) / 1e6;
  state.counters["MBps"] = mb / best.ours;
  state.counters["write_MBps"] = mb / best.baseline;
  state.counters["x_write"] = best.Ratio();
}
BENCHMARK(BM_WriteDatHour)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(KorBench::Passes(4))
    ->UseRealTime();

void BM_ReadDatHour(benchmark::State& state) {
  const std::filesystem::path path = MemoryPath("read.dat");
  std::vector<int16_t> second = SecondOfSamples();
  if (!WriteHourThroughKorFileIO(path, second)) {
    state.SkipWithError("writing failed");
    return;
  }
  std::vector<unsigned char> piece(1000000);
  KorBench::BestTimes best;
  auto plain = [&] {
    auto t0 = Clock::now();
    int fd = ::open(path.c_str(), O_RDONLY);
    unsigned sum = 0;
    for (off_t offset = 0; offset < static_cast<off_t>(kHourBytes); offset += 1000000) {
      ssize_t n = ::pread(fd, piece.data(), piece.size(), offset);
      for (ssize_t k = 0; k < n; k += 1000) sum += piece[static_cast<size_t>(k)];
    }
    ::close(fd);
    benchmark::DoNotOptimize(sum);
    best.Baseline(Seconds(t0));
  };
  auto ours = [&] {
    auto t0 = Clock::now();
    Korvantis::KorFileIO io;
    int id = -1;
    int count = 0;
    if (io.OpenKorInputFile(path.wstring().c_str(), id) != 0 ||
        io.GetNumRecordsInFile(id, count) != 0) {
      return state.SkipWithError("open failed");
    }
    unsigned sum = 0;
    for (int r = 0; r < count; ++r) {
      void* data = nullptr;
      int numRecords = 0;
      if (io.GetDataFromIndex(id, r, data, numRecords) != 0) {
        return state.SkipWithError("read failed");
      }
      sum += *static_cast<const unsigned char*>(static_cast<const PersystDatRec*>(data)->Data);
    }
    io.CloseKorInputFile(id);
    benchmark::DoNotOptimize(sum);
    best.Ours(Seconds(t0));
  };
  int pass = 0;
  for (auto _ : state) KorBench::InTurn(pass++, plain, ours);
  std::error_code ec;
  std::filesystem::remove(path, ec);
  const double mb = static_cast<double>(kHourBytes) / 1e6;
  state.counters["MBps"] = mb / best.ours;
  state.counters["pread_MBps"] = mb / best.baseline;
  state.counters["x_pread"] = best.Ratio();
}
BENCHMARK(BM_ReadDatHour)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(KorBench::Passes(8))
    ->UseRealTime();

}  // namespace

KOR_BENCHMARK_MAIN();
