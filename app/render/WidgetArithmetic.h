#pragma once
// The arithmetic rules the three display widgets share, written once:
// - a span (range end - start) of 0 or less counts as 1;
// - a label step below 1 makes no labels;
// - a double becomes a pixel or label only through TruncToInt/TruncToInt64, which truncate
//   toward zero, saturate at the type's ends and give 0 for NaN, so no non-finite or
//   out-of-range value is ever converted.

#include <cstdint>
#include <functional>
#include <limits>

namespace WidgetArithmetic {

/// end - start as a double, or 1.0 when that is 0 or less.
double SpanOrOne(int64_t start, int64_t end);

/// Truncation toward zero, saturated to the int range; NaN gives 0. Inline: the traces call it
/// twice a sample.
inline int TruncToInt(double value) {
  if (!(value > -2147483648.0)) return value != value ? 0 : std::numeric_limits<int>::min();
  if (!(value < 2147483647.0)) return std::numeric_limits<int>::max();
  return static_cast<int>(value);  // in range: the conversion truncates toward zero
}
/// The same for the int64 range.
int64_t TruncToInt64(double value);

/// `value` clamped to the closed interval between `a` and `b` (in either order); NaN gives the
/// lower end.
inline double ClampBetween(double value, double a, double b) {
  const double lo = a < b ? a : b;
  const double hi = a < b ? b : a;
  if (!(value >= lo)) return lo;
  return value > hi ? hi : value;
}

/// Number of characters of `value` written in decimal, a minus sign included.
int DecimalWidth(int64_t value);

/// The evenly spaced labels of a linear axis `pixels` long over values start .. start + span:
/// n = pixels / 50 steps (none when n < 1); for i = 0..n, p = i x pixels / n gives the label
/// at pixel trunc(p) reading trunc(p x span / pixels) + start.
void ForEachLinearLabel(int pixels, int64_t start, double span,
                        const std::function<void(int position, int64_t value)>& emit);

}  // namespace WidgetArithmetic
