/*
 * Builds the right-click menu of a grid cell as a list of id and text items, then carries out the
 * id chosen from it against the plot container and canvas. MenuAt asks the canvas what lies under
 * the click and classifies it as a plot, an empty cell or no cell. It passes that to
 * ContextMenuItems, together with whether a cut is still held and whether the status strip shows.
 * Execute later receives the chosen id with the same row and column. Execute, HoldsCut and Paste
 * share the cut state, which HoldsCut checks against the container by plot name each time it is
 * asked.
 */
#include "shell/ContextMenu.h"

#include <array>

#include "container/PlotContainer.h"
#include "plots/PlotType.h"
#include "shell/Canvas.h"

namespace {

using namespace ContextCommand;

// Pairs a plot kind with its menu text; the entry at index i answers command id kCreateFirst + i.
struct CreateItem {
  int type;
  const wchar_t* text;
};

// In menu order, from id 2030 on.
constexpr std::array<CreateItem, 14> kCreateItems{{
    {Peth, L"Create Peri Event Time Histogram (PETH) - Real Time"},
    {PethFile, L"Create Peri Event Time Histogram (PETH) - File"},
    {Isi, L"Create Inter Spike Interval Histogram (ISI) - Real Time"},
    {IsiFile, L"Create Inter Spike Interval Histogram (ISI) - File"},
    {Xcr, L"Create Cross Correlation Histogram (XCR) - Real Time"},
    {XcrFile, L"Create Cross Correlation Histogram (XCR) - File"},
    {Raster, L"Create Raster - Real Time"},
    {RasterFile, L"Create Raster - File"},
    {Fft, L"Create Fast Fourier Transform (FFT) - Real Time"},
    {FftFile, L"Create Fast Fourier Transform (FFT) - File"},
    {CscAverage, L"Create CSC (EEG) Average Display - Real Time"},
    {CscAverageFile, L"Create CSC (EEG) Average Display - File"},
    {CscOverlay, L"Create CSC (EEG) Overlay Display - Real Time"},
    {CscOverlayFile, L"Create CSC (EEG) Overlay Display - File"},
}};
// Keeps the table exactly as long as the id range (2043 - 2030 + 1 = 14), so the index in
// PlotTypeOfCreateCommand stays inside the array.
static_assert(kCreateItems.size() == kCreateLast - kCreateFirst + 1);

// Default id 0 with empty text, which ContextMenuItem treats as a separator.
const ContextMenuItem kSeparator{};
const ContextMenuItem kPasteItem{kPastePlot, L"Paste Plot"};

}  // namespace

// Maps a create id to its kind by offset into the table: 2033 gives index 3, IsiFile. Any id
// outside 2030..2043 gives -1, so Execute's default branch ignores commands it does not know.
int PlotTypeOfCreateCommand(int id) {
  if (id < kCreateFirst || id > kCreateLast) return -1;
  return kCreateItems[static_cast<std::size_t>(id - kCreateFirst)].type;
}

std::vector<ContextMenuItem> ContextMenuItems(CellContent cell, bool pasteOffered,
                                              bool stripShown) {
  std::vector<ContextMenuItem> items;
  if (cell == CellContent::Plot) {
    items.push_back({kPlotProperties, L"Plot Properties"});
    items.push_back({kDisplayProperties, L"Display Properties"});
    items.push_back({kClearData, L"Clear Data"});
    items.push_back({kDeletePlot, L"Delete Plot"});
    items.push_back({kCutPlot, L"Cut Plot"});
    if (pasteOffered) items.push_back(kPasteItem);
    items.push_back({kWriteDataFile, L"Write Current Data To File"});
    items.push_back(kSeparator);
  } else if (cell == CellContent::Empty) {
    // Create ids are numbered by position, not taken from the table's type, so menu ids stay
    // 2030..2043 in table order.
    for (std::size_t i = 0; i < kCreateItems.size(); ++i) {
      items.push_back({kCreateFirst + static_cast<int>(i), kCreateItems[i].text});
      // A separator follows each odd index, after each real-time/File pair: after 2031, 2033, ...
      // and 2043, so the last pair is also separated from Paste.
      if (i % 2 == 1) items.push_back(kSeparator);
    }
    if (pasteOffered) items.push_back(kPasteItem);
  }
  // The whole-grid items come for every click, including a click on no cell, where they are the
  // only items.
  items.push_back({kShowAllStats, L"Show All Plots Stat Windows"});
  items.push_back({kHideAllStats, L"Hide All Plots Stat Windows"});
  items.push_back({kClearAllData, L"Clear All Data Plots"});
  items.push_back({kDeleteAllPlots, L"Delete All Data Plots"});
  items.push_back(kSeparator);
  // The item toggles to the opposite of the strip's current state.
  items.push_back(stripShown ? ContextMenuItem{kHideStatusStrip, L"Hide Connection Status Bar"}
                             : ContextMenuItem{kShowStatusStrip, L"Display Connection Status Bar"});
  return items;
}

