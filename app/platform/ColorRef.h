#pragma once
// Colour values as plots, widgets and dialogs store them: red in bits 0-7, green 8-15,
// blue 16-23; bits 24-31 are ignored.

#include <cstdint>

using ColorRef = uint32_t;

/// Builds a colour value from its components, as the plots store it.
constexpr ColorRef MakeColorRef(unsigned red, unsigned green, unsigned blue) {
  return (red & 0xFFu) | ((green & 0xFFu) << 8) | ((blue & 0xFFu) << 16);
}
