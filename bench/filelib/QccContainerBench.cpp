// QCC containers: writing 10^5 blocks of 32 KiB through FileWriterQCC and reading them back
// in order through FileReaderQCC, each against a plain loop over the same bytes measured in
// the same run, interleaved with it:
//   BM_QccWrite  MBps, write_loop_MBps (::write of the same number of bytes in 1 MiB pieces),
//                x_write_loop = MBps / write_loop_MBps (goal: at least 0.7);
//   BM_QccRead   MBps (GetDataFromIndex for every block, its checksum verified),
//                pread_loop_MBps (::pread of the same bytes in 1 MiB pieces, nothing else),
//                x_pread_loop; read_MBps and x_pread_loop_read: the same reads with only
//                each payload's first and last byte looked at, the read path alone (goal:
//                at least 0.8).
// The files (3.3 GB each; 66 MB in the suite's brief run) live in the temporary folder and
// are removed after each pass; the read passes find the file in the page cache, as the pread
// loop does. Each figure is that of the fastest of the passes (other work on the machine only
// slows a pass down). BM_QccFirstAccess times the walk of the first access over 2 x 10^5
// short blocks (2 x 10^4 in the brief run) with every block in the table and with no table:
// x_no_table = time without / time with.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "readers/FileReaderQCC.h"
#include "records/KorDataTypes.h"
#include "records/QccFormat.h"
#include "support/TempDir.h"
#include "writers/FileWriterQCC.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace KorDataTypes;

const int kBlocks = KorBench::Sized(100000, 2000);
constexpr uint32_t kPayloadBytes = 32768;
constexpr uint32_t kSamples = kPayloadBytes / 4;  // 8192 samples: 256 ms at 32 kHz
constexpr int kBatch = 100;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

Korvantis::QCCHeaderRec BenchHeader(int capacity, uint16_t durationMs) {
  Korvantis::QCCHeaderRec h;
  h.SamplingFrequency = 32000.0;
  h.MaxBlockDurationMs = durationMs;
  h.BlockCapacity = capacity;
  return h;
}

// Blocks of the maximal duration (256 ms), all sharing one payload buffer.
std::vector<QCCRec> Blocks(int count, std::vector<uint8_t>& payload, uint64_t spacing,
                           uint64_t span, uint32_t samples) {
  std::vector<QCCRec> blocks(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    QCCRec& b = blocks[static_cast<size_t>(i)];
    b.StartTimeStamp = spacing * static_cast<uint64_t>(i);
    b.EndTimeStamp = b.StartTimeStamp + span;
    b.NumSamples = samples;
    b.Length = static_cast<uint32_t>(298 + payload.size());
    b.Payload = payload.data();
  }
  return blocks;
}

// Writes the container with the library; false on any failure.
bool WriteContainer(const std::filesystem::path& path, std::vector<QCCRec>& blocks, int capacity,
                    uint16_t durationMs) {
  Korvantis::FileWriterQCC writer;
  if (writer.OpenKorFile(path.wstring(), QCC, 0) != 0) return false;
  Korvantis::QCCHeaderRec header = BenchHeader(capacity, durationMs);
  if (writer.SetHeader(&header) != 0) return false;
  for (size_t first = 0; first < blocks.size(); first += kBatch) {
    const int n = static_cast<int>(std::min<size_t>(kBatch, blocks.size() - first));
    if (writer.WriteDataToFile(blocks.data() + first, n) != 0) return false;
  }
  return writer.CloseKorFile() == 0;
}

uint64_t ContainerBytes(int capacity) {
  return Korvantis::QccFormat::HeaderBytes(capacity) +
         static_cast<uint64_t>(kBlocks) * (298 + kPayloadBytes);
}

void BM_QccWrite(benchmark::State& state) {
  KorTest::TempDir dir;
  std::vector<uint8_t> payload(kPayloadBytes);
  for (size_t j = 0; j < payload.size(); ++j)
    payload[j] = static_cast<uint8_t>(j * 2654435761u >> 13);
  std::vector<QCCRec> blocks = Blocks(kBlocks, payload, 256000, 255969, kSamples);
  const uint64_t fileBytes = ContainerBytes(kBlocks);
  std::vector<char> chunk(1 << 20, '\x5a');
  // The fastest pass of each: other work on the machine only ever slows a pass down.
  double measured = 1e300, baseline = 1e300;
  int64_t passes = 0;
  auto plainLoop = [&] {
    const auto path = dir.file("plain.qcc");
    const auto t0 = Clock::now();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = true;
    for (uint64_t left = fileBytes; left > 0 && ok;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
      ok = ::write(fd, chunk.data(), n) == static_cast<ssize_t>(n);
      left -= n;
    }
    ::close(fd);
    if (!ok) state.SkipWithError("plain write failed");
    baseline = std::min(baseline, Seconds(t0));
    std::filesystem::remove(path);
  };
  auto library = [&] {
    const auto path = dir.file("w.qcc");
    const auto t0 = Clock::now();
    if (!WriteContainer(path, blocks, kBlocks, 256)) state.SkipWithError("write failed");
    measured = std::min(measured, Seconds(t0));
    if (std::filesystem::file_size(path) != fileBytes) state.SkipWithError("size");
    std::filesystem::remove(path);
  };
  for (auto _ : state) {
    // Each pass starts without dirty pages, and the two take turns going first, so that
    // neither pays more of the write-back than the other.
    ::sync();
    if (passes % 2 == 0)
      plainLoop();
    else
      library();
    ::sync();
    if (passes % 2 == 0)
      library();
    else
      plainLoop();
    ++passes;
  }
  const double mb = static_cast<double>(fileBytes) / 1e6;
  state.counters["MBps"] = mb / measured;
  state.counters["write_loop_MBps"] = mb / baseline;
  state.counters["x_write_loop"] = baseline / measured;
}
BENCHMARK(BM_QccWrite)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(KorBench::Passes(4))
    ->UseRealTime();

