// Every widget over the settings that divide by zero or feed non-finite values to integer
// conversions if unguarded: zero spans, zero ranges, short plot areas, counts of 0 and 1.
// Run under the sanitized build (float-cast-overflow, undefined) it also proves that no such
// conversion happens; here it checks that every coordinate stays inside the pane.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/RasterDisplay.h"
#include "render/RecordingPrimitives.h"
#include "render/Tessagram.h"
#include "render/WaveformDisplay.h"

namespace {

// One combination of pane size, vertical range, time span and item count; the zero values are the
// cases that would divide by zero or yield a non-finite coordinate.
struct Sweep {
  int width, height;
  int64_t range;  // vertical: yMax - yMin
  int64_t span;   // horizontal, microseconds: window end - start
  int count;      // bins, rows, values or traces
};

// The full cross product: 2 widths × 2 heights × 3 ranges × 2 spans × 4 counts gives 96 sweeps,
// each run by all three tests.
std::vector<Sweep> AllSweeps() {
  std::vector<Sweep> out;
  for (int width : {100, 300})
    for (int height : {100, 300})
      for (int64_t range : {0, 1, 1000})
        for (int64_t span : {0, 51000})
          for (int count : {0, 1, 2, 256}) out.push_back({width, height, range, span, count});
  return out;
}

std::string Describe(const Sweep& s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height) + " range " +
         std::to_string(s.range) + " span " + std::to_string(s.span) + " count " +
         std::to_string(s.count);
}

// Allows one pixel of slack on each side, so a 100-wide pane accepts x from -1 to 101. An ASSERT
// failure returns from this helper at the first stray coordinate; the test itself goes on.
void ExpectInsidePane(const RecordingPrimitives& gl, const Sweep& s, const char* what) {
  for (const DrawCall& c : gl.Calls()) {
    for (int x : c.xs) ASSERT_TRUE(x >= -1 && x <= s.width + 1) << what << " x " << x;
    for (int y : c.ys) ASSERT_TRUE(y >= -1 && y <= s.height + 1) << what << " y " << y;
  }
}

// Values that overshoot the range on both sides, so the clamps are exercised.
std::vector<int> Values(const Sweep& s) {
  std::vector<int> v(static_cast<std::size_t>(s.count));
  // i % 5 - 2 cycles through -2..2, scaled by (range + 1) * 3 / 2 in 64 bits. For range 1000, i =
  // 0 gives -2 * 1001 * 3 / 2 = -3003, three times beyond the range's edge. For range 0 it still
  // gives ±3 and ±1, not all zeros.
  for (int i = 0; i < s.count; ++i) v[i] = static_cast<int>((i % 5 - 2) * (s.range + 1) * 3 / 2);
  return v;
}

class WidgetRobustness : public ::testing::TestWithParam<Sweep> {};

TEST_P(WidgetRobustness, TessagramStaysInsideThePane) {
  const Sweep& s = GetParam();
  RecordingPrimitives gl;
  Tessagram t(gl);
  t.SetSize(s.width, s.height);
  // The window is centred on zero: span 51000 gives -25500..25500, while span 0 gives an empty
  // window from 0 to 0.
  t.SetTimeRange(-s.span / 2, s.span - s.span / 2);
  t.SetNumBins(s.count);
  t.SetYRange(0, s.range);
  t.AddMarker(0);
  t.SetArtifactTime(5000);
  std::vector<int> counts = Values(s);
  // Bin counts are made non-negative; the overshoot above the range remains.
  for (int& c : counts) c = c < 0 ? -c : c;
  for (int log = 0; log <= 1; ++log) {
    t.SetLogXAxis(log);
    t.Draw(counts.data(), s.count);
    // A null array of length zero covers the empty-histogram path on both axis scales.
    t.Draw(nullptr, 0);
  }
  ExpectInsidePane(gl, s, "Tessagram");
}

TEST_P(WidgetRobustness, RasterDisplayStaysInsideThePane) {
  const Sweep& s = GetParam();
  RecordingPrimitives gl;
  RasterDisplay r(gl);
  r.SetSize(s.width, s.height);
  // Microseconds become milliseconds by truncating division: -(25500) / 1000 is -25 and 25500 /
  // 1000 is 25.
  const int64_t startMs = -(s.span / 2) / 1000;
  r.SetTimeRange(startMs, (s.span - s.span / 2) / 1000);
  r.SetMarkerTimes({0});
  r.SetArtifactTime(5);
  std::vector<std::vector<int64_t>> rows(static_cast<std::size_t>(s.count));
  std::vector<std::wstring> labels;
  for (int i = 0; i < s.count; ++i) {
    // One spike every 997 µs from -25000 up to 25500; with span 0, each row holds the single spike
    // at 0.
    for (int64_t t = startMs * 1000; t <= s.span / 2; t += 997) rows[i].push_back(t);
    labels.push_back(std::to_wstring(1234567 + i));
  }
  r.Draw(rows, labels);
  // A zero-height y range, drawn again with an empty label list.
  r.SetYRange(1, 1);
  r.Draw(rows, {});  // rows without labels
  ExpectInsidePane(gl, s, "RasterDisplay");
}

TEST_P(WidgetRobustness, WaveformDisplayStaysInsideThePane) {
  const Sweep& s = GetParam();
  RecordingPrimitives gl;
  WaveformDisplay w(gl);
  w.SetSize(s.width, s.height);
  const int64_t startMs = -(s.span / 2) / 1000;
  w.SetTimeRange(startMs, (s.span - s.span / 2) / 1000);
  // Integer halving: range 1 gives 0..1 and range 1000 gives -500..500.
  w.SetYRange(-s.range / 2, s.range - s.range / 2);
  const std::vector<int> values = Values(s);
  w.DrawAverage(values.data(), s.count);

  std::vector<std::vector<int64_t>> times(static_cast<std::size_t>(s.count));
  std::vector<std::vector<int16_t>> samples(static_cast<std::size_t>(s.count));
  for (int k = 0; k < s.count; ++k)
    for (int64_t t = 0; t <= s.span; t += 1000) {
      times[k].push_back(t);
      // Since t and k are non-negative, the remainder lies in 0..65535, so subtracting 32768
      // always fits int16.
      samples[k].push_back(static_cast<int16_t>((t * 7919 + k) % 65536 - 32768));
    }
  w.DrawOverlay(times, samples);

  w.SetYRange(0, s.range);
  w.SetTimeRange(0, 1);
  // A 64-bit copy of the same values made non-negative, for the spectrum drawn from a file.
  std::vector<int64_t> wide(values.begin(), values.end());
  for (int64_t& v : wide) v = v < 0 ? -v : v;
  w.DrawSpectrum(values.data(), s.count);
  w.DrawSpectrumFile(wide.data(), s.count);
  ExpectInsidePane(gl, s, "WaveformDisplay");
}

// Each sweep's description becomes its test name, with blanks and minus signs turned into
// underscores as gtest names require.
INSTANTIATE_TEST_SUITE_P(Sweep, WidgetRobustness, ::testing::ValuesIn(AllSweeps()),
                         [](const ::testing::TestParamInfo<Sweep>& p) {
                           std::string n = Describe(p.param);
                           for (char& ch : n)
                             if (ch == ' ' || ch == '-') ch = '_';
                           return n;
                         });

}  // namespace
