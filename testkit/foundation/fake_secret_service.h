// A desktop Secret Service for the secure store's tests, written from the freedesktop.org Secret Service API: a
// private session bus (dbus-daemon with a configuration of its own, in a temporary folder) and, on it, the service
// under org.freedesktop.secrets with one collection ("login", the default alias), plain sessions only, items made,
// searched, read, replaced and deleted. The process's session bus becomes that private bus (the address is set
// before anything asks for the session bus, and the process is not ended when the bus goes), so nothing reaches the
// user's keyring. One per process: GLib keeps the first session bus it connects to.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tk {

class FakeSecretService {
 public:
  FakeSecretService();
  ~FakeSecretService();
  FakeSecretService(const FakeSecretService&) = delete;
  FakeSecretService& operator=(const FakeSecretService&) = delete;

  // False (with the reason) where the bus or the service could not start; a test skips then.
  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }

  struct Item {
    std::string label;
    std::map<std::string, std::string> attributes;
    std::vector<uint8_t> secret;
    std::string contentType;
  };
  // The items the collection holds, in the order they were made.
  std::vector<Item> items() const;
  // A locked collection answers as a desktop's does before the user opens it.
  void setLocked(bool locked);

  struct State;

 private:
  bool ok_ = false;
  std::string why_;
  std::string dir_;
  pid_t daemon_ = -1;
  std::shared_ptr<State> state_;
};

}  // namespace tk
