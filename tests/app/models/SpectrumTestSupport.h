#pragma once
// Reference for the spectrum tests: |X[k]|, k = 0..n/2, of the unscaled forward transform
// X[k] = sum over j of x[j] e^(-2 pi i j k / n), summed directly in O(n^2).

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

inline std::vector<double> NaiveMagnitudes(const std::vector<double>& x) {
  const size_t n = x.size();
  std::vector<double> out(n / 2 + 1);
  for (size_t k = 0; k < out.size(); ++k) {
    double re = 0.0, im = 0.0;
    for (size_t j = 0; j < n; ++j) {
      // (j * k) mod n keeps the angle small, so the reference itself stays accurate.
      const double angle =
          -2.0 * std::numbers::pi * static_cast<double>((j * k) % n) / static_cast<double>(n);
      re += x[j] * std::cos(angle);
      im += x[j] * std::sin(angle);
    }
    out[k] = std::sqrt(re * re + im * im);
  }
  return out;
}

// Samples of the range a channel record holds (signed 16-bit values).
inline std::vector<double> RandomSamples(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  std::vector<double> x(n);
  for (double& v : x) v = sample(random);
  return x;
}
