#include "app/uikit/settings_file.h"

#include <json/reader.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace tv::uikit {

bool readSettingsFile(const std::string& path, Json::Value& root, std::string& error) {
  root = Json::Value();
  std::error_code ec;
  if (path.empty() || !std::filesystem::exists(path, ec)) return true;
  std::ifstream f(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  Json::CharReaderBuilder b;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  std::string errs;
  Json::Value read;
  if (!f || !r->parse(text.data(), text.data() + text.size(), &read, &errs) || !read.isObject()) {
    error = path + ": not a JSON object";
    return false;
  }
  root = std::move(read);
  return true;
}

}  // namespace tv::uikit
