#include "models/SpectrumCalculator.h"

#include <fftw3.h>

#include <cmath>
#include <cstring>

namespace {

// The one lock around every call of the FFTW planner (plan creation and destruction) in this
// program; fftw_execute on a finished plan is thread-safe and runs outside it.
std::mutex& PlannerLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

SpectrumCalculator::~SpectrumCalculator() {
  std::lock_guard lock(mLock);
  ReleaseLocked();
}

int SpectrumCalculator::ComputeMagnitudeSpectrum(const double* input, double* output, int n) {
  if (input == nullptr || output == nullptr || n < 1) return kSetupFailed;
  std::lock_guard lock(mLock);
  if (n != mLength && PrepareLocked(n) != 0) return kSetupFailed;

  std::memcpy(mInput, input, static_cast<size_t>(n) * sizeof(double));
  fftw_execute(mPlan);
  const int bins = n / 2 + 1;
  for (int k = 0; k < bins; ++k) {
    const double re = mOutput[2 * k];
    const double im = mOutput[2 * k + 1];
    output[k] = std::sqrt(re * re + im * im);
  }
  return 0;
}

int SpectrumCalculator::PrepareLocked(int n) {
  ReleaseLocked();
  const size_t bins = static_cast<size_t>(n) / 2 + 1;
  auto* in = static_cast<double*>(fftw_malloc(sizeof(double) * static_cast<size_t>(n)));
  auto* out = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * bins));
  fftw_plan plan = nullptr;
  if (in != nullptr && out != nullptr) {
    std::lock_guard planner(PlannerLock());
    // FFTW_ESTIMATE leaves the arrays alone and plans in microseconds; for the block lengths
    // of the plots it picks the same codelets a measured plan would.
    plan = fftw_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
  }
  if (plan == nullptr) {
    fftw_free(in);
    fftw_free(out);
    return kSetupFailed;
  }
  mPlan = plan;
  mInput = in;
  mOutput = reinterpret_cast<double*>(out);
  mLength = n;
  return 0;
}

void SpectrumCalculator::ReleaseLocked() {
  if (mPlan != nullptr) {
    std::lock_guard planner(PlannerLock());
    fftw_destroy_plan(mPlan);
  }
  fftw_free(mInput);
  fftw_free(mOutput);
  mPlan = nullptr;
  mInput = nullptr;
  mOutput = nullptr;
  mLength = 0;
}
