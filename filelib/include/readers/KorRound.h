#pragma once
// The library's rounding function, part of its exported interface.

#include "KorExport.h"

namespace Korvantis {

/// Rounds half away from zero: ceil(x - 0.5) for x < 0, floor(x + 0.5) otherwise, so
/// round(2.5) is 3, round(-2.5) is -3 and round(0.49999999999999994) is 1 (the C library's
/// round gives 0 for the last). Lives in this namespace so that it never takes the place of
/// the C library's ::round in the process.
KORFILEIO_API double round(double x);

}  // namespace Korvantis
