// FileReader on the paths a file plot takes: a sweep over every record by index, timestamp
// searches, the trigger walk (two searches per trigger, then the records of its window), the
// first access of a file and the memory of many open readers.
//
// The files are made with the record-file fixture builders in a temporary directory, which is
// removed at the end: a single-electrode file of 10 000 000 records (10 000 sectors, 1.04
// GiB) and a CSC file of 1 GiB, both read from the page cache (in the suite's brief run, 200
// sectors and 20 MiB). Baselines measured in the same
// run, before the benchmarks:
//   plain read   read(2) of the same file in 1 MiB chunks, one pass;
//   numpy        /usr/bin/python3 with numpy: numpy.fromfile of the same file with a structured
//                dtype, taking the timestamp column, and numpy.searchsorted of random times on
//                the array of all timestamps (vectorised);
// and every figure carries its ratio to them as a counter (x_read, x_numpy: above 1 is faster
// than the baseline). The numpy figures are skipped, with a note, when python3 or numpy is
// missing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "readers/FileReader.h"
#include "support/RecordFixtures.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
using Korvantis::FileReader;

constexpr uint64_t kRecordsPerSector = 1000;
const uint64_t kSpikeRecords = KorBench::Sized<uint64_t>(10'000'000, 200'000);
const uint64_t kSectors = kSpikeRecords / kRecordsPerSector;
const uint64_t kCscRecords =
    ((KorBench::Sized<uint64_t>(1024, 20) << 20) - 16384) / sizeof(KorDataTypes::CRRec);
const int kSmallFiles = KorBench::Sized(1000, 100);
constexpr int kSmallFileRecords = 100;
const std::size_t kTriggers = KorBench::Sized<std::size_t>(100000, 10000);

struct Setup {
  std::unique_ptr<KorTest::TempDir> dir;
  std::filesystem::path spike, csc;
  std::vector<std::filesystem::path> small;
  uint64_t spikeFirst = 0, spikeLast = 0;
  double readBytesPerSecond[2] = {0, 0};  // spike, csc
  std::map<std::string, double> numpy;    // rates; empty when unavailable
};
Setup g;

// Spike times: gaps of 500..1000 us, so that the with-search ranges (968 us) overlap.
uint64_t SpikeGap(uint64_t i) { return 500 + (i * 2654435761u >> 7) % 501; }

void MakeFiles() {
  g.dir = std::make_unique<KorTest::TempDir>();
  const std::string spikeHeader =
      KorTest::HeaderBuilder().Key("-SamplingFrequency", "32000").Key("-AlignmentPt", "8").Bytes();
  g.spike = g.dir->file("bench.qse");
  {
    KorTest::RecordFileStream out(g.spike, spikeHeader);
    uint64_t ts = 1'000'000;
    g.spikeFirst = ts;
    for (uint64_t i = 0; i < kSpikeRecords; ++i) {
      out.Append(KorTest::SERecord(ts, static_cast<uint32_t>(i % 32)));
      g.spikeLast = ts;
      ts += SpikeGap(i);
    }
    out.Close();
  }
  g.csc = g.dir->file("bench.qcs");
  {
    KorTest::RecordFileStream out(
        g.csc, KorTest::HeaderBuilder().Key("-SamplingFrequency", "32000").Bytes());
    for (uint64_t i = 0; i < kCscRecords; ++i) out.Append(KorTest::CRRecord(i * 16000));
    out.Close();
  }
  for (int f = 0; f < kSmallFiles; ++f) {
    KorTest::RecordFileBuilder file(KorTest::HeaderBuilder().Key("-SamplingFrequency", "32000"));
    for (int i = 0; i < kSmallFileRecords; ++i)
      file.Add(KorTest::SERecord(1000 + 1000 * static_cast<uint64_t>(i)));
    std::string name = std::to_string(f);
    name.append(".qse");
    g.small.push_back(file.Write(g.dir->file(name)));
  }
}

// One plain pass of read(2) over the file; returns the bytes read.
uint64_t PlainRead(const std::filesystem::path& path, std::vector<char>& buffer) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  uint64_t total = 0;
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n <= 0) break;
    total += static_cast<uint64_t>(n);
    benchmark::DoNotOptimize(buffer[0]);
  }
  ::close(fd);
  return total;
}

double BestReadRate(const std::filesystem::path& path) {
  std::vector<char> buffer(1 << 20);
  PlainRead(path, buffer);  // into the page cache
  double best = 0;
  for (int k = 0; k < 3; ++k) {
    auto t0 = Clock::now();
    uint64_t bytes = PlainRead(path, buffer);
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    best = std::max(best, static_cast<double>(bytes) / s);
  }
  return best;
}

