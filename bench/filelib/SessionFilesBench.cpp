// Session-index and subject files read through their classes, against plain reads of the
// same bytes measured in the same run. The files are written once into the page cache, so
// both sides read from memory. The read figures come from the shortest pass of each side,
// the two taking turns (KorBench::InTurn).
//   BM_SessionIndexEndTimesCold   GetFirstTS + GetLastTS on a fresh object over 10^5 records
//                                 (806 MB): one pass of 16-byte reads finds both. Baseline:
//                                 a pread loop of 8 bytes a record for each of the two calls
//                                 (what a per-call search reads). Counters: us_per_call,
//                                 pread_us_per_call, x_pread = baseline time / ours.
//   BM_SessionIndexEndTimesWarm   the same calls again on one object: the times are kept
//                                 until the file changes (one fstat a call). Same baseline.
//   BM_SessionIndexSequential     every record by index in order (its start time read through
//                                 the pointer) on a fresh object. Baseline: pread of the same
//                                 bytes in 5000-record pieces into a new buffer, each record's
//                                 start time read from it. Counters: MBps, pread_MBps,
//                                 x_pread = MBps / pread_MBps.
//   BM_SubjectIterate             10^4 comments and 10^3 sessions by index on a fresh object
//                                 (scan, sectors, texts). Baseline: pread of the records'
//                                 bytes in 1 MiB pieces. Counters as above, plus us_per_record.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "session/SessionIndexFile.h"
#include "session/SubjectFile.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace KorDataTypes;
using Korvantis::SessionIndexFile;
using Korvantis::SubjectFile;

constexpr int kIndexRecords = 100000;
constexpr uint64_t kRec = sizeof(SessionIndexRec);

