#include "platform/foundation/secure_store.h"

#include <fcntl.h>
#include <json/json.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string_view>

#include "platform/base/crypto.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/sandbox.h"

namespace tv {
namespace {

constexpr const char* kFolder = "/Keychains";
constexpr const char* kFile = "/keychain.json";

std::mutex g_mu;  // one reader-writer of the file at a time within the process

constexpr size_t kMaxStoreBytes = 1 << 20;

bool makeDirs(const std::string& path) {
  std::string cur;
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    cur = path.substr(0, pos);
    if (cur.empty()) continue;
    if (mkdir(cur.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  // The folder of the secrets is the owner's only, whatever the umask made of it.
  return chmod(path.c_str(), 0700) == 0;
}

bool readAll(const std::string& path, std::string& out, bool& exists) {
  exists = false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  exists = true;
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, size_t(n));
    if (out.size() > kMaxStoreBytes) break;  // no store: the parse refuses it, and the file is moved aside
  }
  close(fd);
  return true;
}

// Writes a sibling temporary file (0600), syncs it and renames it over the store: a crash leaves either the
// old store or the new one, never half of one.
bool writeAtomically(const std::string& path, const std::string& text) {
  std::string tmp = path + ".tmp";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0600) == 0;
  size_t done = 0;
  while (ok && done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += size_t(n);
  }
  ok = ok && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (ok) ok = rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

struct Store {
  Json::Value items{Json::arrayValue};  // [{service, account, data (Base64)}]
};

// Loads the store; a file that is not a store is moved aside (reported by path) and an empty store begins.
bool load(const std::string& path, Store& s) {
  std::string text;
  bool exists = false;
  if (!readAll(path, text, exists)) return false;
  if (!exists) return true;
  // A store holds a few small secrets: one past the bound, or of any other shape, is no store.
  safe::ParseRules rules;
  rules.maxBytes = kMaxStoreBytes;
  rules.maxDepth = 8;
  const Json::Value root = safe::parseObject(text, rules).value_or(Json::Value());
  bool ok = safe::objectForKey(root, "items").isArray();
  if (ok) {
    for (const auto& item : safe::elements(safe::objectForKey(root, "items")))
      for (const char* key : {"service", "account", "data"})
        if (!safe::objectForKey(item, key).isString()) ok = false;
  }
  if (!ok) {
    std::string aside = path + ".damaged-" + std::to_string(static_cast<long long>(time(nullptr)));
    if (rename(path.c_str(), aside.c_str()) != 0) return false;
    fprintf(stderr, "secure store: %s was damaged and is moved aside to %s\n", path.c_str(), aside.c_str());
    return true;
  }
  s.items = safe::objectForKey(root, "items");
  return true;
}

bool save(const std::string& path, const Store& s) {
  std::string folder = path.substr(0, path.rfind('/'));
  if (!makeDirs(folder)) return false;
  Json::Value root(Json::objectValue);
  root["version"] = 1;
  root["items"] = s.items;
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return writeAtomically(path, Json::writeString(w, root));
}

int find(const Store& s, const std::string& service, const std::string& account) {
  for (Json::ArrayIndex i = 0; i < s.items.size(); i++)
    if (safe::text(s.items[i], "service") == service && safe::text(s.items[i], "account") == account) return int(i);
  return -1;
}

bool validUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size() || (n == 2 && c < 0xC2)) return false;
    for (size_t k = 1; k < n; k++)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

}  // namespace

std::string SecureStore::storePath() { return sandbox::library() + kFolder + kFile; }

bool SecureStore::setPasswordData(const std::vector<uint8_t>& data, const std::string& service,
                                  const std::string& account) {
  std::lock_guard<std::mutex> lock(g_mu);
  std::string path = storePath();
  Store s;
  if (!load(path, s)) return false;
  std::string encoded = base64Encode(data.data(), data.size());
  int i = find(s, service, account);
  if (i >= 0) {
    s.items[Json::ArrayIndex(i)]["data"] = encoded;
  } else {
    Json::Value item(Json::objectValue);
    item["service"] = service;
    item["account"] = account;
    item["data"] = encoded;
    s.items.append(item);
  }
  return save(path, s);
}

bool SecureStore::setPassword(const std::string& password, const std::string& service, const std::string& account) {
  return setPasswordData(std::vector<uint8_t>(password.begin(), password.end()), service, account);
}

std::optional<std::vector<uint8_t>> SecureStore::passwordDataForService(const std::string& service,
                                                                        const std::string& account) {
  std::lock_guard<std::mutex> lock(g_mu);
  Store s;
  if (!load(storePath(), s)) return std::nullopt;
  int i = find(s, service, account);
  if (i < 0) return std::nullopt;
  std::vector<uint8_t> out;
  if (!base64Decode(safe::text(s.items[Json::ArrayIndex(i)], "data").value_or(""), out)) return std::nullopt;
  return out;
}

std::optional<std::string> SecureStore::passwordForService(const std::string& service, const std::string& account) {
  auto data = passwordDataForService(service, account);
  if (!data) return std::nullopt;
  std::string text(data->begin(), data->end());
  if (!validUtf8(text)) return std::nullopt;
  return text;
}

bool SecureStore::deletePasswordForService(const std::string& service, const std::string& account) {
  std::lock_guard<std::mutex> lock(g_mu);
  std::string path = storePath();
  Store s;
  if (!load(path, s)) return false;
  int i = find(s, service, account);
  if (i < 0) return false;
  Json::Value removed;
  s.items.removeIndex(Json::ArrayIndex(i), &removed);
  return save(path, s);
}

std::vector<std::string> SecureStore::accountsForService(const std::string& service) {
  std::lock_guard<std::mutex> lock(g_mu);
  Store s;
  std::vector<std::string> out;
  if (!load(storePath(), s)) return out;
  for (const auto& item : safe::elements(s.items))
    if (safe::text(item, "service") == service) out.push_back(safe::text(item, "account").value_or(""));
  return out;
}

}  // namespace tv