// Runs numpy on the same files; each line it prints is "name rate".
void MeasureNumpy() {
  const std::string script = R"PY(
import sys, time
import numpy as np
spike, csc, first, last = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
def best(f, n=3):
    r = 0.0
    for _ in range(n):
        t = time.perf_counter(); count = f(); r = max(r, count / (time.perf_counter() - t))
    return r
se_dt = np.dtype([('TimeStamp', '<u8'), ('Carried8', '<u4'), ('CellNumber', '<u4'), ('Rest', 'V96')])
cr_dt = np.dtype([('TimeStamp', '<u8'), ('Carried8', '<u4'), ('SamplingFrequency', '<u4'),
                  ('NumValidSamples', '<u4'), ('Samples', '<i2', (512,))])
def sweep(path, dt):
    def run():
        ts = np.fromfile(path, dtype=dt, offset=16384)['TimeStamp']
        return len(ts) if int(ts[-1]) >= 0 else 0
    return run
print("fromfile_spike", best(sweep(spike, se_dt)))
print("fromfile_csc", best(sweep(csc, cr_dt)))
ts = np.ascontiguousarray(np.fromfile(spike, dtype=se_dt, offset=16384)['TimeStamp'])
q = np.random.default_rng(7).integers(first, last, 1000000, dtype=np.uint64)
print("searchsorted", best(lambda: len(np.searchsorted(ts, q, side='right'))))
qs = np.sort(q[:100000])
def bounds():
    np.searchsorted(ts, qs - 50001, side='right'); np.searchsorted(ts, qs + 50001, side='left')
    return len(qs)
print("searchsorted_two_bounds_sorted", best(bounds))
)PY";
  std::filesystem::path scriptPath = g.dir->file("numpy_baseline.py");
  {
    std::FILE* f = std::fopen(scriptPath.c_str(), "w");
    if (f == nullptr) return;
    std::fputs(script.c_str(), f);
    std::fclose(f);
  }
  // OPENBLAS_CORETYPE / OPENBLAS_L2_SIZE slow a current numpy down; unset for this command only.
  std::string command = "env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE /usr/bin/python3 '" +
                        scriptPath.string() + "' '" + g.spike.string() + "' '" + g.csc.string() +
                        "' " + std::to_string(g.spikeFirst) + " " + std::to_string(g.spikeLast) +
                        " 2>&1";
  std::FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return;
  char line[512];
  while (std::fgets(line, sizeof line, p) != nullptr) {
    char name[128];
    double value = 0;
    if (std::sscanf(line, "%127s %lf", name, &value) == 2 && value > 0) {
      g.numpy[name] = value;
    } else {
      std::fprintf(stderr, "numpy baseline: %s", line);
    }
  }
  ::pclose(p);
}

// Ratio counter: `count` items in `seconds`, against a baseline of `baselineRate` items/s
// (our rate over the baseline's, a plain number).
double RatioTo(double count, double seconds, double baselineRate) {
  return baselineRate > 0 && seconds > 0 ? count / seconds / baselineRate : 0;
}

std::unique_ptr<FileReader> OpenReader(const std::filesystem::path& path, benchmark::State& state) {
  auto reader = std::make_unique<FileReader>();
  int count = 0;
  if (reader->OpenKorFile(path.wstring()) != 0 || reader->GetNumRecordsInFile(count) != 0) {
    state.SkipWithError("cannot open the benchmark file");
    return nullptr;
  }
  return reader;
}

const std::filesystem::path& FileOf(int which) { return which == 0 ? g.spike : g.csc; }
uint64_t RecordsOf(int which) { return which == 0 ? kSpikeRecords : kCscRecords; }
int RecordSizeOf(int which) { return which == 0 ? 112 : 1044; }
const char* NumpyKeyOf(int which) { return which == 0 ? "fromfile_spike" : "fromfile_csc"; }

// ---- sequential sweeps -------------------------------------------------------------------

void BM_PlainRead(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  std::vector<char> buffer(1 << 20);
  uint64_t bytes = 0;
  for (auto _ : state) bytes += PlainRead(FileOf(which), buffer);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["records_per_s"] = benchmark::Counter(
      static_cast<double>(bytes) / RecordSizeOf(which), benchmark::Counter::kIsRate);
}

