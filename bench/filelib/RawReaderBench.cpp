// Reading raw-data files with FileReaderQRD: 10^5 raw records of 64 channels (32.8 MB).
//   BM_ReadRawSectors   every sector loaded once by a fresh reader (read, check words of
//                       every record verified, records converted); baseline: the same bytes
//                       read with pread in the same 1000-record pieces into one buffer.
//                       Counters (shortest pass of each): MBps, pread_MBps,
//                       x_pread = MBps / pread_MBps.
//   BM_ReadRawSectorsWarm  the same with one long-lived reader whose cache is already
//                       allocated: every load evicts an older sector (31 entries, 100
//                       sectors), so this is the steady cost of reading and checking.
//   BM_SearchRawByTime  GetDataFromTimestamp (flag 0) for a random record's time on a fresh
//                       reader, so every search probes sector ranges and loads one sector;
//                       baseline: GetDataFromIndex of the same record on a fresh reader.
//                       Counters: probes_per_search, us_per_search, us_per_index_read,
//                       x_index_read = index-read time / search time.
// The file is written once into the page cache, so both sides read from memory.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "readers/FileReaderQRD.h"
#include "records/KorDataTypes.h"
#include "records/RawRecord.h"
#include "writers/FileWriterQRD.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace KorDataTypes;

constexpr int kChannels = 64;
constexpr int kRecords = 100000;

uint64_t TimeOf(int i) { return 1000000 + 250 * static_cast<uint64_t>(i); }

