// Opening and identifying small record files, and header look-ups on a full 16 KiB header.
// Each benchmark also times a plain baseline in the same run and reports the ratio (the
// baseline's time over ours, so above 1 is faster than the baseline):
//   x_plain_read   KorFileAttributes::InitializeKorFile per file, against opening the file
//                  and reading its 16384 header bytes with a plain stream;
//   x_plain_find   FileHeaderProcessor::GetHeaderValues per look-up, against a case-
//                  sensitive find of the key in the same text.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/BenchSupport.h"
#include "readers/FileHeaderProcessor.h"
#include "readers/KorFileAttributes.h"

namespace {

constexpr int kFileCount = 1000;
constexpr int kLookupCount = 100;

using Clock = std::chrono::steady_clock;

// Builds a header of exactly 16384 bytes, padded with NUL bytes; without `fill` it holds only the
// key lines, with `fill` it adds comment lines until the text nearly fills the block.
std::string HeaderBlock(bool fill) {
  std::string h = "######## Korvantis Data File Header\r\n";
  h += "-OriginalFileName \"/data/session 1/TT1.qse\"\r\n";
  h += "-TimeCreated 2017/05/03 14:07:09\r\n-TimeClosed 2017/05/03 15:00:00\r\n";
  h += "-FalcoraRev 5.0.1\r\n-AcqEntName TT1\r\n-HardwareSubSystemName AcqSystem1\r\n";
  h += "-HardwareSubSystemType DigitalLynx\r\n-SamplingFrequency 32000\r\n";
  h += "-ADMaxValue 32767\r\n-NumADChannels 1\r\n-AlignmentPt 8\r\n";
  if (fill) {
    // Comment lines up to the end of the block, as acquisition programs write them.
    int line = 0;
    // The comment lines are under 80 bytes each, so stopping once 16303 bytes are reached keeps
    // the text below 16384 and leaves at least one NUL; BM_HeaderLookup cuts the text at that NUL.
    while (h.size() < 16383 - 80) {
      h += "# -ADChannel " + std::to_string(line % 64) + " -InputRange 1000 -Threshold " +
           std::to_string(line) + " -DspFilter \"Enabled\"\r\n";
      ++line;
    }
  }
  h.resize(16384, '\0');
  return h;
}

// Writes kFileCount files into a scratch directory, each an unfilled header followed by 1120 bytes
// of 0x01. It keeps both narrow paths for the plain stream baseline and wide paths for
// InitializeKorFile.
class Files {
 public:
  Files() {
    std::string bytes = HeaderBlock(false) + std::string(10 * 112, '\x01');
    for (int i = 0; i < kFileCount; ++i) {
      std::filesystem::path p = dir_.File(fmt::format("f{}.qse", i));
      std::ofstream(p, std::ios::binary)
          .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      paths_.push_back(p.string());
      wpaths_.push_back(p.wstring());
    }
  }
  const std::vector<std::string>& paths() const { return paths_; }
  const std::vector<std::wstring>& wpaths() const { return wpaths_; }

