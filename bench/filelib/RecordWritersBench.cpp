// Writing record files: 10^5 single-electrode records (11 MB) through FileWriter::WriteData
// and 4 * 10^4 raw records of 64 channels (13 MB) through FileWriterQRD::WriteRecords, in
// batches of 1, 100 and 1000 records a call (files of this size, not larger, so that the
// page cache's write-back does not decide the figures). Each run also writes the same file
// bytes with a plain loop of ::write calls of 1 MiB into a file of its own, in turn with the
// writer's passes (40 of each, the order swapped every pass, so that neither side always
// follows the other's file removal), and reports, from the shortest pass of each:
//   MBps        the writer's throughput (file bytes, header included);
//   write_MBps  the plain write loop's;
//   x_write     MBps / write_MBps (goal for the raw writer: at least 0.7).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "records/FileTypes.h"
#include "records/KorDataTypes.h"
#include "records/RawRecord.h"
#include "writers/FileWriter.h"
#include "writers/FileWriterQRD.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace KorDataTypes;

// Writes `bytes` bytes of `chunk` (repeated as needed) with ::write calls of its size; the
// seconds taken, open and close included. The file is removed afterwards.
double PlainWriteLoop(const std::filesystem::path& path, const std::vector<char>& chunk,
                      uint64_t bytes) {
  auto t0 = Clock::now();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  uint64_t left = bytes;
  while (left > 0) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
    ssize_t w = ::write(fd, chunk.data(), n);
    if (w <= 0) break;
    left -= static_cast<uint64_t>(w);
  }
  ::close(fd);
  double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  std::filesystem::remove(path);
  return seconds;
}

// Passes of each side a run; each benchmark iteration is one pass of both.
constexpr int kPasses = 40;

// Times `write`, which writes a whole file of `fileBytes` bytes at the path it is given,
// against the plain loop writing as many bytes, a pass of each an iteration (the plain loop
// first on even passes), and reports the figures from the shortest pass of each.
template <class Write>
void CompareWithPlainLoop(benchmark::State& state, const std::string& extension, uint64_t fileBytes,
                          Write&& write) {
  KorBench::ScratchDir dir("kor-writers-bench");
  const std::filesystem::path ours = dir.File("w" + extension);
  const std::filesystem::path plain = dir.File("plain" + extension);
  std::vector<char> chunk(1 << 20, '\x5a');
  KorBench::BestTimes best;
  auto writerPass = [&] {
    auto t0 = Clock::now();
    write(ours.wstring());
    best.Ours(KorBench::SecondsSince(t0));
    std::filesystem::remove(ours);
  };
  auto plainPass = [&] { best.Baseline(PlainWriteLoop(plain, chunk, fileBytes)); };
  int pass = 0;
  for (auto _ : state) KorBench::InTurn(pass++, plainPass, writerPass);
  const double mb = static_cast<double>(fileBytes) / 1e6;
  state.counters["MBps"] = mb / best.ours;
  state.counters["write_MBps"] = mb / best.baseline;
  state.counters["x_write"] = best.Ratio();
}

void BM_WriteSERecords(benchmark::State& state) {
  const int total = 100000;
  const int batch = static_cast<int>(state.range(0));
  std::vector<SERec> records(static_cast<size_t>(batch));
  for (int i = 0; i < batch; ++i) {
    records[i].TimeStamp = 1000 + 31 * static_cast<uint64_t>(i);
    records[i].CellNumber = static_cast<uint32_t>(i % 7);
  }
  const uint64_t fileBytes = Korvantis::kHeaderSize + uint64_t{total} * sizeof(SERec);
  CompareWithPlainLoop(state, ".qse", fileBytes, [&](const std::wstring& path) {
    Korvantis::FileWriter writer;
    if (writer.OpenKorFile(path, SingleElectrode, std::ios::trunc) != 0)
      state.SkipWithError("open failed");
    for (int written = 0; written < total; written += batch) {
      if (writer.WriteData(records.data(), batch * static_cast<int>(sizeof(SERec))) != 0) {
        state.SkipWithError("write failed");
        break;
      }
    }
    if (writer.CloseKorFile() != 0) state.SkipWithError("close failed");
  });
}
BENCHMARK(BM_WriteSERecords)
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(KorBench::Passes(kPasses))
    ->UseRealTime();

void BM_WriteRawRecords(benchmark::State& state) {
  const int total = 40000;
  const int channels = 64;
  const int batch = static_cast<int>(state.range(0));
  std::vector<int32_t> samples(static_cast<size_t>(batch) * channels);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int32_t>(i * 2654435761u);
  std::vector<QRDRec> records(static_cast<size_t>(batch));
  for (int i = 0; i < batch; ++i) {
    records[i].PacketSize = channels + 10;
    records[i].TimeStamp = 1000 + 31 * static_cast<uint64_t>(i);
    records[i].Samples = samples.data() + static_cast<size_t>(i) * channels;
  }
  const uint64_t fileBytes =
      Korvantis::kHeaderSize + uint64_t{total} * Korvantis::RawRecordBytes(channels);
  CompareWithPlainLoop(state, ".qrd", fileBytes, [&](const std::wstring& path) {
    Korvantis::FileWriterQRD writer;
    if (writer.OpenKorFile(path, Raw, std::ios::trunc) != 0) state.SkipWithError("open failed");
    for (int written = 0; written < total; written += batch) {
      if (writer.WriteRecords(records.data(), batch * static_cast<int>(sizeof(QRDRec))) != 0) {
        state.SkipWithError("write failed");
        break;
      }
    }
    if (writer.CloseKorFile() != 0) state.SkipWithError("close failed");
  });
}
BENCHMARK(BM_WriteRawRecords)
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(KorBench::Passes(kPasses))
    ->UseRealTime();

}  // namespace

KOR_BENCHMARK_MAIN();
