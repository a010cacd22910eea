/*
 * Stands in for the UI in tests: each call is recorded under one mutex, and each question is
 * answered from a first-in, first-out queue that the test fills through the Queue methods. An
 * empty queue gives the negative answer: no file, no, or a cancelled dialog. ShowMessage also
 * records the calling thread and passes the message to an optional hook. Clear empties the records
 * and the queues between test steps.
 */
#include "platform/RecordingUiServices.h"

void RecordingUiServices::ShowMessage(const std::wstring& text, const std::wstring& title,
                                      MessageIcon icon) {
  // The id of the calling thread is stored with each message, so a test can check which thread
  // showed it.
  Message message{text, title, icon, std::this_thread::get_id()};
  std::function<void(const Message&)> hook;
  {
    std::lock_guard lock(mutex_);
    messages_.push_back(message);
    hook = onMessage_;
  }
  // The hook runs outside the lock with a copy of the message, so it may call back into this
  // object.
  if (hook) hook(message);
}

std::optional<std::wstring> RecordingUiServices::GetOpenFileName(const FileDialogRequest& request) {
  // Open and save dialogs share one answer queue, so answers are used in the order the dialogs are
  // shown, whichever kind each one is.
  return AnswerFileDialog(request);
}

std::optional<std::wstring> RecordingUiServices::GetSaveFileName(const FileDialogRequest& request) {
  return AnswerFileDialog(request);
}

std::optional<std::wstring> RecordingUiServices::AnswerFileDialog(
    const FileDialogRequest& request) {
  std::lock_guard lock(mutex_);
  fileRequests_.push_back(request);
  // Every request is recorded, even one that finds no answer and so behaves as if the dialog was
  // cancelled.
  if (fileAnswers_.empty()) return std::nullopt;
  std::optional<std::wstring> answer = std::move(fileAnswers_.front());
  fileAnswers_.pop_front();
  return answer;
}

bool RecordingUiServices::AskYesNo(const std::wstring& text, const std::wstring& /*title*/) {
  std::lock_guard lock(mutex_);
  questions_.push_back(text);
  // Without a queued answer the question is answered no.
  if (yesNoAnswers_.empty()) return false;
  const bool yes = yesNoAnswers_.front();
  yesNoAnswers_.pop_front();
  return yes;
}

void RecordingUiServices::QueueYesNoAnswer(bool yes) {
  std::lock_guard lock(mutex_);
  yesNoAnswers_.push_back(yes);
}

std::vector<std::wstring> RecordingUiServices::Questions() const {
  std::lock_guard lock(mutex_);
  return questions_;
}

void RecordingUiServices::ShowPlotProperties(const std::wstring& plotName, bool isLive,
                                             int plotType) {
  std::lock_guard lock(mutex_);
  plotPropertiesRequests_.push_back({plotName, isLive, plotType});
}

std::vector<RecordingUiServices::PlotPropertiesRequest>
RecordingUiServices::PlotPropertiesRequests() const {
  std::lock_guard lock(mutex_);
  return plotPropertiesRequests_;
}

bool RecordingUiServices::ShowDisplayProperties(DisplayProperties& properties) {
  std::lock_guard lock(mutex_);
  // The properties are recorded as they came in, before any answer overwrites them.
  displayRequests_.push_back(properties);
  if (displayAnswers_.empty()) return false;
  std::optional<DisplayProperties> answer = displayAnswers_.front();
  displayAnswers_.pop_front();
  // A queued empty answer is used up and acts as a cancelled dialog: the properties are left
  // unchanged and false is returned.
  if (!answer) return false;
  properties = *answer;
  return true;
}

void RecordingUiServices::QueueDisplayPropertiesAnswer(std::optional<DisplayProperties> answer) {
  std::lock_guard lock(mutex_);
  displayAnswers_.push_back(answer);
}

std::vector<DisplayProperties> RecordingUiServices::DisplayPropertiesRequests() const {
  std::lock_guard lock(mutex_);
  return displayRequests_;
}

bool RecordingUiServices::AskServerName(std::wstring& serverName) {
  std::lock_guard lock(mutex_);
  // The name the caller passed in is recorded, which lets a test see what the prompt was
  // pre-filled with.
  serverNameRequests_.push_back(serverName);
  if (serverNameAnswers_.empty()) return false;
  std::optional<std::wstring> answer = std::move(serverNameAnswers_.front());
  serverNameAnswers_.pop_front();
  if (!answer) return false;
  serverName = std::move(*answer);
  return true;
}

void RecordingUiServices::QueueServerNameAnswer(std::optional<std::wstring> answer) {
  std::lock_guard lock(mutex_);
  serverNameAnswers_.push_back(std::move(answer));
}

std::vector<std::wstring> RecordingUiServices::ServerNameRequests() const {
  std::lock_guard lock(mutex_);
  return serverNameRequests_;
}

void RecordingUiServices::ShowAbout() {
  std::lock_guard lock(mutex_);
  ++aboutShowings_;
}

int RecordingUiServices::AboutShowings() const {
  std::lock_guard lock(mutex_);
  return aboutShowings_;
}

void RecordingUiServices::SetOnMessage(std::function<void(const Message&)> hook) {
  std::lock_guard lock(mutex_);
  onMessage_ = std::move(hook);
}

void RecordingUiServices::QueueFileAnswer(std::optional<std::wstring> answer) {
  std::lock_guard lock(mutex_);
  fileAnswers_.push_back(std::move(answer));
}

std::vector<RecordingUiServices::Message> RecordingUiServices::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<std::wstring> RecordingUiServices::MessageTexts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::wstring> texts;
  for (const Message& m : messages_) texts.push_back(m.text);
  return texts;
}

std::vector<FileDialogRequest> RecordingUiServices::FileRequests() const {
  std::lock_guard lock(mutex_);
  return fileRequests_;
}

// Everything recorded and queued is emptied and the About count is reset, but the message hook is
// kept.
void RecordingUiServices::Clear() {
  std::lock_guard lock(mutex_);
  messages_.clear();
  fileRequests_.clear();
  fileAnswers_.clear();
  displayRequests_.clear();
  displayAnswers_.clear();
  questions_.clear();
  yesNoAnswers_.clear();
  plotPropertiesRequests_.clear();
  serverNameRequests_.clear();
  serverNameAnswers_.clear();
  aboutShowings_ = 0;
}
