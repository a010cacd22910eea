#include "platform/RecordingUiServices.h"

void RecordingUiServices::ShowMessage(const std::wstring& text, const std::wstring& title,
                                      MessageIcon icon) {
  Message message{text, title, icon, std::this_thread::get_id()};
  std::function<void(const Message&)> hook;
  {
    std::lock_guard lock(mutex_);
    messages_.push_back(message);
    hook = onMessage_;
  }
  if (hook) hook(message);
}

std::optional<std::wstring> RecordingUiServices::GetOpenFileName(const FileDialogRequest& request) {
  return AnswerFileDialog(request);
}

std::optional<std::wstring> RecordingUiServices::GetSaveFileName(const FileDialogRequest& request) {
  return AnswerFileDialog(request);
}

std::optional<std::wstring> RecordingUiServices::AnswerFileDialog(const FileDialogRequest& request) {
  std::lock_guard lock(mutex_);
  fileRequests_.push_back(request);
  if (fileAnswers_.empty()) return std::nullopt;
  std::optional<std::wstring> answer = std::move(fileAnswers_.front());
  fileAnswers_.pop_front();
  return answer;
}

bool RecordingUiServices::ShowDisplayProperties(DisplayProperties& properties) {
  std::lock_guard lock(mutex_);
  displayRequests_.push_back(properties);
  if (displayAnswers_.empty()) return false;
  std::optional<DisplayProperties> answer = displayAnswers_.front();
  displayAnswers_.pop_front();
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

void RecordingUiServices::Clear() {
  std::lock_guard lock(mutex_);
  messages_.clear();
  fileRequests_.clear();
  fileAnswers_.clear();
  displayRequests_.clear();
  displayAnswers_.clear();
}