void BM_QccRead(benchmark::State& state) {
  KorTest::TempDir dir;
  std::vector<uint8_t> payload(kPayloadBytes);
  for (size_t j = 0; j < payload.size(); ++j) payload[j] = static_cast<uint8_t>(j * 40503u >> 7);
  std::vector<QCCRec> blocks = Blocks(kBlocks, payload, 256000, 255969, kSamples);
  const auto path = dir.file("r.qcc");
  if (!WriteContainer(path, blocks, kBlocks, 256)) {
    state.SkipWithError("write failed");
    return;
  }
  const uint64_t fileBytes = std::filesystem::file_size(path);
  std::vector<char> chunk(1 << 20);
  KorBench::BestTimes best;  // the fastest pass of each
  auto plain = [&] {
    const auto t0 = Clock::now();
    int fd = ::open(path.c_str(), O_RDONLY);
    uint64_t offset = 0;
    while (offset < fileBytes) {
      const ssize_t n = ::pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(offset));
      if (n <= 0) break;
      offset += static_cast<uint64_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(chunk.data());
    if (offset != fileBytes) state.SkipWithError("pread failed");
    best.Baseline(Seconds(t0));
  };
  KorBench::BestTimes readOnly;  // the same reads, no checksum: the read path alone
  auto ours = [&](bool verify) {
    const auto t0 = Clock::now();
    Korvantis::FileReaderQCC reader;
    int count = 0;
    if (reader.OpenKorFile(path.wstring()) != 0 || reader.GetNumRecordsInFile(count) != 0 ||
        count != kBlocks) {
      state.SkipWithError("open failed");
    }
    int bad = 0;
    for (int i = 0; i < count; ++i) {
      void* data = nullptr;
      int n = 0, cached = 0;
      if (reader.GetDataFromIndex(i, data, n, cached) != 0) {
        state.SkipWithError("read failed");
        break;
      }
      const QCCRec& block = *static_cast<const QCCRec*>(data);
      if (verify) {
        bad += Korvantis::QccFormat::BlockChecksum(block) != block.Checksum;
      } else {
        bad += block.Payload[0] != payload[0] || block.Payload[kPayloadBytes - 1] != payload.back();
      }
    }
    if (bad != 0) state.SkipWithError("block bytes differ");
    (verify ? best : readOnly).Ours(Seconds(t0));
  };
  int pass = 0;
  for (auto _ : state) {
    KorBench::InTurn(pass, plain, [&] { ours(true); });
    KorBench::InTurn(pass++, plain, [&] { ours(false); });
  }
  const double mb = static_cast<double>(fileBytes) / 1e6;
  state.counters["MBps"] = mb / best.ours;
  state.counters["pread_loop_MBps"] = mb / best.baseline;
  state.counters["x_pread_loop"] = best.Ratio();
  state.counters["read_MBps"] = mb / readOnly.ours;
  state.counters["x_pread_loop_read"] = best.baseline / readOnly.ours;
}
BENCHMARK(BM_QccRead)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(KorBench::Passes(6))
    ->UseRealTime();

void BM_QccFirstAccess(benchmark::State& state) {
  const int count = KorBench::Sized(200000, 20000);
  KorTest::TempDir dir;
  // 1 ms blocks of 32 samples (128 payload bytes), all of the maximal duration.
  std::vector<uint8_t> payload(128, 7);
  std::vector<QCCRec> blocks = Blocks(count, payload, 1000, 969, 32);
  if (!WriteContainer(dir.file("t.qcc"), blocks, count, 1) ||
      !WriteContainer(dir.file("n.qcc"), blocks, 0, 1)) {
    state.SkipWithError("write failed");
    return;
  }
  auto firstAccess = [&](const char* name) {
    auto t0 = Clock::now();
    Korvantis::FileReaderQCC reader;
    int n = 0;
    if (reader.OpenKorFile(dir.file(name).wstring()) != 0 || reader.GetNumRecordsInFile(n) != 0 ||
        n != count) {
      state.SkipWithError("open failed");
    }
    return Seconds(t0);
  };
  double withTable = 0, withoutTable = 0;
  for (auto _ : state) {
    withoutTable += firstAccess("n.qcc");
    withTable += firstAccess("t.qcc");
  }
  const double passes = static_cast<double>(state.iterations());
  state.counters["table_ms"] = 1000 * withTable / passes;
  state.counters["no_table_ms"] = 1000 * withoutTable / passes;
  state.counters["x_no_table"] = withoutTable / withTable;
}
BENCHMARK(BM_QccFirstAccess)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(KorBench::Passes(5))
    ->UseRealTime();

}  // namespace

KOR_BENCHMARK_MAIN();