ContextMenuController::ContextMenuController(PlotContainer& container, Canvas& canvas)
    : mContainer(container), mCanvas(canvas) {}

std::vector<ContextMenuItem> ContextMenuController::MenuAt(int x, int y, int& row, int& column) {
  row = -1;
  column = -1;
  // A true result means a plot is there. On false, a positive row and column still name an empty
  // cell; any other value counts as no cell.
  const bool plot = mCanvas.GetCellAtPoint(x, y, row, column);
  const CellContent cell =
      plot ? CellContent::Plot : (row > 0 && column > 0 ? CellContent::Empty : CellContent::None);
  // HoldsCut runs before the list is built, so a stale cut is dropped and "Paste Plot" is not
  // offered for it.
  return ContextMenuItems(cell, HoldsCut(), mCanvas.GetShowConnectionStatus());
}

// A cut stays valid only while the container still reports a plot at the cut cell under the same
// name. If a script moves plot "A" from (1,2), the lookup at (1,2) then fails or returns another
// name, and the cut is dropped for good.
bool ContextMenuController::HoldsCut() {
  if (!mCutHeld) return false;
  std::wstring name;
  if (mContainer.GetPlotName(mCut.row, mCut.column, name) != 0 || name != mCut.name) {
    mCutHeld = false;
  }
  return mCutHeld;
}

ContextMenuController::Effects ContextMenuController::Execute(int command, int row, int column) {
  Effects effects;
  std::wstring name;
  // The return value is ignored on purpose; the per-plot commands below are handed whatever name
  // this leaves.
  mContainer.GetPlotName(row, column, name);  // empty when the cell holds no plot
  switch (command) {
    case kPlotProperties: mContainer.ShowProperties(name); break;
    case kDisplayProperties: mContainer.ShowDisplayProperties(name); break;
    case kClearData: mContainer.ClearData(name); break;
    case kDeletePlot:
      mContainer.DeletePlot(row, column);
      // Only a cut of the deleted plot fails the recheck; a cut of another plot survives.
      HoldsCut();  // a cut of this plot goes with it
      break;
    case kCutPlot:
      // Cutting an empty cell leaves no cut held, although mCut is still overwritten.
      mCutHeld = !name.empty();
      mCut = Cut{name, row, column};
      break;
    case kPastePlot: Paste(row, column); break;
    case kWriteDataFile: mContainer.WriteDataFile(name); break;
    case kShowAllStats:
    case kHideAllStats: mContainer.SetAllStatsVisible(command == kShowAllStats); break;
    case kClearAllData: mContainer.ClearAllData(); break;
    case kDeleteAllPlots:
      mContainer.DeleteAllPlots();
      mCutHeld = false;
      effects.updateScrollBars = true;  // the grid is back to one cell
      break;
    case kShowStatusStrip:
    case kHideStatusStrip:
      mCanvas.SetShowConnectionStatus(command == kShowStatusStrip);
      effects.updateScrollBars = true;  // the plot area changed its height
      break;
    default:
      if (const int type = PlotTypeOfCreateCommand(command); type >= 0) {
        // A create command on the clicked cell adds a plot of the mapped kind with an empty name.
        mContainer.AddPlot(L"", type, row, column);
      }
      break;
  }
  return effects;
}

void ContextMenuController::Paste(int row, int column) {
  // The cut is consumed before anything moves, so one cut pastes at most once, and pasting onto
  // its own cell only drops it.
  if (!HoldsCut()) return;
  const Cut cut = mCut;
  mCutHeld = false;
  if (cut.row == row && cut.column == column) return;
  // The cut plot is parked, the target's plot (if any) takes the cut cell, and the cut plot
  // the target cell: the two change places. An empty target has nothing to move.
  mContainer.ChangePlotPosition(cut.row, cut.column, -1, -1);
  // Example: cut A at (1,1), paste on (2,3) holding B. A is parked, B goes to (1,1), and A goes to
  // (2,3).
  std::wstring target;
  // When the target cell is empty the lookup fails and only the cut plot moves.
  if (mContainer.GetPlotName(row, column, target) == 0) {
    mContainer.ChangePlotPosition(row, column, cut.row, cut.column);
  }
  mContainer.ChangePlotPosition(-1, -1, row, column);
}