class RawFile {
 public:
  RawFile() {
    path_ = std::filesystem::temp_directory_path() /
            ("kor-raw-bench-" + std::to_string(static_cast<long>(::getpid())) + ".qrd");
    std::vector<int32_t> samples(static_cast<size_t>(kChannels) * 1000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int32_t>(i * 2654435761u);
    std::vector<QRDRec> batch(1000);
    Korvantis::FileWriterQRD writer;
    ok_ = writer.OpenKorFile(path_.wstring(), Raw, std::ios::trunc) == 0;
    for (int first = 0; ok_ && first < kRecords; first += 1000) {
      for (int j = 0; j < 1000; ++j) {
        batch[j].PacketSize = kChannels + 10;
        batch[j].TimeStamp = TimeOf(first + j);
        batch[j].Samples = samples.data() + static_cast<size_t>(j) * kChannels;
      }
      ok_ = writer.WriteRecords(batch.data(), 1000 * static_cast<int>(sizeof(QRDRec))) == 0;
    }
    ok_ = ok_ && writer.CloseKorFile() == 0;
  }
  ~RawFile() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  bool ok() const { return ok_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  bool ok_ = false;
};

const RawFile& TheFile() {
  static RawFile file;
  return file;
}

void BM_ReadRawSectors(benchmark::State& state) {
  const RawFile& file = TheFile();
  if (!file.ok()) {
    state.SkipWithError("writing the file failed");
    return;
  }
  const uint64_t recordBytes = Korvantis::RawRecordBytes(kChannels);
  const uint64_t dataBytes = recordBytes * kRecords;
  std::vector<char> buffer(static_cast<size_t>(recordBytes * 1000));
  KorBench::BestTimes best;
  for (auto _ : state) {
    auto t0 = Clock::now();
    int fd = ::open(file.path().c_str(), O_RDONLY);
    for (uint64_t offset = 16384; offset < 16384 + dataBytes; offset += buffer.size()) {
      ssize_t n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
      benchmark::DoNotOptimize(n);
    }
    ::close(fd);
    best.Baseline(KorBench::SecondsSince(t0));

    t0 = Clock::now();
    Korvantis::FileReaderQRD reader;
    if (reader.OpenKorFile(file.path().wstring()) != 0) state.SkipWithError("open failed");
    for (int i = 0; i < kRecords; i += 1000) {
      void* data = nullptr;
      int count = 0, cached = 0;
      if (reader.GetDataFromIndex(i, data, count, cached) != 0) {
        state.SkipWithError("read failed");
        break;
      }
      benchmark::DoNotOptimize(data);
    }
    best.Ours(KorBench::SecondsSince(t0));
  }
  const double mb = static_cast<double>(dataBytes) / 1e6;
  state.counters["MBps"] = mb / best.ours;
  state.counters["pread_MBps"] = mb / best.baseline;
  state.counters["x_pread"] = best.Ratio();
}
BENCHMARK(BM_ReadRawSectors)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(KorBench::Passes(10))
    ->UseRealTime();

void BM_ReadRawSectorsWarm(benchmark::State& state) {
  const RawFile& file = TheFile();
  if (!file.ok()) {
    state.SkipWithError("writing the file failed");
    return;
  }
  const uint64_t recordBytes = Korvantis::RawRecordBytes(kChannels);
  const uint64_t dataBytes = recordBytes * kRecords;
  std::vector<char> buffer(static_cast<size_t>(recordBytes * 1000));
  Korvantis::FileReaderQRD reader;
  if (reader.OpenKorFile(file.path().wstring()) != 0) state.SkipWithError("open failed");
  auto readAll = [&]() {
    for (int i = 0; i < kRecords; i += 1000) {
      void* data = nullptr;
      int count = 0, cached = 0;
      if (reader.GetDataFromIndex(i, data, count, cached) != 0) return false;
      benchmark::DoNotOptimize(data);
    }
    return true;
  };
  readAll();  // allocates the whole cache
  KorBench::BestTimes best;
  for (auto _ : state) {
    auto t0 = Clock::now();
    int fd = ::open(file.path().c_str(), O_RDONLY);
    for (uint64_t offset = 16384; offset < 16384 + dataBytes; offset += buffer.size()) {
      ssize_t n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
      benchmark::DoNotOptimize(n);
    }
    ::close(fd);
    best.Baseline(KorBench::SecondsSince(t0));
    t0 = Clock::now();
    if (!readAll()) state.SkipWithError("read failed");
    best.Ours(KorBench::SecondsSince(t0));
  }
  const double mb = static_cast<double>(dataBytes) / 1e6;
  state.counters["MBps"] = mb / best.ours;
  state.counters["pread_MBps"] = mb / best.baseline;
  state.counters["x_pread"] = best.Ratio();
}
BENCHMARK(BM_ReadRawSectorsWarm)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(KorBench::Passes(10))
    ->UseRealTime();

void BM_SearchRawByTime(benchmark::State& state) {
  const RawFile& file = TheFile();
  if (!file.ok()) {
    state.SkipWithError("writing the file failed");
    return;
  }
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pick(0, kRecords - 1);
  double searching = 0, indexing = 0;
  uint64_t probes = 0;
  int64_t searches = 0;
  for (auto _ : state) {
    const int target = pick(random);
    void* data = nullptr;
    int index = 0, count = 0, cached = 0;
    {
      auto t0 = Clock::now();
      Korvantis::FileReaderQRD reader;
      reader.OpenKorFile(file.path().wstring());
      if (reader.GetDataFromTimestamp(TimeOf(target), 0, data, index, count, cached) != 0 ||
          index != target) {
        state.SkipWithError("search failed");
      }
      probes += reader.GetSectorProbeCount();
      searching += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    {
      auto t0 = Clock::now();
      Korvantis::FileReaderQRD reader;
      reader.OpenKorFile(file.path().wstring());
      if (reader.GetDataFromIndex(target, data, count, cached) != 0)
        state.SkipWithError("read failed");
      indexing += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    ++searches;
  }
  state.counters["probes_per_search"] = static_cast<double>(probes) / static_cast<double>(searches);
  state.counters["us_per_search"] = 1e6 * searching / static_cast<double>(searches);
  state.counters["us_per_index_read"] = 1e6 * indexing / static_cast<double>(searches);
  state.counters["x_index_read"] = indexing / searching;
}
BENCHMARK(BM_SearchRawByTime)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(KorBench::Passes(200))
    ->UseRealTime();

}  // namespace

KOR_BENCHMARK_MAIN();
