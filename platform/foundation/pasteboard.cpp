/*
 * Keeps one process-wide text behind a mutex; readers get a copy, so none holds a reference that a
 * later setString changes.
 */
#include "platform/foundation/pasteboard.h"

UIPasteboard& UIPasteboard::generalPasteboard() {
  static UIPasteboard board;
  return board;
}

std::string UIPasteboard::string() {
  std::lock_guard<std::mutex> g(mu_);
  return text_;
}

void UIPasteboard::setString(const std::string& text) {
  std::lock_guard<std::mutex> g(mu_);
  text_ = text;
}

void UIPasteboard::reset() {
  std::lock_guard<std::mutex> g(mu_);
  text_.clear();
}
