#pragma once
// The context menu of a grid cell without the toolkit: which items a right click offers
// (ContextMenuItems) and what each chosen item does (ContextMenuController, which also holds
// the cut that awaits a paste). The shell's glue shows the items as a pop-up menu and hands
// the chosen id back.
//
// The cut is remembered by the plot's name and cell. It is dropped when that plot is deleted,
// on "Delete All Data Plots", after a paste, and as soon as the plot no longer stands at the
// cut cell (moved or deleted by a script): "Paste Plot" is offered, and a paste moves
// anything, only while the cut plot still stands where it was cut.
//
// UI thread only; no lock.

#include <string>
#include <vector>

class Canvas;
class PlotContainer;

/// The context menu's command ids.
namespace ContextCommand {
inline constexpr int kPlotProperties = 2000;
inline constexpr int kDisplayProperties = 2001;
inline constexpr int kDeletePlot = 2002;
inline constexpr int kCutPlot = 2003;
inline constexpr int kPastePlot = 2004;
inline constexpr int kWriteDataFile = 2005;
inline constexpr int kClearData = 2006;
inline constexpr int kShowAllStats = 2007;
inline constexpr int kHideAllStats = 2008;
inline constexpr int kClearAllData = 2009;
inline constexpr int kDeleteAllPlots = 2010;
inline constexpr int kShowStatusStrip = 2020;
inline constexpr int kHideStatusStrip = 2021;
/// The create items 2030..2043, one per plot kind (see PlotTypeOfCreateCommand).
inline constexpr int kCreateFirst = 2030;
inline constexpr int kCreateLast = 2043;
}  // namespace ContextCommand

/// One entry of the menu; id 0 is a separator.
struct ContextMenuItem {
  int id = 0;
  std::wstring text;
  bool operator==(const ContextMenuItem&) const = default;
};

/// What a right click hit.
enum class CellContent { None, Empty, Plot };

/// The kind number a create command makes (2030 Peth, 2031 PethFile, 2032 Isi, ... 2043
/// CscOverlayFile: each real-time kind followed by its File kind); -1 for another id.
int PlotTypeOfCreateCommand(int id);

/// The items for a click on `cell`, in order. A plot cell: its five plot items, "Paste Plot"
/// when `pasteOffered`, "Write Current Data To File" and a separator. An empty cell: the
/// fourteen create items with a separator after each real-time/File pair, then "Paste Plot"
/// when `pasteOffered`. Then for every click the four whole-grid items, a separator, and the
/// status-strip item ("Hide Connection Status Bar" while `stripShown`).
std::vector<ContextMenuItem> ContextMenuItems(CellContent cell, bool pasteOffered, bool stripShown);

class ContextMenuController {
 public:
  /// Neither owned; both must outlive the controller.
  ContextMenuController(PlotContainer& container, Canvas& canvas);

  /// The items for a right click at the client point (x, y), and the cell under it (-1, -1
  /// when none) for Execute.
  std::vector<ContextMenuItem> MenuAt(int x, int y, int& row, int& column);

  /// What the window does after a command beyond its redraw.
  struct Effects {
    /// The grid's extent or the plot area changed: both scroll bars are updated.
    bool updateScrollBars = false;
  };
  /// Carries out `command` for the cell (row, column) it was chosen on.
  Effects Execute(int command, int row, int column);

  /// Whether a cut awaits a paste: the cut plot still stands at its cell. A stale cut is
  /// dropped here.
  bool HoldsCut();

 private:
  void Paste(int row, int column);

  struct Cut {
    std::wstring name;
    int row = -1;
    int column = -1;
  };

  PlotContainer& mContainer;
  Canvas& mCanvas;
  bool mCutHeld = false;
  Cut mCut;
};
