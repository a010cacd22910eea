// The main window's menu commands and its context menu: each hands the work to the object
// that does it (the script processor, the container, the server commands, the context-menu
// controller, the bitmap snapshot), then brings the scroll bars and the picture up to date.

#include <vector>

#include <QAction>
#include <QMenu>

#include "platform/UiServices.h"
#include "shell/BitmapSnapshot.h"
#include "shell/CanvasWidget.h"
#include "shell/ContextMenu.h"
#include "shell/MainWindow.h"
#include "shell/ServerCommands.h"
#include "shell/TessavueContext.h"

namespace {

// Builds the server commands' targets from the context's members in the order the aggregate
// declares them. A new bundle is made on each call.
ServerCommands::Targets ServerTargets(TessavueContext& context) {
  return {context.ui,  context.streamingClient, context.serverObjects, context.plotContainer,
          context.log, context.setupServer};
}

}  // namespace

void MainWindow::OnOpenConfigurationFile() {
  mContext.configFileProcessor.OpenScriptFromDialog();
  // Without a session (before InitWindow) the script still runs, but FollowSetup is not called.
  if (mSession) mSession->FollowSetup();
  // Whatever the script did (or failed to do) to the grid, the bars follow it.
  UpdateHorizontalScrollBar();
  UpdateVerticalScrollBar();
  OnRedraw();
}

void MainWindow::OnSaveConfigurationFile() { mContext.configFileProcessor.SaveSetupFromDialog(); }

void MainWindow::OnSaveDisplayToBitmap() { SaveDisplayToBitmap(*mSurface, mContext.ui); }

// Page codes ignore the thumb argument, so 0 is passed.
void MainWindow::OnPageRight() { OnHScroll(ScrollModel::ScrollCode::PageForward, 0); }

void MainWindow::OnPageLeft() { OnHScroll(ScrollModel::ScrollCode::PageBack, 0); }

// Up maps to PageBack because vertical offsets grow downward as negative tops. In
// ScrollVertically, PageBack raises top toward 0, the grid's first row.
void MainWindow::OnPageUp() { OnVScroll(ScrollModel::ScrollCode::PageBack, 0); }

void MainWindow::OnPageDown() { OnVScroll(ScrollModel::ScrollCode::PageForward, 0); }

void MainWindow::OnAddRow() {
  mContext.plotContainer.AddRow();
  UpdateHorizontalScrollBar();
  UpdateVerticalScrollBar();
  OnRedraw();
}

void MainWindow::OnAddColumn() {
  mContext.plotContainer.AddColumn();
  UpdateHorizontalScrollBar();
  UpdateVerticalScrollBar();
  OnRedraw();
}

void MainWindow::OnConnectToServer() {
  // Connect needs the session's server name, so nothing happens before InitWindow. Disconnect
  // below runs without a session.
  if (mSession == std::nullopt) return;
  ServerCommands::Connect(ServerTargets(mContext), mSession->ServerName());
  // Accept runs on the session's watch after the command, whatever the command's outcome.
  mSession->Watch().Accept();
  OnRedraw();
}

void MainWindow::OnDisconnectFromServer() {
  ServerCommands::Disconnect(ServerTargets(mContext));
  if (mSession) mSession->Watch().Accept();
  OnRedraw();
}

void MainWindow::OnUpdateRealTimeObjects() {
  ServerCommands::UpdateObjects(ServerTargets(mContext));
}

void MainWindow::OnAbout() { mContext.ui.ShowAbout(); }

void MainWindow::OnExit() { close(); }

void MainWindow::ShowContextMenu(int x, int y) {
  int row = -1;
  int column = -1;
  // MenuAt fills row and column for the point. They start at -1 and are handed unchanged to
  // OnContextCommand.
  const std::vector<ContextMenuItem> items = mContextMenu->MenuAt(x, y, row, column);
  QMenu menu(this);
  for (const ContextMenuItem& item : items) {
    // Id 0 marks a separator. Every other item stores its id in the action's data, which is how
    // the chosen action is turned back into a command.
    if (item.id == 0) {
      menu.addSeparator();
    } else {
      menu.addAction(QString::fromStdWString(item.text))->setData(item.id);
    }
  }
  // A test chooser replaces the blocking exec. Otherwise the menu opens at the client point mapped
  // to screen coordinates, and exec returns null when the menu is dismissed.
  QAction* chosen = mContextMenuChooser ? mContextMenuChooser(menu)
                                        : menu.exec(ClientArea()->mapToGlobal(QPoint(x, y)));
  // A dismissed menu or an action without an id runs nothing and draws nothing.
  if (chosen != nullptr && chosen->data().toInt() != 0) {
    OnContextCommand(chosen->data().toInt(), x, y, row, column);
  }
}

// The point is accepted but unused; only the cell goes to Execute.
void MainWindow::OnContextCommand(int command, int /*x*/, int /*y*/, int row, int column) {
  const ContextMenuController::Effects effects = mContextMenu->Execute(command, row, column);
  // The bars are recomputed only when Execute reports that the grid changed, but the redraw always
  // follows.
  if (effects.updateScrollBars) {
    UpdateHorizontalScrollBar();
    UpdateVerticalScrollBar();
  }
  OnRedraw();
}

void MainWindow::SetContextMenuChooser(std::function<QAction*(QMenu&)> chooser) {
  mContextMenuChooser = std::move(chooser);
}
