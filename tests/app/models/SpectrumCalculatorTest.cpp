/*
 * Checks ComputeMagnitudeSpectrum against a direct sum on seeded random input, against the known
 * spectra of a constant and a cosine, and against invalid arguments. Output buffers are prefilled
 * with -1.0 so that any bin the call fails to write shows up as a mismatch. Each test reuses one
 * calculator across calls.
 */
#include "models/SpectrumCalculator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "SpectrumTestSupport.h"

namespace {

void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected,
                double tolerance) {
  // ASSERT returns from the helper on a size mismatch, so the loop never indexes past the shorter
  // vector.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t k = 0; k < actual.size(); ++k) {
    EXPECT_NEAR(actual[k], expected[k], tolerance) << "bin " << k;
  }
}

TEST(SpectrumCalculator, MatchesADirectSumForSeveralLengths) {
  SpectrumCalculator calculator;
  // The same calculator across lengths: each change makes a new plan, 512 comes back twice.
  for (int n : {512, 7, 1000, 1, 2, 512}) {
    SCOPED_TRACE(testing::Message() << "n = " << n);
    // The seed is n, so each length gets its own reproducible samples.
    const std::vector<double> x = RandomSamples(static_cast<size_t>(n), static_cast<unsigned>(n));
    // A real input of length n gives n/2+1 bins: for n = 7 that is 4, and for n = 1 it is 1.
    std::vector<double> out(static_cast<size_t>(n / 2 + 1), -1.0);
    ASSERT_EQ(calculator.ComputeMagnitudeSpectrum(x.data(), out.data(), n), 0);
    // |X[k]| is up to n * 32768; double sums of n terms stay within n * 1e-12 of that.
    ExpectNear(out, NaiveMagnitudes(x), 32768.0 * n * 1e-12 * n);
  }
}

TEST(SpectrumCalculator, ConstantAndCosine) {
  SpectrumCalculator calculator;
  std::vector<double> out(257, -1.0);

  const std::vector<double> ones(512, 1.0);
  ASSERT_EQ(calculator.ComputeMagnitudeSpectrum(ones.data(), out.data(), 512), 0);
  std::vector<double> expected(257, 0.0);
  // The sum of 512 ones is 512 at bin 0, and every other bin is 0.
  expected[0] = 512.0;
  ExpectNear(out, expected, 1e-9);

  std::vector<double> cosine(512);
  // Eight full cycles over 512 samples put all the energy in bin 8, with magnitude 512/2 = 256.
  for (int j = 0; j < 512; ++j) cosine[j] = std::cos(2.0 * std::numbers::pi * 8.0 * j / 512.0);
  ASSERT_EQ(calculator.ComputeMagnitudeSpectrum(cosine.data(), out.data(), 512), 0);
  expected[0] = 0.0;
  expected[8] = 256.0;
  ExpectNear(out, expected, 1e-9);
}

TEST(SpectrumCalculator, BadArgumentsFailSetUpAndLeaveTheOutputAlone) {
  SpectrumCalculator calculator;
  const std::vector<double> x(8, 1.0);
  std::vector<double> out(5, -1.0);
  EXPECT_EQ(calculator.ComputeMagnitudeSpectrum(x.data(), out.data(), 0), -2705);
  EXPECT_EQ(calculator.ComputeMagnitudeSpectrum(x.data(), out.data(), -8), -2705);
  EXPECT_EQ(calculator.ComputeMagnitudeSpectrum(nullptr, out.data(), 8), -2705);
  EXPECT_EQ(calculator.ComputeMagnitudeSpectrum(x.data(), nullptr, 8), -2705);
  // None of the four rejected calls wrote to the buffer.
  EXPECT_EQ(out, std::vector<double>(5, -1.0));
  // A failed call leaves the calculator usable.
  EXPECT_EQ(calculator.ComputeMagnitudeSpectrum(x.data(), out.data(), 8), 0);
  // Eight ones sum to 8 in bin 0.
  EXPECT_DOUBLE_EQ(out[0], 8.0);
}

}  // namespace