// Every record by index, one call each, reading its timestamp.
void BM_SweepByIndex(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  auto reader = OpenReader(FileOf(which), state);
  if (!reader) return;
  const int n = static_cast<int>(RecordsOf(which));
  uint64_t records = 0;
  const auto started = Clock::now();
  for (auto _ : state) {
    uint64_t sum = 0;
    for (int i = 0; i < n; ++i) {
      void* data = nullptr;
      int count = 0, bytes = 0;
      if (reader->GetDataFromIndex(i, data, count, bytes) != 0) {
        state.SkipWithError("read failed");
        return;
      }
      uint64_t ts;
      std::memcpy(&ts, data, 8);
      sum += ts;
    }
    benchmark::DoNotOptimize(sum);
    records += static_cast<uint64_t>(n);
  }
  const double seconds = KorBench::SecondsSince(started);
  const double count = static_cast<double>(records);
  state.SetItemsProcessed(static_cast<int64_t>(records));
  state.SetBytesProcessed(static_cast<int64_t>(records) * RecordSizeOf(which));
  state.counters["x_read"] =
      RatioTo(count * RecordSizeOf(which), seconds, g.readBytesPerSecond[which]);
  if (g.numpy.count(NumpyKeyOf(which)))
    state.counters["x_numpy"] = RatioTo(count, seconds, g.numpy[NumpyKeyOf(which)]);
}

// Every record, one call per run of records (numRecords: the rest of the sector).
void BM_SweepBySectorRun(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  auto reader = OpenReader(FileOf(which), state);
  if (!reader) return;
  const int n = static_cast<int>(RecordsOf(which));
  const std::size_t stride = static_cast<std::size_t>(RecordSizeOf(which));
  uint64_t records = 0;
  const auto started = Clock::now();
  for (auto _ : state) {
    uint64_t sum = 0;
    for (int i = 0; i < n;) {
      void* data = nullptr;
      int count = 0, bytes = 0;
      if (reader->GetDataFromIndex(i, data, count, bytes) != 0 || count <= 0) {
        state.SkipWithError("read failed");
        return;
      }
      const auto* p = static_cast<const unsigned char*>(data);
      for (int k = 0; k < count; ++k) {
        uint64_t ts;
        std::memcpy(&ts, p + stride * static_cast<std::size_t>(k), 8);
        sum += ts;
      }
      i += count;
    }
    benchmark::DoNotOptimize(sum);
    records += static_cast<uint64_t>(n);
  }
  const double seconds = KorBench::SecondsSince(started);
  const double count = static_cast<double>(records);
  state.SetItemsProcessed(static_cast<int64_t>(records));
  state.SetBytesProcessed(static_cast<int64_t>(records) * RecordSizeOf(which));
  state.counters["x_read"] =
      RatioTo(count * RecordSizeOf(which), seconds, g.readBytesPerSecond[which]);
  if (g.numpy.count(NumpyKeyOf(which)))
    state.counters["x_numpy"] = RatioTo(count, seconds, g.numpy[NumpyKeyOf(which)]);
}

// ---- timestamp searches over all sectors ----------------------------------------------------

enum SearchOp { kAfter, kBefore, kWith };

int Search(FileReader& reader, int op, uint64_t t, int& index) {
  int bytes = 0;
  switch (op) {
    case kAfter: return reader.GetRecIndexAfterTS(t, index, bytes);
    case kBefore: return reader.GetRecIndexBeforeTS(t, index, bytes);
    default: return reader.GetRecIndexWithTS(t, index, bytes);
  }
}

// Random times over the whole file: nearly every search loads its sector from the file
// (the cache holds 9 of the 10 000; of the brief run's 200, most loads too).
void BM_SearchRandom(benchmark::State& state) {
  const int op = static_cast<int>(state.range(0));
  auto reader = OpenReader(g.spike, state);
  if (!reader) return;
  std::mt19937_64 random(11);
  std::uniform_int_distribution<uint64_t> time(g.spikeFirst, g.spikeLast);
  uint64_t searches = 0, failures = 0;
  const auto started = Clock::now();
  for (auto _ : state) {
    int index = 0;
    if (Search(*reader, op, time(random), index) != 0) ++failures;
    benchmark::DoNotOptimize(index);
    ++searches;
  }
  const double seconds = KorBench::SecondsSince(started);
  state.SetItemsProcessed(static_cast<int64_t>(searches));
  state.counters["failed"] = static_cast<double>(failures);
  if (g.numpy.count("searchsorted"))
    state.counters["x_numpy"] =
        RatioTo(static_cast<double>(searches), seconds, g.numpy["searchsorted"]);
}

