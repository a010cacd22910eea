#pragma once
// The hand-off between threads that ask for message boxes and the UI thread that shows them.
// Posting never blocks beyond a short internal lock and never waits for the UI thread, so a
// streaming thread holding the container, plot, model or log lock can post safely. An ERROR
// storm turns into a bounded number of boxes: a repeat of a waiting box is counted, not
// queued, and beyond `maxPending` distinct boxes further ones are only counted.

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "platform/UiServices.h"

struct Notice {
  std::wstring text;
  std::wstring title;
  MessageIcon icon = MessageIcon::None;
  int repeats = 0;     ///< further posts of the same box merged into this one
  int suppressed = 0;  ///< other boxes dropped because the queue was full (on the last one)

  /// The text to show: the message itself, then a note on merged or dropped boxes, if any.
  std::wstring DisplayText() const;
};

class NoticeQueue {
 public:
  explicit NoticeQueue(std::size_t maxPending = 8);

  /// Any thread. Queues the notice; returns true when no drain is scheduled yet, in which case
  /// the caller must schedule one on the UI thread (a queued call, never a blocking one).
  bool Post(const std::wstring& text, const std::wstring& title, MessageIcon icon);

  /// UI thread, from the scheduled drain: the next notice to show, or nothing, which ends the
  /// drain (the next Post then asks for a new one). While a drain runs (a box is open),
  /// Post asks for no second one, so boxes never stack.
  std::optional<Notice> TakeNext();

  std::size_t PendingCount() const;

 private:
  const std::size_t maxPending_;
  mutable std::mutex mutex_;
  std::deque<Notice> pending_;
  int suppressed_ = 0;
  bool drainScheduled_ = false;
};
