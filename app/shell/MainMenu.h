#pragma once
// The main window's menu bar and its keys: File (open and save the setup, save the display to
// a bitmap, exit), View (the four page commands, also on the arrow keys), Plots (add a row or
// a column), Networking (connect, disconnect, reload the server's objects) and Help (about).
// Each item calls the MainWindow handler of its command and carries its command id as its
// action's data.
//
// UI thread only.

class MainWindow;
class QAction;

/// The menu's command ids.
namespace MenuCommand {
inline constexpr int kOpenConfigurationFile = 32807;
inline constexpr int kSaveConfigurationFile = 32815;
inline constexpr int kSaveDisplayToBitmap = 32792;
inline constexpr int kExit = 57665;
inline constexpr int kPageRight = 32797;
inline constexpr int kPageLeft = 32798;
inline constexpr int kPageUp = 32799;
inline constexpr int kPageDown = 32800;
inline constexpr int kAddRow = 32789;
inline constexpr int kAddColumn = 32790;
inline constexpr int kConnectToServer = 32810;
inline constexpr int kDisconnectFromServer = 32811;
inline constexpr int kUpdateRealTimeObjects = 32813;
inline constexpr int kAbout = 32814;
}  // namespace MenuCommand

/// Builds the menu bar of `window`.
void BuildMainMenu(MainWindow& window);

/// The menu bar's action of command `id`, or null.
QAction* FindMenuAction(MainWindow& window, int id);
