#include "render/WidgetArithmetic.h"

#include <cmath>
#include <limits>

#include "text/KorText.h"

namespace WidgetArithmetic {

double SpanOrOne(int64_t start, int64_t end) {
  // In double: the int64 difference itself can overflow.
  const double span = static_cast<double>(end) - static_cast<double>(start);
  return span > 0.0 ? span : 1.0;
}

int64_t TruncToInt64(double value) {
  if (std::isnan(value)) return 0;
  value = std::trunc(value);
  // 2^63 is exact in double; every double below it converts.
  constexpr double kLimit = 9223372036854775808.0;
  if (value >= kLimit) return std::numeric_limits<int64_t>::max();
  if (value <= -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

int DecimalWidth(int64_t value) {
  return static_cast<int>(Korvantis::Text::FormatInt(value).size());
}

void ForEachLinearLabel(int pixels, int64_t start, double span,
                        const std::function<void(int position, int64_t value)>& emit) {
  const int n = pixels / 50;
  if (n < 1) return;
  const double pixelStep = static_cast<double>(pixels) / n;
  const double valuePerPixel = span / pixels;
  for (int i = 0; i <= n; ++i) {
    const double p = i * pixelStep;
    const int64_t offset = TruncToInt64(p * valuePerPixel);
    // Wraps like the int64 sum it stands for, without signed overflow.
    const int64_t value =
        static_cast<int64_t>(static_cast<uint64_t>(offset) + static_cast<uint64_t>(start));
    emit(TruncToInt(p), value);
  }
}

}  // namespace WidgetArithmetic
