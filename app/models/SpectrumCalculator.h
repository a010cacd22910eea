#pragma once
// Magnitude spectrum of a block of real samples (amplitude-spectrum plots).
//
// ComputeMagnitudeSpectrum gives |X[k]| for k = 0..n/2 (integer division), where
// X[k] = sum over j of x[j] * e^(-2 pi i j k / n): the unscaled forward transform.
//
// Each calculator keeps the transform plan and the work buffers for the last length it was
// asked for, so a plot that transforms blocks of one length plans once. Planning and plan
// release are serialised across all calculators of the process (the planner is not
// thread-safe); executing a plan runs without that lock. One calculator may be called from
// several threads: its own lock makes the calls take turns.

#include <mutex>

struct fftw_plan_s;

class SpectrumCalculator {
 public:
  static constexpr int kSetupFailed = -2705;      ///< transform could not be set up or released
  static constexpr int kTransformFailed = -2707;  ///< transform failed

  SpectrumCalculator() = default;
  virtual ~SpectrumCalculator();
  SpectrumCalculator(const SpectrumCalculator&) = delete;
  SpectrumCalculator& operator=(const SpectrumCalculator&) = delete;

  /// Writes n/2 + 1 magnitudes to `output` from the n samples at `input`. Returns 0, or
  /// kSetupFailed for n < 1, a null pointer, or a plan or buffer that cannot be made (then
  /// `output` is untouched).
  int ComputeMagnitudeSpectrum(const double* input, double* output, int n);

 private:
  int PrepareLocked(int n);  // makes plan and buffers for length n; 0 or kSetupFailed
  void ReleaseLocked();      // frees plan and buffers

  std::mutex mLock;  // guards the members below
  int mLength = 0;   // length the plan is made for; 0: none
  fftw_plan_s* mPlan = nullptr;
  double* mInput = nullptr;   // mLength samples, owned (fftw_malloc)
  double* mOutput = nullptr;  // mLength / 2 + 1 complex values as re, im pairs, owned
};
