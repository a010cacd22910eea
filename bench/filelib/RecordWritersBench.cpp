// Writing record files: 10^6 single-electrode records through FileWriter::WriteData and 10^5
// raw records of 64 channels through FileWriterQRD::WriteRecords, in batches of 1, 100 and
// 1000 records a call. Each run also writes the same file bytes with a plain loop of
// ::write calls of 1 MiB into a file of its own, interleaved with the writer's passes, and
// reports
//   MBps           the writer's throughput (file bytes, header included);
//   baseline_MBps  the plain write loop's;
//   ratio          MBps / baseline_MBps (goal: at least 0.7).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "records/FileTypes.h"
#include "records/KorDataTypes.h"
#include "records/RawRecord.h"
#include "writers/FileWriter.h"
#include "writers/FileWriterQRD.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace KorDataTypes;

class BenchDir {
 public:
  BenchDir() {
    path_ = std::filesystem::temp_directory_path() /
            ("kor-writers-bench-" + std::to_string(static_cast<long>(::getpid())));
    std::filesystem::create_directories(path_);
  }
  ~BenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::filesystem::path file(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Writes `bytes` bytes of `image` (repeated as needed) with ::write calls of 1 MiB; the
// seconds taken, close included.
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

void Report(benchmark::State& state, uint64_t fileBytes, int64_t passes, double measured,
            double baseline) {
  const double mb = static_cast<double>(fileBytes) * static_cast<double>(passes) / 1e6;
  state.counters["MBps"] = mb / measured;
  state.counters["baseline_MBps"] = mb / baseline;
  state.counters["ratio"] = baseline / measured;
}

void BM_WriteSERecords(benchmark::State& state) {
  const int total = 1000000;
  const int batch = static_cast<int>(state.range(0));
  BenchDir dir;
  std::vector<SERec> records(static_cast<size_t>(batch));
  for (int i = 0; i < batch; ++i) {
    records[i].TimeStamp = 1000 + 31 * static_cast<uint64_t>(i);
    records[i].CellNumber = static_cast<uint32_t>(i % 7);
  }
  const uint64_t fileBytes = Korvantis::kHeaderSize + uint64_t{total} * sizeof(SERec);
  std::vector<char> chunk(1 << 20, '\x5a');
  double measured = 0, baseline = 0;
  int64_t passes = 0;
  for (auto _ : state) {
    baseline += PlainWriteLoop(dir.file("plain.qse"), chunk, fileBytes);
    auto t0 = Clock::now();
    Korvantis::FileWriter writer;
    if (writer.OpenKorFile(dir.file("w.qse").wstring(), SingleElectrode, std::ios::trunc) != 0)
      state.SkipWithError("open failed");
    for (int written = 0; written < total; written += batch) {
      if (writer.WriteData(records.data(), batch * static_cast<int>(sizeof(SERec))) != 0) {
        state.SkipWithError("write failed");
        break;
      }
    }
    if (writer.CloseKorFile() != 0) state.SkipWithError("close failed");
    measured += std::chrono::duration<double>(Clock::now() - t0).count();
    std::filesystem::remove(dir.file("w.qse"));
    ++passes;
  }
  Report(state, fileBytes, passes, measured, baseline);
}
BENCHMARK(BM_WriteSERecords)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)
    ->Iterations(5)->UseRealTime();

void BM_WriteRawRecords(benchmark::State& state) {
  const int total = 100000;
  const int channels = 64;
  const int batch = static_cast<int>(state.range(0));
  BenchDir dir;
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
  std::vector<char> chunk(1 << 20, '\x5a');
  double measured = 0, baseline = 0;
  int64_t passes = 0;
  for (auto _ : state) {
    baseline += PlainWriteLoop(dir.file("plain.qrd"), chunk, fileBytes);
    auto t0 = Clock::now();
    Korvantis::FileWriterQRD writer;
    if (writer.OpenKorFile(dir.file("w.qrd").wstring(), Raw, std::ios::trunc) != 0)
      state.SkipWithError("open failed");
    for (int written = 0; written < total; written += batch) {
      if (writer.WriteRecords(records.data(), batch * static_cast<int>(sizeof(QRDRec))) != 0) {
        state.SkipWithError("write failed");
        break;
      }
    }
    if (writer.CloseKorFile() != 0) state.SkipWithError("close failed");
    measured += std::chrono::duration<double>(Clock::now() - t0).count();
    std::filesystem::remove(dir.file("w.qrd"));
    ++passes;
  }
  Report(state, fileBytes, passes, measured, baseline);
}
BENCHMARK(BM_WriteRawRecords)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)
    ->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
