#pragma once
// A UiServices for tests: records every box and dialog request instead of showing it, and
// answers file and display-properties dialogs from a script. Safe to call from any thread.

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/UiServices.h"

class RecordingUiServices : public UiServices {
 public:
  struct Message {
    std::wstring text;
    std::wstring title;
    MessageIcon icon = MessageIcon::None;
    std::thread::id thread;
  };

  void ShowMessage(const std::wstring& text, const std::wstring& title = kFrameworkTitle,
                   MessageIcon icon = MessageIcon::None) override;
  std::optional<std::wstring> GetOpenFileName(const FileDialogRequest& request) override;
  std::optional<std::wstring> GetSaveFileName(const FileDialogRequest& request) override;
  /// Records the question, then takes the next queued answer; none queued is No.
  bool AskYesNo(const std::wstring& text, const std::wstring& title = kFrameworkTitle) override;
  /// Records the request.
  void ShowPlotProperties(const std::wstring& plotName, bool isLive, int plotType) override;
  /// Records the properties shown, then takes the next queued answer: a value means the user
  /// pressed OK and `properties` becomes it (true); nothing (or none queued) means Cancel.
  bool ShowDisplayProperties(DisplayProperties& properties) override;
  /// Records the name offered, then takes the next queued answer: a value means OK with that
  /// text typed (true); nothing (or none queued) means Cancel.
  bool AskServerName(std::wstring& serverName) override;
  /// Counts the showing.
  void ShowAbout() override;

  /// Called on the caller's thread for every box, after it is recorded and outside the fake's
  /// own lock: lets a test look at the world at the moment a box is asked for.
  void SetOnMessage(std::function<void(const Message&)> hook);

  /// Answers for the next file dialogs, in order; nothing queued means "cancelled".
  void QueueFileAnswer(std::optional<std::wstring> answer);

  /// Answers for the next display-properties dialogs, in order; std::nullopt is Cancel.
  void QueueDisplayPropertiesAnswer(std::optional<DisplayProperties> answer);

  /// Answers for the next Yes/No questions, in order.
  void QueueYesNoAnswer(bool yes);

  /// Answers for the next connection dialogs, in order; std::nullopt is Cancel.
  void QueueServerNameAnswer(std::optional<std::wstring> answer);
  /// The names each connection dialog offered, in order.
  std::vector<std::wstring> ServerNameRequests() const;
  /// How many times the about dialog was shown.
  int AboutShowings() const;

  struct PlotPropertiesRequest {
    std::wstring plotName;
    bool isLive = false;
    int plotType = -1;
  };

  std::vector<Message> Messages() const;
  /// The texts of the Yes/No questions asked, in order.
  std::vector<std::wstring> Questions() const;
  std::vector<PlotPropertiesRequest> PlotPropertiesRequests() const;
  std::vector<std::wstring> MessageTexts() const;
  std::vector<FileDialogRequest> FileRequests() const;
  /// The properties each display-properties dialog was opened with, in order.
  std::vector<DisplayProperties> DisplayPropertiesRequests() const;
  void Clear();

 private:
  std::optional<std::wstring> AnswerFileDialog(const FileDialogRequest& request);

  mutable std::mutex mutex_;
  std::vector<Message> messages_;
  std::vector<FileDialogRequest> fileRequests_;
  std::deque<std::optional<std::wstring>> fileAnswers_;
  std::vector<DisplayProperties> displayRequests_;
  std::deque<std::optional<DisplayProperties>> displayAnswers_;
  std::vector<std::wstring> questions_;
  std::deque<bool> yesNoAnswers_;
  std::vector<PlotPropertiesRequest> plotPropertiesRequests_;
  std::vector<std::wstring> serverNameRequests_;
  std::deque<std::optional<std::wstring>> serverNameAnswers_;
  int aboutShowings_ = 0;
  std::function<void(const Message&)> onMessage_;
};
