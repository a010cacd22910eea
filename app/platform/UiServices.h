#pragma once
// What the program takes from a desktop framework: message boxes and file dialogs. The
// engine (plots, models, container, log, commands) talks only to this interface, so it runs
// and is tested without a display; the shell provides the Qt implementation.

#include <optional>
#include <string>

#include "platform/DisplayProperties.h"

/// The title the framework's own message boxes carry.
inline constexpr wchar_t kFrameworkTitle[] = L"Tessavue";

enum class MessageIcon { None, Error };

/// One open or save dialog. `filter` is the framework's form: pairs of description and
/// patterns separated by '|', ended by "||", e.g. "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||".
struct FileDialogRequest {
  std::wstring title;
  std::wstring filter;
  std::wstring defaultExtension;  ///< e.g. ".cfg"; may carry a leading '*'
  std::wstring defaultFileName;   ///< save dialogs: the name offered; may be empty
  std::wstring initialDirectory;  ///< empty: the implementation's choice
  bool promptOverwrite = false;   ///< save dialogs: ask before replacing an existing file
};

class UiServices {
 public:
  virtual ~UiServices() = default;

  /// A message box with an OK button. May be called from any thread and under any lock: the
  /// box is handed to the UI thread and shown once control is back in its event loop (so
  /// after every lock of the caller is released); the call returns at once and never waits
  /// for the user. A box equal to one still waiting to be shown is merged into it.
  virtual void ShowMessage(const std::wstring& text, const std::wstring& title = kFrameworkTitle,
                           MessageIcon icon = MessageIcon::None) = 0;

  /// Modal file dialogs: UI thread only, with no lock held. The chosen path, or nothing when
  /// the user cancels.
  virtual std::optional<std::wstring> GetOpenFileName(const FileDialogRequest& request) = 0;
  virtual std::optional<std::wstring> GetSaveFileName(const FileDialogRequest& request) = 0;

  /// A modal question with Yes and No buttons: UI thread only, with no lock held. True for
  /// Yes; No and closing the box give false.
  virtual bool AskYesNo(const std::wstring& text, const std::wstring& title = kFrameworkTitle) = 0;

  /// The modal plot-properties dialog of the plot named `plotName` (unique among the plots);
  /// `isLive` and `plotType` (the kind number 0..13) choose its controls, which apply each
  /// setting by plot name as it changes. UI thread only, with no lock held.
  virtual void ShowPlotProperties(const std::wstring& plotName, bool isLive, int plotType) = 0;

  /// The modal "Display Properties" dialog, showing `properties`: UI thread only, with no lock
  /// held. True when the user pressed OK with valid values, which are then written back into
  /// `properties`; false on Cancel, with `properties` untouched (what a refused OK had
  /// collected is dropped, so the next showing starts from the plot's values again).
  virtual bool ShowDisplayProperties(DisplayProperties& properties) = 0;

  /// The modal "Connection Properties" dialog, offering `serverName` (a computer name or an
  /// address) with the keyboard focus in its field: UI thread only, with no lock held. OK:
  /// true, `serverName` := the text as typed; Cancel: false, `serverName` untouched.
  virtual bool AskServerName(std::wstring& serverName) = 0;
  /// The modal "About Tessavue" dialog with the program's name and version: UI thread only,
  /// with no lock held.
  virtual void ShowAbout() = 0;
};
