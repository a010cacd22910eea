/*
 * Implements the merging and bounding of notices: Post either merges a notice into an identical
 * waiting one, drops it into a count, or queues it, and reports whether a drain must be scheduled.
 * TakeNext hands notices out in order and ends the drain when the queue is empty.
 */
#include "platform/NoticeQueue.h"

#include <algorithm>

#include "text/KorText.h"

using Korvantis::Text::FormatInt;

std::wstring Notice::DisplayText() const {
  std::wstring out = text;
  if (repeats > 0) {
    out += L"\n\n(The same message came " + FormatInt(repeats) +
           (repeats == 1 ? L" more time" : L" more times") + L" while this box was waiting.)";
  }
  if (suppressed > 0) {
    out += L"\n\n(" + FormatInt(suppressed) +
           (suppressed == 1 ? L" further message was" : L" further messages were") +
           L" not shown; see the log file.)";
  }
  return out;
}

// The clamp means a limit of 0 still queues one box.
NoticeQueue::NoticeQueue(std::size_t maxPending)
    : maxPending_(std::max<std::size_t>(1, maxPending)) {}

bool NoticeQueue::Post(const std::wstring& text, const std::wstring& title, MessageIcon icon) {
  std::lock_guard lock(mutex_);
  // A notice is the same only when its icon, title and text all match.
  auto same = std::find_if(pending_.begin(), pending_.end(), [&](const Notice& n) {
    return n.icon == icon && n.title == title && n.text == text;
  });
  if (same != pending_.end()) {
    ++same->repeats;
  } else if (pending_.size() >= maxPending_) {
    ++suppressed_;
  } else {
    pending_.push_back(Notice{text, title, icon, 0, 0});
  }
  // Only the first post after a drain has ended gets true; every later post gets false until
  // TakeNext finds the queue empty.
  if (drainScheduled_) return false;
  drainScheduled_ = true;
  return true;
}

std::optional<Notice> NoticeQueue::TakeNext() {
  std::lock_guard lock(mutex_);
  if (pending_.empty()) {
    drainScheduled_ = false;
    return std::nullopt;
  }
  Notice next = std::move(pending_.front());
  pending_.pop_front();
  // The dropped count is attached only to the notice that empties the queue, and is then reset to
  // zero.
  if (pending_.empty()) {
    next.suppressed = suppressed_;
    suppressed_ = 0;
  }
  return next;
}

std::size_t NoticeQueue::PendingCount() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}
