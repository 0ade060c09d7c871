#include "app/uikit/settings_file.h"

#include <filesystem>
#include <optional>

#include "platform/foundation/file_manager.h"
#include "platform/foundation/safe_json.h"

namespace tv::uikit {

bool readSettingsFile(const std::string& path, Json::Value& root, std::string& error) {
  root = Json::Value();
  std::error_code ec;
  if (path.empty() || !std::filesystem::exists(path, ec)) return true;
  // A settings file names hosts, ports and keys: a few KB; a larger one is not read.
  constexpr size_t kMaxBytes = 1 << 20;
  const auto text = tv::readFile(path, kMaxBytes, &ec);
  safe::ParseRules rules;
  rules.maxBytes = kMaxBytes;
  auto read = text ? safe::parseObject(*text, rules) : std::nullopt;
  if (!read) {
    error = path + (text || ec != std::errc::file_too_large ? ": not a JSON object" : ": larger than 1 MB");
    return false;
  }
  root = std::move(*read);
  return true;
}

}  // namespace tv::uikit
