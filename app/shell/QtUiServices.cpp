/*
 * Implements the UI services over Qt widgets: message boxes, yes/no questions, file dialogs and
 * the program's dialogs, all parented to the widget given to SetParentWidget. ShowMessage queues a
 * notice in mNotices and, when Post returns true, posts a queued call to mReceiver. DrainNotices
 * then shows the waiting boxes one at a time on the UI thread. Three flags steer the end of the
 * program. mHeld keeps notices queued until ShowWaitingBoxes drains them. mDropped stops showing
 * boxes and logs the rest. mUnattended closes each box after kUnattendedBoxMs. LogUnanswered
 * writes every box that ended without an answer to the log.
 */
#include "shell/QtUiServices.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "dialogs/DisplayPlotPropertiesDlg.h"
#include "dialogs/DisplayPropertiesPresenter.h"
#include "dialogs/HistogramPropertiesDlg.h"
#include "dialogs/PlotPropertiesPresenter.h"
#include "log/LogFile.h"
#include "log/LogLevel.h"
#include "shell/AboutDlg.h"
#include "shell/NetworkingDlg.h"

namespace {

QString ToQString(const std::wstring& text) { return QString::fromStdWString(text); }

// Shared by the open and save dialogs: open accepts only an existing file, save accepts any name.
// Cancel or an empty selection yields nothing; otherwise the first selected file is returned.
std::optional<std::wstring> RunFileDialog(QWidget* parent, const FileDialogRequest& request,
                                          QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent, ToQString(request.title), ToQString(request.initialDirectory),
                     ToQtFileFilter(request.filter));
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  // An empty result from ToDefaultSuffix means no suffix is added.
  dialog.setDefaultSuffix(ToDefaultSuffix(request.defaultExtension));
  if (mode == QFileDialog::AcceptSave) {
    // The overwrite question is shown only when the request asks for it. A default file name, if
    // any, is preselected.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.promptOverwrite);
    if (!request.defaultFileName.empty()) dialog.selectFile(ToQString(request.defaultFileName));
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdWString();
}

}  // namespace

QString ToQtFileFilter(const std::wstring& filter) {
  const QStringList parts = ToQString(filter).split(QLatin1Char('|'));
  QStringList entries;
  // Reads the parts in description/pattern pairs and ignores a trailing odd part. "Desc
  // (*.a)|*.a|All Files (*.*)|*.*||" splits into six parts. At i = 4 the description is empty, so
  // the loop stops and the result is "Desc (*.a) (*.a);;All Files (*.*) (*)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString description = parts[i].trimmed();
    if (description.isEmpty()) break;  // the "||" that ends the list
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& p : patterns) {
      p = p.trimmed();
      if (p == QLatin1String("*.*")) p = QStringLiteral("*");
    }
    // Qt takes the patterns from the entry's last parentheses, so they are appended even when
    // the description already shows them.
    entries << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                   QLatin1Char(')');
  }
  return entries.join(QStringLiteral(";;"));
}

// "*.cfg" and ".cfg" both become "cfg". ".q*" becomes "q*", which holds a wildcard, so the result
// is empty.
QString ToDefaultSuffix(const std::wstring& defaultExtension) {
  QString suffix = ToQString(defaultExtension);
  if (suffix.startsWith(QLatin1Char('*'))) suffix.remove(0, 1);
  if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
  if (suffix.contains(QLatin1Char('*')) || suffix.contains(QLatin1Char('?'))) return {};
  return suffix;
}

QtUiServices::QtUiServices(QWidget* parent)
    : mReceiver(std::make_unique<QObject>()), mParent(parent) {}

QtUiServices::~QtUiServices() = default;

void QtUiServices::SetParentWidget(QWidget* parent) { mParent = parent; }

void QtUiServices::SetOnBoxShown(std::function<void(QMessageBox&)> hook) {
  mOnBoxShown = std::move(hook);
}

void QtUiServices::ShowMessage(const std::wstring& text, const std::wstring& title,
                               MessageIcon icon) {
  // A drain is posted only when Post returns true; otherwise no call is posted for this notice.
  if (mNotices.Post(text, title, icon)) {
    // A queued call even on the UI thread: the box appears once the current handler (and
    // every lock it holds) is done. Posting an event never waits for the receiving thread.
    QMetaObject::invokeMethod(
        mReceiver.get(), [this] { DrainNotices(); }, Qt::QueuedConnection);
  }
}

void QtUiServices::DrainNotices() {
  // Held, the notices stay queued: the drain of ShowWaitingBoxes takes them.
  while (!mHeld && !mDropped) {
    std::optional<Notice> notice = mNotices.TakeNext();
    if (!notice) break;
    QMessageBox box(
        notice->icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
        ToQString(notice->title), ToQString(notice->DisplayText()), QMessageBox::Ok,
        mParent.data());
    box.setWindowModality(Qt::ApplicationModal);
    bool answered = false;
    // answered is set only when the box emits finished. An exec that returns because the event
    // loops ended leaves it false, and the notice is then logged.
    QObject::connect(&box, &QDialog::finished, [&answered] { answered = true; });
    if (mUnattended) {
      // The timer's context is the box, so the timer is cancelled if the user closes the box
      // first. done() emits finished, which sets answered, so it is cleared again to mark the
      // self-closed box as unanswered.
      QTimer::singleShot(kUnattendedBoxMs, &box, [&box, &answered] {
        box.done(QMessageBox::Ok);
        answered = false;  // closed by itself
      });
    }
    // The hook runs before exec, so a test can schedule the box's dismissal.
    if (mOnBoxShown) mOnBoxShown(box);
    box.exec();
    // The end of the event loops closes a box without finishing it.
    if (!answered) LogUnanswered(*notice);
  }
  // If a drop happened during the drain, the notices still queued go to the log.
  if (mDropped) LogWaitingBoxes();
}

