// Spectra computed on two threads at once, as live plots do on streaming threads while file
// plots do on the user-interface thread. Built and run under ThreadSanitizer by
// `make test-tsan`; the plain and sanitized suites run it too.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "SpectrumTestSupport.h"
#include "models/SpectrumCalculator.h"

namespace {

struct Block {
  std::vector<double> samples;
  std::vector<double> magnitudes;  // reference
};

std::vector<Block> MakeBlocks() {
  std::vector<Block> blocks;
  for (int n : {512, 7, 1000, 64, 513}) {
    Block block;
    block.samples = RandomSamples(static_cast<size_t>(n), static_cast<unsigned>(n) + 11);
    block.magnitudes = NaiveMagnitudes(block.samples);
    blocks.push_back(std::move(block));
  }
  return blocks;
}

// Counts the bins that differ from the reference by more than the tolerance.
int CountMismatches(const Block& block, const std::vector<double>& out) {
  const double n = static_cast<double>(block.samples.size());
  int mismatches = 0;
  for (size_t k = 0; k < block.magnitudes.size(); ++k) {
    if (!(std::abs(out[k] - block.magnitudes[k]) <= 32768.0 * n * n * 1e-12)) ++mismatches;
  }
  return mismatches;
}

// Each thread runs `work(threadIndex)` and adds its mismatches.
template <typename Work>
int RunOnTwoThreads(Work work) {
  std::atomic<int> mismatches{0};
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < 2) std::this_thread::yield();  // start together
      mismatches += work(t);
    });
  }
  for (auto& thread : threads) thread.join();
  return mismatches.load();
}

// One calculator per plot, each switching lengths so that both threads plan and release
// plans all the time.
TEST(SpectrumCalculatorThreads, OwnCalculatorsPlanAndTransformAtOnce) {
  const std::vector<Block> blocks = MakeBlocks();
  const int mismatches = RunOnTwoThreads([&](int t) {
    int bad = 0;
    for (int round = 0; round < 40; ++round) {
      SpectrumCalculator calculator;  // fresh plans every round
      for (size_t i = 0; i < blocks.size(); ++i) {
        const Block& block = blocks[(i + static_cast<size_t>(t)) % blocks.size()];
        std::vector<double> out(block.magnitudes.size(), -1.0);
        const int n = static_cast<int>(block.samples.size());
        if (calculator.ComputeMagnitudeSpectrum(block.samples.data(), out.data(), n) != 0) ++bad;
        bad += CountMismatches(block, out);
      }
    }
    return bad;
  });
  EXPECT_EQ(mismatches, 0);
}

// Two threads sharing one calculator take turns on it.
TEST(SpectrumCalculatorThreads, SharedCalculatorTakesTurns) {
  const std::vector<Block> blocks = MakeBlocks();
  SpectrumCalculator calculator;
  const int mismatches = RunOnTwoThreads([&](int t) {
    int bad = 0;
    for (int round = 0; round < 100; ++round) {
      const Block& block =
          blocks[(static_cast<size_t>(round) + static_cast<size_t>(t) * 2) % blocks.size()];
      std::vector<double> out(block.magnitudes.size(), -1.0);
      const int n = static_cast<int>(block.samples.size());
      if (calculator.ComputeMagnitudeSpectrum(block.samples.data(), out.data(), n) != 0) ++bad;
      bad += CountMismatches(block, out);
    }
    return bad;
  });
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
