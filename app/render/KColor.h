#pragma once
// The table of 81 named colours in 10 groups that the property dialogs offer. A colour's
// index is its position across the groups in table order (0..80). Values are colour values
// as the plots store them: red in bits 0-7, green 8-15, blue 16-23.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ColorRef.h"

struct ColorGroup {
  std::wstring name;
  std::vector<ColorRef> colors;
  std::vector<std::wstring> colorNames;  ///< parallel to `colors`
};

class KColor {
 public:
  static constexpr int kNumGroups = 10;

  KColor();
  virtual ~KColor();

  /// 81; returns 0.
  int GetNumColors(int& count) const;
  /// The value at `index`; 0, or -1 with `color` unchanged for an index outside 0..80.
  int GetColorByIndex(int index, ColorRef& color) const;
  /// The name at `index`; 0, or -1 with `name` unchanged for an index outside 0..80.
  int GetColorNameByIndex(int index, std::wstring& name) const;
  /// The name of the first colour in table order with this value; 0, or -1 with `name`
  /// unchanged (so the value of "Cyan" gives "Aqua").
  int GetColorName(ColorRef color, std::wstring& name) const;

 private:
  // The group and member of a colour index; false outside the table.
  bool Locate(int index, const ColorGroup*& group, std::size_t& member) const;

  std::array<ColorGroup, kNumGroups> mGroups;
  int mNumColors = 0;
};