void QtUiServices::LogWaitingBoxes() {
  while (std::optional<Notice> notice = mNotices.TakeNext()) LogUnanswered(*notice);
}

void QtUiServices::LogUnanswered(const Notice& notice) {
  // Without a log, unanswered notices are not recorded.
  if (mLog == nullptr) return;
  // One line of the log: each run of line ends becomes two blanks.
  std::wstring text;
  // Example: "a\r\nb" becomes "a  b". The '\r' appends two blanks, and the '\n' adds nothing
  // because the text already ends in two blanks.
  for (const wchar_t c : notice.DisplayText()) {
    const bool lineEnd = c == L'\r' || c == L'\n';
    if (!lineEnd) {
      text += c;
    } else if (!text.ends_with(L"  ")) {
      text += L"  ";
    }
  }
  mLog->Log(LogLevel::WARNING,
            L"QtUiServices::ShowMessage() - Warning, nobody answered the box \"" + notice.title +
                L"\": " + text);
}

std::optional<std::wstring> QtUiServices::GetOpenFileName(const FileDialogRequest& request) {
  return RunFileDialog(mParent.data(), request, QFileDialog::AcceptOpen);
}

std::optional<std::wstring> QtUiServices::GetSaveFileName(const FileDialogRequest& request) {
  return RunFileDialog(mParent.data(), request, QFileDialog::AcceptSave);
}

bool QtUiServices::AskYesNo(const std::wstring& text, const std::wstring& title) {
  QMessageBox box(QMessageBox::Question, ToQString(title), ToQString(text),
                  QMessageBox::Yes | QMessageBox::No, mParent.data());
  // Yes is the default button. Any result other than Yes counts as No.
  box.setDefaultButton(QMessageBox::Yes);
  box.setWindowModality(Qt::ApplicationModal);
  if (mOnBoxShown) mOnBoxShown(box);
  return box.exec() == QMessageBox::Yes;
}

void QtUiServices::SetLog(LogFile* log) { mLog = log; }

void QtUiServices::SetPlotPropertiesSources(PlotContainer* container,
                                            const ServerObjectLists* serverObjects) {
  mPlotContainer = container;
  mServerObjects = serverObjects;
}

void QtUiServices::ShowPlotProperties(const std::wstring& plotName, bool isLive, int plotType) {
  // If either source is missing, no dialog opens.
  if (mPlotContainer == nullptr || mServerObjects == nullptr) return;
  PlotPropertiesPresenter presenter(*mPlotContainer, *mServerObjects, *this);
  presenter.SetPlotInfo(plotName, isLive, plotType);
  DisplayPlotPropertiesDlg dialog(presenter, mParent.data());
  if (mOnDialogShown) mOnDialogShown(dialog);
  dialog.exec();
}

// The presenter works on the values it was given. properties is overwritten with
// presenter.Result() only after OK, and Cancel leaves it as it was.
bool QtUiServices::ShowDisplayProperties(DisplayProperties& properties) {
  DisplayPropertiesPresenter presenter(properties, mColors);
  HistogramPropertiesDlg dialog(presenter, mParent);
  if (mOnDialogShown) mOnDialogShown(dialog);
  if (dialog.exec() != QDialog::Accepted) return false;
  properties = presenter.Result();
  return true;
}

// On Cancel, serverName keeps the value it came in with.
bool QtUiServices::AskServerName(std::wstring& serverName) {
  NetworkingDlg dialog(mParent.data());
  dialog.SetServerName(serverName);
  if (mOnDialogShown) mOnDialogShown(dialog);
  if (dialog.exec() != QDialog::Accepted) return false;
  serverName = dialog.GetServerName();
  return true;
}

void QtUiServices::ShowAbout() {
  AboutDlg dialog(mParent.data());
  if (mOnDialogShown) mOnDialogShown(dialog);
  dialog.exec();
}

void QtUiServices::HoldBoxesForTheEnd() { mHeld = true; }

void QtUiServices::ShowWaitingBoxes() {
  // mHeld is cleared before the drain, so the loop runs. The boxes are shown synchronously on the
  // caller's stack.
  mHeld = false;
  DrainNotices();
}

void QtUiServices::DropWaitingBoxes() {
  // The flag is set before logging so that a drain already running stops after its current box.
  // Nothing clears it again.
  mDropped = true;
  LogWaitingBoxes();
}

void QtUiServices::ShowBoxesUnattended() {
  // Only the boxes waiting now are logged. Later notices are still shown, each with the
  // self-closing timer. The flag is never cleared.
  mUnattended = true;
  LogWaitingBoxes();
}

void QtUiServices::SetOnDialogShown(std::function<void(QDialog&)> hook) {
  mOnDialogShown = std::move(hook);
}
