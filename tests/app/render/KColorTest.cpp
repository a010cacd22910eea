/*
 * Checks the 81-entry KColor table by index and by value. Lookups return 0 and fill their
 * out-parameter. Indices 81 and -1 return -1 and leave the out-parameter unchanged. A lookup by
 * value returns the first name in table order that has that value.
 */
#include "render/KColor.h"

#include <gtest/gtest.h>

namespace {

TEST(KColor, SpotChecks) {
  KColor table;
  int count = 0;
  EXPECT_EQ(table.GetNumColors(count), 0);
  EXPECT_EQ(count, 81);

  ColorRef color = 0x123456;
  EXPECT_EQ(table.GetColorByIndex(80, color), 0);
  EXPECT_EQ(color, 0x000002u);  // "Black" is red 2, never 0
  EXPECT_EQ(table.GetColorByIndex(0, color), 0);
  EXPECT_EQ(color, 0x0000FFu);  // "Red" sits in the low byte

  for (int bad : {81, -1}) {
    SCOPED_TRACE(bad);
    ColorRef untouched = 0xABCDEF;
    EXPECT_EQ(table.GetColorByIndex(bad, untouched), -1);
    EXPECT_EQ(untouched, 0xABCDEFu);
    std::wstring name = L"keep";
    EXPECT_EQ(table.GetColorNameByIndex(bad, name), -1);
    EXPECT_EQ(name, L"keep");
  }

  std::wstring name;
  EXPECT_EQ(table.GetColorNameByIndex(17, name), 0);
  EXPECT_EQ(name, L"Cyan");
  ColorRef cyan = 0;
  ASSERT_EQ(table.GetColorByIndex(17, cyan), 0);
  // Index 17 is "Cyan", but looking up its value gives "Aqua", so the search by value stops at the
  // first match.
  EXPECT_EQ(table.GetColorName(cyan, name), 0);
  EXPECT_EQ(name, L"Aqua");  // the first colour in table order with that value

  name = L"keep";
  // Zero matches no entry, since "Black" is stored as 2, so the lookup fails and the name is kept.
  EXPECT_EQ(table.GetColorName(0x000000, name), -1);
  EXPECT_EQ(name, L"keep");

  EXPECT_EQ(table.GetColorNameByIndex(69, name), 0);
  EXPECT_EQ(name, L"saddlebrown");
}

}  // namespace
