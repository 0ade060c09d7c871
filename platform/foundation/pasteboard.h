// UIPasteboard generalPasteboard: the text the user copied, shared by the whole application, kept in the
// process.
#pragma once

#include <mutex>
#include <string>

class UIPasteboard {
 public:
  static UIPasteboard& generalPasteboard();

  std::string string();
  void setString(const std::string& text);

  // Empties the pasteboard (a fresh one per test).
  void reset();

 private:
  std::mutex mu_;
  std::string text_;
};
