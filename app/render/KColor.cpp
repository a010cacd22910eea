/*
 * Builds the fixed colour table once and copies it into each KColor, one ColorGroup per table row,
 * counting the colours as it goes. An index counts across the groups in table order. Locate turns
 * an index into a group and member by walking the groups and subtracting their sizes, and both
 * by-index getters rely on it. GetColorName searches by value instead, in the same order, so the
 * first of two equal values wins.
 */
#include "render/KColor.h"

#include <utility>

namespace {

// One table entry: the name points at a string literal, so it lives for the whole program and is
// copied into a std::wstring only when a KColor is built.
struct NamedColor {
  const wchar_t* name;
  ColorRef value;
};

// A group with its members in the order that fixes their indexes.
struct GroupRow {
  const wchar_t* name;
  std::vector<NamedColor> members;
};

// The colour table in its fixed order. Names are kept as they stand, the lower-case ones of
// the Browns included; "Aqua" and "Cyan" share one value, and "Black" is 0x000002, not 0.
const std::vector<GroupRow>& ColorTable() {
  // A function-local static, built on the first call (initialisation is thread-safe since C++11)
  // and shared by every KColor after that.
  static const std::vector<GroupRow> table = {
      {L"Reds",
       {
           {L"Red", MakeColorRef(255, 0, 0)},
           {L"Dark Magenta", MakeColorRef(139, 0, 139)},
           {L"Maroon", MakeColorRef(128, 0, 0)},
           {L"Tomato", MakeColorRef(255, 99, 71)},
           {L"Magenta", MakeColorRef(255, 0, 255)},
           {L"Crimson", MakeColorRef(220, 20, 60)},
           {L"Firebrick", MakeColorRef(178, 34, 34)},
           {L"Dark Red", MakeColorRef(139, 0, 0)},
           {L"Indian Red", MakeColorRef(205, 92, 92)},
       }},
      {L"Blues",
       {
           {L"Blue", MakeColorRef(0, 0, 255)},
           {L"Aqua", MakeColorRef(0, 255, 255)},
           {L"Dark Blue", MakeColorRef(0, 0, 139)},
           {L"Aquamarine", MakeColorRef(127, 255, 212)},
           {L"Azure", MakeColorRef(240, 255, 255)},
           {L"Dodger Blue", MakeColorRef(30, 144, 255)},
           {L"Alice Blue", MakeColorRef(240, 248, 255)},
           {L"Deep Sky Blue", MakeColorRef(0, 191, 255)},
           {L"Cyan", MakeColorRef(0, 255, 255)},
           {L"Dark Cyan", MakeColorRef(0, 139, 139)},
           {L"Medium Slate Blue", MakeColorRef(123, 104, 238)},
           {L"Midnight Blue", MakeColorRef(25, 25, 112)},
           {L"Sky Blue", MakeColorRef(135, 206, 235)},
           {L"Royal Blue", MakeColorRef(65, 105, 225)},
           {L"Medium Aquamarine", MakeColorRef(102, 205, 170)},
           {L"Navy", MakeColorRef(0, 0, 128)},
       }},
      {L"Yellows",
       {
           {L"Yellow", MakeColorRef(255, 255, 0)},
           {L"Light Yellow", MakeColorRef(255, 255, 224)},
           {L"Yellow Green", MakeColorRef(154, 205, 50)},
           {L"Gold", MakeColorRef(255, 215, 0)},
           {L"Light Goldenrod Yellow", MakeColorRef(250, 250, 210)},
           {L"Goldenrod", MakeColorRef(218, 165, 32)},
           {L"Lemon Chiffon", MakeColorRef(255, 250, 205)},
           {L"Dark Goldenrod", MakeColorRef(184, 134, 11)},
           {L"Pale Goldenrod", MakeColorRef(238, 232, 170)},
       }},
      {L"Purples",
       {
           {L"Purple", MakeColorRef(128, 0, 128)},
           {L"Plum", MakeColorRef(221, 160, 221)},
           {L"Medium Purple", MakeColorRef(147, 112, 219)},
           {L"Medium Violet Red", MakeColorRef(199, 21, 133)},
           {L"Lavender", MakeColorRef(230, 230, 250)},
           {L"Indigo", MakeColorRef(75, 0, 130)},
           {L"Pale Violet Red", MakeColorRef(219, 112, 147)},
           {L"Dark Violet", MakeColorRef(148, 0, 211)},
           {L"Violet", MakeColorRef(238, 130, 238)},
           {L"Lavender Blush", MakeColorRef(255, 240, 245)},
       }},
      {L"Oranges",
       {
           {L"Orange", MakeColorRef(255, 165, 0)},
           {L"Dark Orange", MakeColorRef(255, 140, 0)},
           {L"Orange Red", MakeColorRef(255, 69, 0)},
           {L"Papaya Whip", MakeColorRef(255, 239, 213)},
       }},
      {L"Greens",
       {
           {L"Green", MakeColorRef(0, 128, 0)},
           {L"Medium Sea Green", MakeColorRef(60, 179, 113)},
           {L"Olive", MakeColorRef(128, 128, 0)},
           {L"Lime", MakeColorRef(0, 255, 0)},
           {L"Olive Drab", MakeColorRef(107, 142, 35)},
           {L"Green Yellow", MakeColorRef(173, 255, 47)},
           {L"Lawn Green", MakeColorRef(124, 252, 0)},
           {L"Dark Green", MakeColorRef(0, 100, 0)},
           {L"Dark Olive Green", MakeColorRef(85, 107, 47)},
           {L"Light Green", MakeColorRef(144, 238, 144)},
           {L"Forest Green", MakeColorRef(34, 139, 34)},
           {L"Lime Green", MakeColorRef(50, 205, 50)},
       }},
      {L"Whites",
       {
           {L"White", MakeColorRef(255, 255, 255)},
           {L"Khaki", MakeColorRef(240, 230, 140)},
           {L"Antique White", MakeColorRef(250, 235, 215)},
           {L"Ghost White", MakeColorRef(248, 248, 255)},
           {L"White Smoke", MakeColorRef(245, 245, 245)},
           {L"Ivory", MakeColorRef(255, 255, 240)},
           {L"Floral White", MakeColorRef(255, 250, 240)},
       }},
      {L"Browns",
       {
           {L"Brown", MakeColorRef(165, 42, 42)},
           {L"Chocolate", MakeColorRef(210, 105, 30)},
           {L"saddlebrown", MakeColorRef(139, 69, 19)},
           {L"rosybrown", MakeColorRef(188, 143, 143)},
           {L"sandybrown", MakeColorRef(244, 164, 96)},
       }},
      {L"Greys",
       {
           {L"Gray", MakeColorRef(128, 128, 128)},
           {L"Dark Slate Gray", MakeColorRef(47, 79, 79)},
           {L"Light Slate Gray", MakeColorRef(119, 136, 153)},
           {L"Silver", MakeColorRef(192, 192, 192)},
           {L"Dim Gray", MakeColorRef(105, 105, 105)},
           {L"Light Gray", MakeColorRef(211, 211, 211)},
           {L"Slate Gray", MakeColorRef(112, 128, 144)},
           {L"Dark Gray", MakeColorRef(169, 169, 169)},
       }},
      {L"Black",
       {
           {L"Black", MakeColorRef(2, 0, 0)},
       }},
  };
  return table;
}

}  // namespace

