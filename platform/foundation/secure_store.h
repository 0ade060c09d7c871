// The secure credential store (the phone's keychain): secrets by service and account. Where the desktop session
// has a Secret Service (libsecret) with its default collection open, the items live there, under this sandbox's
// folder; a store file this sandbox kept before moves in on first use. Otherwise they live in one owner-only file of
// their own (Library/Keychains/keychain.json in the sandbox), apart from the user defaults and the database,
// sealed with AES-256-GCM under a key kept outside the sandbox (keyPath()); a file of the older open form is sealed
// when it is first read. Values are never logged; a damaged store file, or one its key does not open, is moved
// aside and reported by its path only. Every call reads the store, so a restarted process sees what the last one
// wrote. Calls block on the Secret Service's answers (D-Bus, with its own time-out).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tv {

class SecureStore {
 public:
  // setPassword:forService:account: — adds or replaces the item; false when the store cannot be written.
  static bool setPassword(const std::string& password, const std::string& service, const std::string& account);
  static bool setPasswordData(const std::vector<uint8_t>& data, const std::string& service, const std::string& account);
  // nullopt when there is no such item (or it does not hold UTF-8 text).
  static std::optional<std::string> passwordForService(const std::string& service, const std::string& account);
  static std::optional<std::vector<uint8_t>> passwordDataForService(const std::string& service,
                                                                    const std::string& account);
  // False when there was no such item or the store cannot be written.
  static bool deletePasswordForService(const std::string& service, const std::string& account);
  // Accounts that hold an item of `service`, in the order they were first stored.
  static std::vector<std::string> accountsForService(const std::string& service);

  // Path of the store file under the current sandbox root.
  static std::string storePath();
  // The file's key: in $TOLLIVANE_KEYS, else $XDG_CONFIG_HOME/tollivane/keys (~/.config/tollivane/keys), one per
  // sandbox folder; setKeyFolder pins the folder (none: back to the environment's).
  static std::string keyPath();
  static void setKeyFolder(std::optional<std::string> folder);
  // Whether the Secret Service is tried at all: pinned here (tests and the simulated world turn it off, so that they
  // never touch the user's keyring), else off when $TOLLIVANE_SECRET_SERVICE is 0, off or no.
  static void setSecretServiceAllowed(std::optional<bool> allowed);
  // Whether the items go to the Secret Service (asked of the session once per process).
  static bool usesSecretService();
};

}  // namespace tv