// Random times within 9 neighbouring sectors in the middle of the file, all in the cache: the
// cost of the search alone (bisection over the sector bounds, then over the records).
void BM_SearchResident(benchmark::State& state) {
  const int op = static_cast<int>(state.range(0));
  auto reader = OpenReader(g.spike, state);
  if (!reader) return;
  // The times of sectors middle .. middle + 8.
  const int first = static_cast<int>(kSectors / 2 * kRecordsPerSector);
  const int end = first + static_cast<int>(9 * kRecordsPerSector);
  void* data = nullptr;
  int count = 0, bytes = 0, index = 0;
  if (reader->GetDataFromIndex(first, data, count, bytes) != 0) {
    state.SkipWithError("read failed");
    return;
  }
  uint64_t lo;
  std::memcpy(&lo, data, 8);
  if (reader->GetDataFromIndex(end - 1, data, count, bytes) != 0) {
    state.SkipWithError("read failed");
    return;
  }
  uint64_t hi;
  std::memcpy(&hi, data, 8);
  for (int i = first; i < end; i += static_cast<int>(kRecordsPerSector))
    reader->GetDataFromIndex(i, data, count, bytes);
  std::mt19937_64 random(12);
  std::uniform_int_distribution<uint64_t> time(lo + 1000, hi - 1000);
  uint64_t searches = 0;
  const auto started = Clock::now();
  for (auto _ : state) {
    Search(*reader, op, time(random), index);
    benchmark::DoNotOptimize(index);
    ++searches;
  }
  const double seconds = KorBench::SecondsSince(started);
  state.SetItemsProcessed(static_cast<int64_t>(searches));
  if (g.numpy.count("searchsorted"))
    state.counters["x_numpy"] =
        RatioTo(static_cast<double>(searches), seconds, g.numpy["searchsorted"]);
}

// The file plot's walk: 100 000 sorted trigger times (10 000 in the brief run); for each, the first
// record after T - 50 ms - 1 and the last before T + 50 ms + 1, then (argument 1) every record of
// that window by index. x_numpy_bounds compares with numpy finding the same two bounds for all
// triggers at once.
void BM_TriggerWalk(benchmark::State& state) {
  const bool readWindow = state.range(0) != 0;
  auto reader = OpenReader(g.spike, state);
  if (!reader) return;
  std::mt19937_64 random(13);
  std::uniform_int_distribution<uint64_t> time(g.spikeFirst + 100000, g.spikeLast - 100000);
  std::vector<uint64_t> triggers(kTriggers);
  for (uint64_t& t : triggers) t = time(random);
  std::sort(triggers.begin(), triggers.end());
  const uint64_t window = 50000;
  uint64_t walked = 0, records = 0;
  const auto started = Clock::now();
  for (auto _ : state) {
    uint64_t sum = 0;
    for (uint64_t t : triggers) {
      int first = 0, last = 0, bytes = 0;
      if (reader->GetRecIndexAfterTS(t - window - 1, first, bytes) != 0) continue;
      reader->GetRecIndexBeforeTS(t + window + 1, last, bytes);
      if (!readWindow) {
        sum += static_cast<uint64_t>(last - first + 1);
        continue;
      }
      for (int i = first; i <= last; ++i) {
        void* data = nullptr;
        int count = 0;
        if (reader->GetDataFromIndex(i, data, count, bytes) != 0) break;
        sum += static_cast<const KorDataTypes::SERec*>(data)->CellNumber;
        ++records;
      }
    }
    benchmark::DoNotOptimize(sum);
    walked += triggers.size();
  }
  const double seconds = KorBench::SecondsSince(started);
  state.SetItemsProcessed(static_cast<int64_t>(walked));
  state.counters["records_per_trigger"] =
      static_cast<double>(records) / static_cast<double>(walked);
  if (g.numpy.count("searchsorted_two_bounds_sorted")) {
    state.counters["x_numpy_bounds"] =
        RatioTo(static_cast<double>(walked), seconds, g.numpy["searchsorted_two_bounds_sorted"]);
  }
}

// ---- first access and memory ---------------------------------------------------------------

// Opening and the first record count: the examination and the cache, no sector walk.
// x_read compares it with one plain read of the whole file.
void BM_FirstAccess(benchmark::State& state) {
  uint64_t opened = 0;
  const auto started = Clock::now();
  for (auto _ : state) {
    auto reader = OpenReader(g.spike, state);
    if (!reader) return;
    ++opened;
  }
  const double seconds = KorBench::SecondsSince(started);
  const double fileBytes = static_cast<double>(std::filesystem::file_size(g.spike));
  state.counters["x_read"] =
      RatioTo(static_cast<double>(opened) * fileBytes, seconds, g.readBytesPerSecond[0]);
}

