/*
 * Builds the plot-properties dialog's whole layout at compile time as one constant table. Each
 * entry gives a control's id, kind, caption, x, y, width and height in dialog units, plus flags
 * where any are given. The table is then wrapped with the title and size into a single
 * DialogTemplate that is handed out by reference. Group boxes and the static captions that nothing
 * addresses carry kNoControlId, and every other control uses a PlotPropertiesId value, so a
 * control can be found by its id.
 */
#include "dialogs/PlotPropertiesTemplate.h"

#include <array>

namespace {

using namespace PlotPropertiesId;
using K = ControlKind;
// Read-only marks the fields the user can only look at: the three file paths, the TTL hex value
// and the two cell lists.
constexpr unsigned kRO = ControlFlag::kReadOnly;
// Digits-only marks the numeric edits: the TTL decimal and hex edits, bins, trials and the four
// times. These flags are bit masks, so the hex edit combines both with |.
constexpr unsigned kDigits = ControlFlag::kDigitsOnly;

// Places TTL bit box i at column x on the single row y = 98, 8 by 8 units, with no caption.
// Callers pass x so that each group of four bits is set apart by a wider gap (bit 3 at 107, bit 4
// at 123), with bit 0 leftmost.
constexpr ControlTemplate Bit(int i, int x) {
  // The id is an offset from kTtlBit0, so control kTtlBit0 + i maps straight back to bit i.
  return {kTtlBit0 + i, K::CheckBox, L"", x, 98, 8, 8, ControlFlag::kNone};
}

// The three file edits sit on the rows of their combos and overlap them (combo from x 64, edit
// from x 68). The group boxes bound their rows: object selection from y 4 to 144, cell selection
// from 148 to 187, data properties from 191 to 264. The four µs captions at x 314 line up with the
// time edits, which end at x 310.
constexpr std::array kControls{
    ControlTemplate{kNoControlId, K::GroupBox, L"Falcora Object Selection", 6, 4, 342, 140},
    ControlTemplate{kNoControlId, K::Label, L"Data Source 1:", 13, 22, 49, 8},
    ControlTemplate{kDataSource1Combo, K::ComboBox, L"", 64, 17, 78, 74},
    ControlTemplate{kDataSource1FileEdit, K::Edit, L"", 68, 17, 249, 12, kRO},
    ControlTemplate{kBrowseDataSource1, K::PushButton, L"...", 323, 19, 19, 9},
    ControlTemplate{kDataSource2Label, K::Label, L"Data Source 2:", 13, 38, 49, 8},
    ControlTemplate{kDataSource2Combo, K::ComboBox, L"", 64, 33, 78, 79},
    ControlTemplate{kDataSource2FileEdit, K::Edit, L"", 68, 33, 249, 12, kRO},
    ControlTemplate{kBrowseDataSource2, K::PushButton, L"...", 324, 35, 19, 9},
    ControlTemplate{kTriggerSourceLabel, K::Label, L"Trigger Source:", 12, 53, 50, 8},
    ControlTemplate{kTriggerSourceCombo, K::ComboBox, L"", 64, 48, 78, 79},
    ControlTemplate{kTriggerFileEdit, K::Edit, L"", 68, 48, 249, 12, kRO},
    ControlTemplate{kBrowseTriggerSource, K::PushButton, L"...", 324, 50, 19, 9},
    ControlTemplate{kUseEventStringCheck, K::CheckBox, L"Use Event String:", 22, 67, 69, 10},
    ControlTemplate{kEventStringEdit, K::Edit, L"", 95, 65, 218, 13},
    ControlTemplate{kUseTtlCheck, K::CheckBox, L"Use TTL Value (Dec):", 22, 83, 80, 10},
    ControlTemplate{kTtlValueEdit, K::Edit, L"", 105, 80, 46, 13, kDigits},
    ControlTemplate{kHexLabel, K::Label, L"Hex:", 171, 84, 16, 8},
    ControlTemplate{kTtlHexEdit, K::Edit, L"", 190, 80, 46, 13, kDigits | kRO},
    ControlTemplate{kTtlBitsLabel, K::Label, L"TTL Bits:", 46, 98, 28, 8},
    Bit(0, 78),
    Bit(1, 87),
    Bit(2, 97),
    Bit(3, 107),
    Bit(4, 123),
    Bit(5, 133),
    Bit(6, 143),
    Bit(7, 153),
    Bit(8, 169),
    Bit(9, 179),
    Bit(10, 189),
    Bit(11, 199),
    Bit(12, 216),
    Bit(13, 225),
    Bit(14, 235),
    Bit(15, 245),
    ControlTemplate{kTriggerCellLabel, K::Label, L"Cell Number:", 23, 114, 42, 8},
    ControlTemplate{kTriggerCellCombo, K::ComboBox, L"", 69, 110, 48, 121},
    ControlTemplate{kClearBeforeTriggerCheck, K::CheckBox, L"Clear Data Before Each Trigger", 15,
                    127, 115, 10},
    ControlTemplate{kNoControlId, K::GroupBox, L"Cell Selection", 5, 148, 342, 39},
    ControlTemplate{kDataSource1CellsLabel, K::Label, L"Data Source 1 Cell Number Selection:", 13,
                    161, 120, 8},
    ControlTemplate{kDataSource1CellCombo, K::ComboBox, L"", 135, 156, 61, 121},
    ControlTemplate{kDataSource1CellsEdit, K::Edit, L"", 200, 157, 91, 12, kRO},
    ControlTemplate{kClearDataSource1Cells, K::PushButton, L"Clear", 296, 157, 35, 11},
    ControlTemplate{kDataSource2CellsLabel, K::Label, L"Data Source 2 Cell Number Selection:", 13,
                    172, 120, 8},
    ControlTemplate{kDataSource2CellCombo, K::ComboBox, L"", 135, 170, 61, 125},
    ControlTemplate{kDataSource2CellsEdit, K::Edit, L"", 200, 170, 91, 12, kRO},
    ControlTemplate{kClearDataSource2Cells, K::PushButton, L"Clear", 296, 171, 35, 11},
    ControlTemplate{kNoControlId, K::GroupBox, L"Data Properties", 6, 191, 342, 73},
    ControlTemplate{kNumBinsLabel, K::Label, L"Number of Bins:", 28, 205, 52, 8},
    ControlTemplate{kNumBinsEdit, K::Edit, L"", 100, 201, 37, 13, kDigits},
    ControlTemplate{kMaxTrialsLabel, K::Label, L"Max Trials Displayed:", 28, 219, 68, 8},
    ControlTemplate{kMaxTrialsEdit, K::Edit, L"", 100, 215, 37, 13, kDigits},
    ControlTemplate{kLogXAxisCheck, K::CheckBox, L"Logarithmic X Axis", 28, 233, 73, 11},
    ControlTemplate{kAutoScaleCheck, K::CheckBox, L"Auto Scale Y Axis", 103, 233, 71, 10},
    ControlTemplate{kUpdatePlotData, K::PushButton, L"Update Plot Data", 25, 245, 86, 11},
    ControlTemplate{kPreTriggerTimeLabel, K::Label, L"Pre Trigger Time:", 191, 204, 56, 8},
    ControlTemplate{kPreTriggerTimeEdit, K::Edit, L"", 256, 200, 54, 13, kDigits},
    ControlTemplate{kPostTriggerTimeLabel, K::Label, L"Post Trigger Time:", 191, 217, 59, 8},
    ControlTemplate{kPostTriggerTimeEdit, K::Edit, L"", 256, 214, 54, 13, kDigits},
    ControlTemplate{kArtifactTimeLabel, K::Label, L"Artifact Time:", 191, 232, 44, 8},
    ControlTemplate{kArtifactTimeEdit, K::Edit, L"", 256, 228, 54, 13, kDigits},
    ControlTemplate{kBinTimeLabel, K::Label, L"Bin Time", 191, 246, 27, 8},
    ControlTemplate{kBinTimeEdit, K::Edit, L"", 256, 242, 54, 13, kDigits},
    ControlTemplate{kNoControlId, K::Label, L"\u00B5s", 314, 205, 8, 8},
    ControlTemplate{kNoControlId, K::Label, L"\u00B5s", 314, 217, 8, 8},
    ControlTemplate{kNoControlId, K::Label, L"\u00B5s", 314, 233, 8, 8},
    ControlTemplate{kNoControlId, K::Label, L"\u00B5s", 314, 247, 8, 8},
};

// Width 353 and height 268 leave a small margin around group boxes that reach x 348 and y 264. A
// new control must fit inside these bounds, or these two numbers must grow.
constexpr DialogTemplate kTemplate{L"Plot Properties", 353, 268, kControls};

}  // namespace

// Returns the namespace-scope constant, which has static storage, so the reference stays valid for
// the whole run and every caller shares the one table.
const DialogTemplate& PlotPropertiesTemplate() { return kTemplate; }
