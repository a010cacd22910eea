#pragma once
// The Qt side of UiServices. Build it on the UI thread after the QApplication and destroy it
// before; every later call may come from any thread (file dialogs: UI thread only).
//
// Boxes go through a NoticeQueue: the caller's thread only queues the text and posts one
// queued call to the UI thread, then returns. The UI thread shows the waiting boxes one after
// the other (application-modal, OK button) once its event loop runs again, so no box is ever
// shown under a lock of the engine, and a storm of boxes is merged.
//
// A box nobody answered (dropped at the program's end, closed by itself, or still open when
// the event loops ended) is written to the log given to SetLog, so what it said is kept.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QPointer>
#include <QString>

#include "platform/NoticeQueue.h"
#include "platform/UiServices.h"
#include "render/KColor.h"

class LogFile;
class PlotContainer;
class QDialog;
class QMessageBox;
class QObject;
class QWidget;
struct ServerObjectLists;

class QtUiServices : public UiServices {
 public:
  explicit QtUiServices(QWidget* parent = nullptr);
  ~QtUiServices() override;
  QtUiServices(const QtUiServices&) = delete;
  QtUiServices& operator=(const QtUiServices&) = delete;

  /// The window that owns the boxes and dialogs (may be null). UI thread.
  void SetParentWidget(QWidget* parent);
  /// Where the plot-properties dialog reads and writes the plots' settings, and the server's
  /// objects it offers (neither owned; both null: the dialog opens nothing). UI thread.
  void SetPlotPropertiesSources(PlotContainer* container, const ServerObjectLists* serverObjects);
  /// Where the boxes nobody answered are written, at WARNING (not owned; null: nowhere). UI
  /// thread; reset it before the log goes.
  void SetLog(LogFile* log);

  void ShowMessage(const std::wstring& text, const std::wstring& title = kFrameworkTitle,
                   MessageIcon icon = MessageIcon::None) override;
  std::optional<std::wstring> GetOpenFileName(const FileDialogRequest& request) override;
  std::optional<std::wstring> GetSaveFileName(const FileDialogRequest& request) override;
  bool AskYesNo(const std::wstring& text, const std::wstring& title = kFrameworkTitle) override;
  /// The DisplayPlotPropertiesDlg over the container given to SetPlotPropertiesSources.
  void ShowPlotProperties(const std::wstring& plotName, bool isLive, int plotType) override;
  /// The dialog over a copy of `properties`, which gets the values of an accepted OK.
  bool ShowDisplayProperties(DisplayProperties& properties) override;
  /// The NetworkingDlg, offering `serverName`.
  bool AskServerName(std::wstring& serverName) override;
  /// The AboutDlg.
  void ShowAbout() override;

  // ---- The end of the program ---------------------------------------------------------------
  /// The event loop is ending: from now on boxes wait for ShowWaitingBoxes (one shown by the
  /// loop now would close with it at once, unread). UI thread.
  void HoldBoxesForTheEnd();
  /// Shows the boxes still waiting at once (one after the other), for the end of the
  /// program, when the event loop that would show them has stopped. UI thread, no lock held.
  void ShowWaitingBoxes();
  /// The program ends now: no box is shown any more; the boxes waiting go to the log. The box
  /// open now closes once the event loops are told to end. UI thread.
  void DropWaitingBoxes();
  /// The program is ending with nobody there to answer (a termination signal, a picture made
  /// without a display): the boxes waiting now go to the log instead, and each box shown from
  /// now on closes by itself after kUnattendedBoxMs unless answered before. UI thread.
  void ShowBoxesUnattended();
  static constexpr int kUnattendedBoxMs = 5000;

  /// Called on the UI thread with each box (notices and questions) just before it is shown
  /// (tests dismiss it).
  void SetOnBoxShown(std::function<void(QMessageBox&)> hook);
  /// Called on the UI thread with each dialog (plot and display properties, connection,
  /// about) just before it runs.
  void SetOnDialogShown(std::function<void(QDialog&)> hook);

 private:
  void DrainNotices();
  /// Writes every waiting box to the log and forgets it.
  void LogWaitingBoxes();
  void LogUnanswered(const Notice& notice);

  NoticeQueue mNotices;
  std::unique_ptr<QObject> mReceiver;  ///< lives on the UI thread; queued drains target it
  QPointer<QWidget> mParent;
  PlotContainer* mPlotContainer = nullptr;
  const ServerObjectLists* mServerObjects = nullptr;
  LogFile* mLog = nullptr;
  std::function<void(QMessageBox&)> mOnBoxShown;
  std::function<void(QDialog&)> mOnDialogShown;
  bool mHeld = false;        ///< HoldBoxesForTheEnd: the boxes wait for ShowWaitingBoxes
  bool mDropped = false;     ///< DropWaitingBoxes: no box is shown any more
  bool mUnattended = false;  ///< ShowBoxesUnattended: each box closes by itself
  const KColor mColors;      ///< the named colours the dialogs offer
};

/// The framework's filter "Desc (*.a)|*.a|All Files (*.*)|*.*||" in Qt's form
/// "Desc (*.a);;All Files (*)": ';' between patterns becomes ' ', and "*.*" matches every name.
QString ToQtFileFilter(const std::wstring& filter);
/// The suffix a save dialog appends to a name typed without one: the default extension without
/// its leading "*." or "."; empty when it holds a wildcard (".q*").
QString ToDefaultSuffix(const std::wstring& defaultExtension);
