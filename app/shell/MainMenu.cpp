/*
 * Builds the main window's menu bar through one helper. The helper creates each action, stores its
 * command id as the action's data, binds an optional shortcut and connects the action to a member
 * function of the window. FindMenuAction later finds an action by that stored id, searching every
 * menu of the bar.
 */
#include "shell/MainMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "shell/MainWindow.h"

namespace {

// handler is a MainWindow member function taking no arguments. The window is the connection's
// context object, so Qt drops the connection when the window is destroyed.
QAction* AddItem(QMenu* menu, const QString& text, int id, void (MainWindow::*handler)(),
                 MainWindow& window, QKeySequence key = {}) {
  QAction* action = menu->addAction(text);
  action->setData(id);
  // The default empty key sequence means the item gets no shortcut.
  if (!key.isEmpty()) {
    action->setShortcut(key);
    // The arrow keys scroll wherever the focus is in the window.
    action->setShortcutContext(Qt::WindowShortcut);
  }
  QObject::connect(action, &QAction::triggered, &window,
                   [&window, handler] { (window.*handler)(); });
  return action;
}

}  // namespace

void BuildMainMenu(MainWindow& window) {
  using namespace MenuCommand;
  QMenuBar* bar = window.menuBar();

  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  AddItem(file, QStringLiteral("Open Configuration File"), kOpenConfigurationFile,
          &MainWindow::OnOpenConfigurationFile, window);
  AddItem(file, QStringLiteral("Save Configuration File"), kSaveConfigurationFile,
          &MainWindow::OnSaveConfigurationFile, window);
  file->addSeparator();
  AddItem(file, QStringLiteral("Save Dispaly To Bitmap"), kSaveDisplayToBitmap,
          &MainWindow::OnSaveDisplayToBitmap, window);
  file->addSeparator();
  AddItem(file, QStringLiteral("E&xit"), kExit, &MainWindow::OnExit, window);

  QMenu* view = bar->addMenu(QStringLiteral("View"));
  // Only the four View items carry keys: the plain arrow keys.
  AddItem(view, QStringLiteral("Page Right"), kPageRight, &MainWindow::OnPageRight, window,
          QKeySequence(Qt::Key_Right));
  AddItem(view, QStringLiteral("Page Left"), kPageLeft, &MainWindow::OnPageLeft, window,
          QKeySequence(Qt::Key_Left));
  AddItem(view, QStringLiteral("Page Up"), kPageUp, &MainWindow::OnPageUp, window,
          QKeySequence(Qt::Key_Up));
  AddItem(view, QStringLiteral("Page Down"), kPageDown, &MainWindow::OnPageDown, window,
          QKeySequence(Qt::Key_Down));

  QMenu* plots = bar->addMenu(QStringLiteral("Plots"));
  AddItem(plots, QStringLiteral("Add Row"), kAddRow, &MainWindow::OnAddRow, window);
  AddItem(plots, QStringLiteral("Add Column"), kAddColumn, &MainWindow::OnAddColumn, window);

  QMenu* networking = bar->addMenu(QStringLiteral("Networking"));
  AddItem(networking, QStringLiteral("Connect To Server"), kConnectToServer,
          &MainWindow::OnConnectToServer, window);
  AddItem(networking, QStringLiteral("Disconnect From Server"), kDisconnectFromServer,
          &MainWindow::OnDisconnectFromServer, window);
  AddItem(networking, QStringLiteral("Update Falcora Real Time Objects"), kUpdateRealTimeObjects,
          &MainWindow::OnUpdateRealTimeObjects, window);

  QMenu* help = bar->addMenu(QStringLiteral("&Help"));
  AddItem(help, QStringLiteral("&About Tessavue..."), kAbout, &MainWindow::OnAbout, window);
}

QAction* FindMenuAction(MainWindow& window, int id) {
  // findChildren searches recursively, so the actions inside every menu are found. The first
  // action whose data matches wins.
  for (QAction* action : window.menuBar()->findChildren<QAction*>()) {
    // Separators are excluded explicitly from the match.
    if (action->data().toInt() == id && !action->isSeparator()) return action;
  }
  return nullptr;
}
