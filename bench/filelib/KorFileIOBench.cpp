// The interface's cost over the record-file reader it routes to.
//
// Figures to read as ratios within one run:
//   BM_InterfaceReadOverReader: one GetDataFromIndex over a cached sector through KorFileIO
//     against the same call on the reader itself, in blocks of 200,000 reads taken in turn
//     (40 of each, the order swapped every pass), the shortest of each: x_reader = the
//     reader's time over the interface's (goal: at least 0.87, that is an overhead of at
//     most 1.15); BM_InterfaceRead / BM_ReaderRead show the same apart;
//   BM_InterfaceReadOverBudget / BM_ReaderRead: the same while the bytes in use stay above
//     the budget (500 readers whose caches cannot shrink, budget lowered under them); a read
//     that caches nothing new must not start a reduction pass;
//   BM_InterfaceOpenClose1200 / BM_ReaderOpenClose1200: opening one small file under 1200
//     identifiers and closing them all, against 1200 readers opened and shut down directly.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "api/KorFileIO.h"
#include "bench/BenchSupport.h"
#include "readers/FileReader.h"

namespace {

using Korvantis::FileReader;
using Korvantis::KorFileIO;

/// The benchmark's files, removed at exit.
KorBench::ScratchDir& Files() {
  static KorBench::ScratchDir dir("korfileio-bench");
  return dir;
}

/// A ".qse" file of `records` spike records (1000 us apart) in the scratch folder.
std::wstring SpikeFile(const char* name, int records) {
  const std::filesystem::path path = Files().File(name);
  std::string bytes(16384, '\0');
  const std::string magic = "######## Korvantis Data File Header\r\n-SamplingFrequency 32000\r\n";
  std::memcpy(bytes.data(), magic.data(), magic.size());
  for (int i = 0; i < records; ++i) {
    KorDataTypes::SERec record{};
    record.TimeStamp = 1000 + 1000ull * i;
    record.CellNumber = static_cast<uint32_t>(i % 7);
    bytes.append(reinterpret_cast<const char*>(&record), sizeof(record));
  }
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path.wstring();
}

const std::wstring& ReadFile() {
  static const std::wstring path = SpikeFile("korfileio-bench-read.qse", 2500);
  return path;
}
/// 1000 records: one sector and one cache entry, which no reduction can take away.
const std::wstring& SmallFile() {
  static const std::wstring path = SpikeFile("korfileio-bench-small.qse", 1000);
  return path;
}

void BM_ReaderRead(benchmark::State& state) {
  FileReader reader;
  reader.OpenKorFile(ReadFile());
  void* data = nullptr;
  int numRecords = 0, bytesNewlyCached = 0;
  reader.GetDataFromIndex(0, data, numRecords, bytesNewlyCached);
  int index = 0;
  for (auto _ : state) {
    reader.GetDataFromIndex(index, data, numRecords, bytesNewlyCached);
    benchmark::DoNotOptimize(data);
    index = (index + 1) % 1000;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReaderRead);

void BM_InterfaceRead(benchmark::State& state) {
  KorFileIO io;
  int id = -1;
  if (io.OpenKorInputFile(ReadFile().c_str(), id) != 0) {
    state.SkipWithError("open failed");
    return;
  }
  void* data = nullptr;
  int numRecords = 0;
  io.GetDataFromIndex(id, 0, data, numRecords);
  int index = 0;
  for (auto _ : state) {
    io.GetDataFromIndex(id, index, data, numRecords);
    benchmark::DoNotOptimize(data);
    index = (index + 1) % 1000;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InterfaceRead);

void BM_InterfaceReadOverReader(benchmark::State& state) {
  FileReader reader;
  reader.OpenKorFile(ReadFile());
  KorFileIO io;
  int id = -1;
  if (io.OpenKorInputFile(ReadFile().c_str(), id) != 0) {
    state.SkipWithError("open failed");
    return;
  }
  constexpr int kReads = 200000;
  void* data = nullptr;
  int numRecords = 0, bytesNewlyCached = 0;
  reader.GetDataFromIndex(0, data, numRecords, bytesNewlyCached);
  io.GetDataFromIndex(id, 0, data, numRecords);
  KorBench::BestTimes best;
  auto readerBlock = [&] {
    auto t0 = KorBench::Clock::now();
    for (int i = 0; i < kReads; ++i) {
      reader.GetDataFromIndex(i % 1000, data, numRecords, bytesNewlyCached);
      benchmark::DoNotOptimize(data);
    }
    best.Baseline(KorBench::SecondsSince(t0));
  };
  auto interfaceBlock = [&] {
    auto t0 = KorBench::Clock::now();
    for (int i = 0; i < kReads; ++i) {
      io.GetDataFromIndex(id, i % 1000, data, numRecords);
      benchmark::DoNotOptimize(data);
    }
    best.Ours(KorBench::SecondsSince(t0));
  };
  // Short blocks, many of them, the order swapped every pass: the shortest of each is one
  // that nothing else on the machine interrupted.
  int pass = 0;
  for (auto _ : state) KorBench::InTurn(pass++, readerBlock, interfaceBlock);
  state.counters["ns_reader"] = 1e9 * best.baseline / kReads;
  state.counters["ns_interface"] = 1e9 * best.ours / kReads;
  state.counters["x_reader"] = best.Ratio();
}
BENCHMARK(BM_InterfaceReadOverReader)
    ->Iterations(KorBench::Passes(40))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_InterfaceReadOverBudget(benchmark::State& state) {
  KorFileIO io;
  std::vector<int> ids;
  for (int i = 0; i < 500; ++i) {
    int id = -1;
    if (io.OpenKorInputFile(SmallFile().c_str(), id) != 0) {
      state.SkipWithError("open failed");
      return;
    }
    void* data = nullptr;
    int numRecords = 0;
    io.GetDataFromIndex(id, 0, data, numRecords);  // loads each reader's one sector
    ids.push_back(id);
  }
  io.SetMaxNumBytesToUse(KorFileIO::kMinMaxNumBytesToUse);  // frees nothing; stays over
  if (io.GetNumBytesInUse() <= io.GetMaxNumBytesToUse()) {
    state.SkipWithError("not over the budget");
    return;
  }
  void* data = nullptr;
  int numRecords = 0;
  int index = 0;
  for (auto _ : state) {
    io.GetDataFromIndex(ids[250], index, data, numRecords);
    benchmark::DoNotOptimize(data);
    index = (index + 1) % 1000;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InterfaceReadOverBudget);

void BM_ReaderOpenClose1200(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::unique_ptr<FileReader>> readers;
    readers.reserve(1200);
    for (int i = 0; i < 1200; ++i) {
      readers.push_back(std::make_unique<FileReader>());
      readers.back()->OpenKorFile(SmallFile());
      benchmark::DoNotOptimize(readers.back()->GetMaxNumBytesToUse());
    }
    for (auto& reader : readers) {
      int bytesFreed = 0;
      reader->ShutDown(bytesFreed);
    }
  }
  state.SetItemsProcessed(state.iterations() * 1200);
}
BENCHMARK(BM_ReaderOpenClose1200)->Unit(benchmark::kMillisecond);

void BM_InterfaceOpenClose1200(benchmark::State& state) {
  KorFileIO io;
  for (auto _ : state) {
    for (int i = 0; i < 1200; ++i) {
      int id = -1;
      if (io.OpenKorInputFile(SmallFile().c_str(), id) != 0) {
        state.SkipWithError("open failed");
        return;
      }
    }
    io.CloseAllInputFiles();
  }
  state.SetItemsProcessed(state.iterations() * 1200);
}
BENCHMARK(BM_InterfaceOpenClose1200)->Unit(benchmark::kMillisecond);

}  // namespace

KOR_BENCHMARK_MAIN();