 private:
  // Declared before the path vectors so the directory exists when the constructor body writes
  // files into it.
  KorBench::ScratchDir dir_{"kor-bench"};
  std::vector<std::string> paths_;
  std::vector<std::wstring> wpaths_;
};

// One baseline pass over every file, returning its seconds; the stream is opened inside the loop
// so each file's open is timed, as InitializeKorFile's is.
double PlainReadPass(const Files& files) {
  std::vector<char> block(16384);
  auto t0 = Clock::now();
  for (const std::string& p : files.paths()) {
    std::ifstream in(p, std::ios::binary);
    in.read(block.data(), 16384);
    benchmark::DoNotOptimize(block.data());
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_OpenAndIdentify(benchmark::State& state) {
  Files files;
  double measured = 0;
  int64_t passes = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (const std::wstring& p : files.wpaths()) {
      Korvantis::KorFileAttributes attributes;
      int rc = attributes.InitializeKorFile(p);
      // SkipWithError does not end the loop, so the pass still runs over the remaining files.
      if (rc != 0) state.SkipWithError("InitializeKorFile failed");
      benchmark::DoNotOptimize(attributes.mRecordCount);
    }
    measured += std::chrono::duration<double>(Clock::now() - t0).count();
    ++passes;
  }
  double baseline = 0;
  // The baseline runs after the measured loop, for the same number of passes, so the ratio
  // compares equal work; for example, 2 s measured against 1 s of plain reads gives x_plain_read
  // 0.5.
  for (int64_t i = 0; i < passes; ++i) baseline += PlainReadPass(files);
  state.SetItemsProcessed(passes * kFileCount);
  state.counters["us_per_open"] = 1e6 * measured / static_cast<double>(passes * kFileCount);
  state.counters["us_per_plain_read"] = 1e6 * baseline / static_cast<double>(passes * kFileCount);
  state.counters["x_plain_read"] = baseline / measured;
}
BENCHMARK(BM_OpenAndIdentify)->Unit(benchmark::kMillisecond)->MinTime(KorBench::MinSeconds(1.0));

// Two keys, -NumChannels and -RecordSize, are not in the header, so the look-ups also time misses.
const wchar_t* const kKeys[] = {L"-SamplingFrequency",    L"-ADMaxValue",  L"-AcqEntName",
                                L"-NumADChannels",        L"-NumChannels", L"-RecordSize",
                                L"-AlignmentPt",          L"-FalcoraRev",  L"-TimeClosed",
                                L"-HardwareSubSystemType"};

void BM_HeaderLookup(benchmark::State& state) {
  std::string block = HeaderBlock(true);
  // Widens each byte to one wide character, stopping at the first NUL so the padding is not
  // searched.
  std::wstring text(block.begin(), block.begin() + static_cast<long>(block.find('\0')));
  FileHeaderProcessor processor;
  // Reused across calls, so its buffers are not rebuilt for each look-up.
  std::vector<std::vector<std::wstring>> occurrences;
  double measured = 0;
  int64_t passes = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kLookupCount; ++i) {
      // Cycling with i % 10 over the ten keys means each pass of 100 look-ups asks for every key
      // ten times.
      processor.GetHeaderValues(text, kKeys[i % std::size(kKeys)], occurrences);
      benchmark::DoNotOptimize(occurrences.data());
    }
    measured += std::chrono::duration<double>(Clock::now() - t0).count();
    ++passes;
  }
  auto t0 = Clock::now();
  for (int64_t p = 0; p < passes; ++p) {
    for (int i = 0; i < kLookupCount; ++i) {
      std::size_t at = 0, found = 0;
      std::wstring_view view(text), key(kKeys[i % std::size(kKeys)]);
      // Counts every non-overlapping, case-sensitive occurrence, including any inside comment
      // lines, and skips past each match.
      while ((at = view.find(key, at)) != std::wstring_view::npos) {
        ++found;
        at += key.size();
      }
      benchmark::DoNotOptimize(found);
    }
  }
  double baseline = std::chrono::duration<double>(Clock::now() - t0).count();
  state.SetItemsProcessed(passes * kLookupCount);
  state.counters["header_chars"] = static_cast<double>(text.size());
  state.counters["us_per_lookup"] = 1e6 * measured / static_cast<double>(passes * kLookupCount);
  state.counters["us_per_plain_find"] = 1e6 * baseline / static_cast<double>(passes * kLookupCount);
  // The plain find's total time over GetHeaderValues' total time, so a value above 1 means the
  // look-ups are faster than the plain find.
  state.counters["x_plain_find"] = baseline / measured;
}
BENCHMARK(BM_HeaderLookup)->Unit(benchmark::kMicrosecond);

}  // namespace

KOR_BENCHMARK_MAIN();
