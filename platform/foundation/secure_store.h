// The secure credential store (the phone's keychain): secrets by service and account, kept in one
// owner-only file of their own (Library/Keychains/keychain.json in the sandbox), apart from the user
// defaults and the database. Values are never logged; a damaged store file is moved aside and reported
// by its path only. Every call reads the file, so a restarted process sees what the last one wrote.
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
};

}  // namespace tv