KColor::KColor() {
  const std::vector<GroupRow>& table = ColorTable();
  // Bounded by both sizes; the table has exactly kNumGroups rows, so every group is filled. Names
  // and values are pushed together, which keeps colorNames parallel to colors.
  for (std::size_t g = 0; g < mGroups.size() && g < table.size(); ++g) {
    mGroups[g].name = table[g].name;
    for (const NamedColor& c : table[g].members) {
      mGroups[g].colors.push_back(c.value);
      mGroups[g].colorNames.emplace_back(c.name);
      // Ends at 81: the group sizes are 9, 16, 9, 10, 4, 12, 7, 5, 8 and 1.
      ++mNumColors;
    }
  }
}

// Defaulted: the members are standard containers that release their own storage.
KColor::~KColor() = default;

int KColor::GetNumColors(int& count) const {
  // Always succeeds; the count is the one the constructor reached.
  count = mNumColors;
  return 0;
}

bool KColor::Locate(int index, const ColorGroup*& group, std::size_t& member) const {
  // Negative and too-large indexes are refused here, before the walk, so the getters never touch
  // their output on failure.
  if (index < 0 || index >= mNumColors) return false;
  std::size_t rest = static_cast<std::size_t>(index);
  for (const ColorGroup& g : mGroups) {
    // Example: index 30 leaves 21 after Reds (9) and 5 after Blues (16); 5 is below Yellows' 9, so
    // it is Yellows member 5, "Goldenrod".
    if (rest < g.colors.size()) {
      group = &g;
      member = rest;
      return true;
    }
    // Skips a whole group; `rest` stays the offset still to be walked.
    rest -= g.colors.size();
  }
  return false;
}

int KColor::GetColorByIndex(int index, ColorRef& color) const {
  const ColorGroup* group = nullptr;
  std::size_t member = 0;
  if (!Locate(index, group, member)) return -1;
  // Locate has already bounded member by this group's size, so the lookup needs no further check.
  color = group->colors[member];
  return 0;
}

int KColor::GetColorNameByIndex(int index, std::wstring& name) const {
  const ColorGroup* group = nullptr;
  std::size_t member = 0;
  if (!Locate(index, group, member)) return -1;
  // colorNames runs parallel to colors, so the same member gives the name of the value that
  // GetColorByIndex returns.
  name = group->colorNames[member];
  return 0;
}

int KColor::GetColorName(ColorRef color, std::wstring& name) const {
  for (const ColorGroup& g : mGroups) {
    for (std::size_t i = 0; i < g.colors.size(); ++i) {
      // The whole value must match exactly; a value absent from the table, or one that differs in
      // any bit, gives -1.
      if (g.colors[i] == color) {
        name = g.colorNames[i];
        return 0;
      }
    }
  }
  // Reached only after every member of every group has been compared; `name` is left as it was.
  return -1;
}