/// 10^5 session records in a temporary folder, written once.
class IndexFile {
 public:
  IndexFile() : path_(dir_.file("bench.qsif")) {
    SessionIndexFile file;
    ok_ = file.OpenKorFile(path_.wstring(), SessionIndex, true) == 0;
    Korvantis::SessionIndexHeaderRec header;
    ok_ = ok_ && file.SetHeader(&header) == 0;
    std::vector<SessionIndexRec> batch(1000);
    for (int first = 0; ok_ && first < kIndexRecords; first += 1000) {
      for (int j = 0; j < 1000; ++j) {
        std::memset(&batch[j], j, sizeof batch[j]);
        batch[j].StartTimeStamp = 1000000 + 1000 * static_cast<uint64_t>(first + j);
        batch[j].LastTimeStamp = batch[j].StartTimeStamp + 900;
      }
      ok_ = file.WriteDataToFile(batch.data(), 1000) == 0;
    }
    ok_ = ok_ && file.CloseKorFile() == 0;
  }
  bool ok() const { return ok_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  KorTest::TempDir dir_;
  std::filesystem::path path_;
  bool ok_ = false;
};

const IndexFile& TheIndexFile() {
  static IndexFile file;
  return file;
}

/// One call's worth of the plain search: 8 bytes of every record at `field`.
uint64_t PreadTimes(int fd, uint64_t field, bool smallest) {
  uint64_t best = smallest ? UINT64_MAX : 0;
  for (int i = 0; i < kIndexRecords; ++i) {
    uint64_t ts = 0;
    benchmark::DoNotOptimize(::pread(fd, &ts, 8, static_cast<off_t>(1098 + i * kRec + field)));
    best = smallest ? std::min(best, ts) : std::max(best, ts);
  }
  return best;
}

double BaselineEndTimes(const IndexFile& file) {
  const auto t0 = Clock::now();
  const int fd = ::open(file.path().c_str(), O_RDONLY);
  benchmark::DoNotOptimize(PreadTimes(fd, 8035, true));
  benchmark::DoNotOptimize(PreadTimes(fd, 8043, false));
  ::close(fd);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void SetEndTimeCounters(benchmark::State& state, double measured, double baseline, int64_t calls) {
  state.counters["us_per_call"] = 1e6 * measured / static_cast<double>(calls);
  state.counters["pread_us_per_call"] = 1e6 * baseline / static_cast<double>(calls);
  state.counters["x_pread"] = baseline / measured;
}

void BM_SessionIndexEndTimesCold(benchmark::State& state) {
  const IndexFile& file = TheIndexFile();
  if (!file.ok()) return state.SkipWithError("writing the file failed");
  double measured = 0, baseline = 0;
  int64_t calls = 0;
  for (auto _ : state) {
    baseline += BaselineEndTimes(file);
    const auto t0 = Clock::now();
    SessionIndexFile reader;
    uint64_t first = 0, last = 0;
    if (reader.OpenKorFile(file.path().wstring(), SessionIndex, false) != 0 ||
        reader.GetFirstTS(first) != 0 || reader.GetLastTS(last) != 0) {
      return state.SkipWithError("reading the times failed");
    }
    benchmark::DoNotOptimize(first + last);
    measured += std::chrono::duration<double>(Clock::now() - t0).count();
    calls += 2;
  }
  SetEndTimeCounters(state, measured, baseline, calls);
}
BENCHMARK(BM_SessionIndexEndTimesCold)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(KorBench::Passes(5))
    ->UseRealTime();

void BM_SessionIndexEndTimesWarm(benchmark::State& state) {
  const IndexFile& file = TheIndexFile();
  if (!file.ok()) return state.SkipWithError("writing the file failed");
  SessionIndexFile reader;
  uint64_t first = 0, last = 0;
  if (reader.OpenKorFile(file.path().wstring(), SessionIndex, false) != 0 ||
      reader.GetFirstTS(first) != 0) {
    return state.SkipWithError("reading the times failed");
  }
  double measured = 0, baseline = 0;
  int64_t calls = 0;
  for (auto _ : state) {
    baseline += BaselineEndTimes(file);
    const auto t0 = Clock::now();
    for (int k = 0; k < 1000; ++k) {
      reader.GetFirstTS(first);
      reader.GetLastTS(last);
      benchmark::DoNotOptimize(first + last);
    }
    measured += std::chrono::duration<double>(Clock::now() - t0).count() / 1000;
    calls += 2;
  }
  SetEndTimeCounters(state, measured, baseline, calls);
}
BENCHMARK(BM_SessionIndexEndTimesWarm)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(KorBench::Passes(5))
    ->UseRealTime();

void BM_SessionIndexSequential(benchmark::State& state) {
  const IndexFile& file = TheIndexFile();
  if (!file.ok()) return state.SkipWithError("writing the file failed");
  const uint64_t dataBytes = kRec * kIndexRecords;
  KorBench::BestTimes best;
  // The baseline does what a reader must: a buffer of its own, the bytes read in pieces,
  // each record's start time looked at.
  auto plain = [&] {
    const auto t0 = Clock::now();
    std::unique_ptr<SessionIndexRec[]> buffer(new SessionIndexRec[5000]);
    const int fd = ::open(file.path().c_str(), O_RDONLY);
    uint64_t sum = 0;
    for (int first = 0; first < kIndexRecords; first += 5000) {
      const ssize_t got =
          ::pread(fd, buffer.get(), 5000 * kRec, static_cast<off_t>(1098 + first * kRec));
      benchmark::DoNotOptimize(got);
      for (int i = 0; i < 5000; ++i) sum += buffer[i].StartTimeStamp;
    }
    benchmark::DoNotOptimize(sum);
    ::close(fd);
    best.Baseline(KorBench::SecondsSince(t0));
  };
  auto ours = [&] {
    const auto t0 = Clock::now();
    SessionIndexFile reader;
    if (reader.OpenKorFile(file.path().wstring(), SessionIndex, false) != 0) {
      return state.SkipWithError("open failed");
    }
    uint64_t sum = 0;
    for (int i = 0; i < kIndexRecords; ++i) {
      void* data = nullptr;
      int count = 0, cached = 0;
      if (reader.GetDataFromIndex(i, data, count, cached) != 0) {
        return state.SkipWithError("read failed");
      }
      sum += static_cast<const SessionIndexRec*>(data)->StartTimeStamp;
    }
    benchmark::DoNotOptimize(sum);
    best.Ours(KorBench::SecondsSince(t0));
  };
  int pass = 0;
  for (auto _ : state) KorBench::InTurn(pass++, plain, ours);
  const double mb = static_cast<double>(dataBytes) / 1e6;
  state.counters["MBps"] = mb / best.ours;
  state.counters["pread_MBps"] = mb / best.baseline;
  state.counters["x_pread"] = best.Ratio();
}
BENCHMARK(BM_SessionIndexSequential)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(KorBench::Passes(10))
    ->UseRealTime();

constexpr int kComments = 10000;
constexpr int kSessions = 1000;

/// 10^4 comments and 10^3 sessions in a temporary folder, written once.
class SubjectSample {
 public:
  SubjectSample() : path_(dir_.file("bench.qsub")) {
    SubjectFile file;
    ok_ = file.OpenKorFile(path_.wstring(), Subject, true) == 0;
    Korvantis::SubjectHeaderRec header;
    ok_ = ok_ && file.SetHeader(&header) == 0;
    // Comments and sessions interleaved in batches, as a program writes them.
    std::vector<std::string> texts(100);
    std::vector<SubjectCommentRec> comments(100);
    std::vector<SubjectSessionRec> sessions(10);
    for (int batch = 0; ok_ && batch < kComments / 100; ++batch) {
      for (int i = 0; i < 100; ++i) {
        texts[i] = "comment " + std::to_string(batch * 100 + i) + " at the rig";
        comments[i].TextLength = texts[i].size();
        comments[i].Text = texts[i].data();
      }
      ok_ = file.WriteDataToFile(&comments[0].Head, 100) == 0 &&
            file.WriteDataToFile(&sessions[0].Head, 10) == 0;
    }
    ok_ = ok_ && file.CloseKorFile() == 0;
    bytes_ = std::filesystem::file_size(path_) - Korvantis::kSubjectHeaderBytes;
  }
  bool ok() const { return ok_; }
  const std::filesystem::path& path() const { return path_; }
  uint64_t bytes() const { return bytes_; }

 private:
  KorTest::TempDir dir_;
  std::filesystem::path path_;
  bool ok_ = false;
  uint64_t bytes_ = 0;
};

void BM_SubjectIterate(benchmark::State& state) {
  static SubjectSample sample;
  if (!sample.ok()) return state.SkipWithError("writing the file failed");
  std::vector<char> buffer(1 << 20);
  KorBench::BestTimes best;
  auto plain = [&] {
    const auto t0 = Clock::now();
    const int fd = ::open(sample.path().c_str(), O_RDONLY);
    for (uint64_t offset = Korvantis::kSubjectHeaderBytes;
         offset < Korvantis::kSubjectHeaderBytes + sample.bytes(); offset += buffer.size()) {
      benchmark::DoNotOptimize(
          ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset)));
    }
    ::close(fd);
    best.Baseline(KorBench::SecondsSince(t0));
  };
  auto ours = [&] {
    const auto t0 = Clock::now();
    SubjectFile reader;
    if (reader.OpenKorFile(sample.path().wstring(), Subject, false) != 0) {
      return state.SkipWithError("open failed");
    }
    uint64_t sum = 0;
    for (unsigned char type : {kSubjectCommentType, kSubjectSessionType}) {
      const int count = type == kSubjectCommentType ? kComments : kSessions;
      for (int i = 0; i < count; ++i) {
        void* data = nullptr;
        int numRecords = 0, cached = 0;
        if (reader.GetDataFromIndex(i, data, numRecords, cached, type) != 0) {
          return state.SkipWithError("read failed");
        }
        sum += static_cast<const SubjectRec*>(data)->Checksum;
      }
    }
    benchmark::DoNotOptimize(sum);
    best.Ours(KorBench::SecondsSince(t0));
  };
  int pass = 0;
  for (auto _ : state) KorBench::InTurn(pass++, plain, ours);
  const double mb = static_cast<double>(sample.bytes()) / 1e6;
  state.counters["MBps"] = mb / best.ours;
  state.counters["pread_MBps"] = mb / best.baseline;
  state.counters["x_pread"] = best.Ratio();
  state.counters["us_per_record"] = 1e6 * best.ours / (kComments + kSessions);
}
BENCHMARK(BM_SubjectIterate)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(KorBench::Passes(20))
    ->UseRealTime();

}  // namespace

KOR_BENCHMARK_MAIN();