// Opening and the first timestamp search, which reads the bounds of all sectors (one small
// read each) and then one sector.
void BM_FirstSearch(benchmark::State& state) {
  uint64_t opened = 0;
  const auto started = Clock::now();
  for (auto _ : state) {
    auto reader = OpenReader(g.spike, state);
    if (!reader) return;
    int index = 0, bytes = 0;
    if (reader->GetRecIndexAfterTS((g.spikeFirst + g.spikeLast) / 2, index, bytes) != 0) {
      state.SkipWithError("search failed");
      return;
    }
    ++opened;
  }
  const double seconds = KorBench::SecondsSince(started);
  state.counters["sectors_per_s"] = static_cast<double>(opened * kSectors) / seconds;
  const double fileBytes = static_cast<double>(std::filesystem::file_size(g.spike));
  state.counters["x_read"] =
      RatioTo(static_cast<double>(opened) * fileBytes, seconds, g.readBytesPerSecond[0]);
}

long ResidentKiB() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  long size = 0, resident = 0;
  if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
  std::fclose(f);
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// 1000 readers of 100-record files, opened and then each read once (which allocates its
// cache): resident memory per reader against the cache bytes the reader accounts for.
void BM_ResidentMemory(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::unique_ptr<FileReader>> readers;
    readers.reserve(kSmallFiles);
    long before = ResidentKiB();
    double accounted = 0;
    for (const auto& path : g.small) {
      auto reader = std::make_unique<FileReader>();
      if (reader->OpenKorFile(path.wstring()) != 0) {
        state.SkipWithError("open failed");
        return;
      }
      accounted += reader->GetMaxNumBytesToUse();
      readers.push_back(std::move(reader));
    }
    long opened = ResidentKiB();
    for (auto& reader : readers) {
      void* data = nullptr;
      int count = 0, bytes = 0;
      reader->GetDataFromIndex(0, data, count, bytes);
    }
    long used = ResidentKiB();
    state.counters["open_KiB_per_reader"] = static_cast<double>(opened - before) / kSmallFiles;
    state.counters["read_KiB_per_reader"] = static_cast<double>(used - before) / kSmallFiles;
    state.counters["accounted_KiB_per_reader"] = accounted / 1024 / kSmallFiles;
    // The cache bytes accounted for over the memory taken: above 1, a reader takes less
    // than it is charged.
    state.counters["x_accounted"] = accounted / (static_cast<double>(used - before) * 1024);
  }
}

}  // namespace

BENCHMARK(BM_PlainRead)
    ->ArgName("csc")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(KorBench::Passes(3))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SweepByIndex)
    ->ArgName("csc")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(KorBench::Passes(3))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SweepBySectorRun)
    ->ArgName("csc")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(KorBench::Passes(3))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchRandom)
    ->ArgName("after0_before1_with2")
    ->DenseRange(0, 2)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchResident)
    ->ArgName("after0_before1_with2")
    ->DenseRange(0, 2)
    ->UseRealTime()
    ->Unit(benchmark::kNanosecond);
BENCHMARK(BM_TriggerWalk)
    ->ArgName("read_window")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(KorBench::Passes(2))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstAccess)
    ->Iterations(KorBench::Passes(10))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstSearch)
    ->Iterations(KorBench::Passes(10))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResidentMemory)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // 1000 small files stay open at once, besides the big ones.
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 4096) {
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  auto t0 = Clock::now();
  MakeFiles();
  g.readBytesPerSecond[0] = BestReadRate(g.spike);
  g.readBytesPerSecond[1] = BestReadRate(g.csc);
  MeasureNumpy();
  std::fprintf(stderr, "setup %.1f s; plain read %.2f / %.2f GB/s (spike / csc)\n",
               std::chrono::duration<double>(Clock::now() - t0).count(),
               g.readBytesPerSecond[0] / 1e9, g.readBytesPerSecond[1] / 1e9);
  if (g.numpy.empty()) {
    std::fprintf(stderr,
                 "numpy baseline unavailable (python3 with numpy not found): no x_numpy figures\n");
  }
  for (const auto& [name, rate] : g.numpy)
    std::fprintf(stderr, "numpy %s: %.3g per s\n", name.c_str(), rate);
  const int result = KorBench::RunSelected();
  g.dir.reset();  // removes the files
  return result;
}
