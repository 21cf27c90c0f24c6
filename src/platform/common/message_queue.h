// The window's queue as the game's pump expects it: posted and input messages first, then
// the quit message, then a paint while the window is invalid (paints are never queued).
#pragma once
#include <deque>
#include <mutex>

#include "platform/window.h"

namespace platform {

class MessageQueue {
 public:
  // Motion may be coalesced, so that a press and release queued behind it reach two passes.
  void Post(const Message& msg, bool coalesceMotion = false) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (coalesceMotion && msg.kind == MsgKind::MouseMove && !queue_.empty() &&
        queue_.back().kind == MsgKind::MouseMove) {
      queue_.back() = msg;
      return;
    }
    queue_.push_back(msg);
  }

  void PostQuit(int32_t code) {
    std::lock_guard<std::mutex> lock(mutex_);
    quitPosted_ = true;
    quitCode_ = code;
  }

  // The next message; with remove, takes it (a paint stays until the window is validated).
  bool Front(Message& out, bool remove, bool windowExists) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!queue_.empty()) {
      out = queue_.front();
      if (remove) queue_.pop_front();
      return true;
    }
    if (quitPosted_) {
      out = {MsgKind::Quit, static_cast<uint32_t>(quitCode_)};
      if (remove) quitPosted_ = false;
      return true;
    }
    if (windowExists && invalid_) {
      out = {MsgKind::Paint};
      return true;
    }
    return false;
  }

  // A posted, input or quit message is waiting (a paint does not count).
  bool Pending() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !queue_.empty() || quitPosted_;
  }

  size_t Size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
  }

  void SetInvalid(bool invalid) {
    std::lock_guard<std::mutex> lock(mutex_);
    invalid_ = invalid;
  }
  bool Invalid() {
    std::lock_guard<std::mutex> lock(mutex_);
    return invalid_;
  }

  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
    quitPosted_ = false;
    quitCode_ = 0;
    invalid_ = false;
  }

 private:
  std::mutex mutex_;
  std::deque<Message> queue_;
  bool quitPosted_ = false;
  int32_t quitCode_ = 0;
  bool invalid_ = false;
};

}  // namespace platform
