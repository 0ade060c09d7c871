#include "platform/foundation/secure_store.h"

#include <fcntl.h>
#include <json/json.h>
#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/base/clock.h"
#include "platform/base/crypto.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/sandbox.h"
#include "platform/loader/lazy_library.h"

namespace tv {
namespace {

constexpr const char* kFolder = "/Keychains";
constexpr const char* kFile = "/keychain.json";

std::mutex g_mu;                         // one reader-writer of the store at a time within the process
std::optional<bool> g_serviceAllowed;    // guarded by g_mu: a pinned choice; none: the environment's
std::optional<std::string> g_keyFolder;  // guarded by g_mu: a pinned folder; none: the environment's
std::optional<bool> g_serviceAnswers;    // guarded by g_mu: whether the session's Secret Service was usable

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

struct Item {
  std::string service, account;
  std::vector<uint8_t> data;
};
using Items = std::vector<Item>;  // in the order first stored

int find(const Items& items, const std::string& service, const std::string& account) {
  for (size_t i = 0; i < items.size(); i++)
    if (items[i].service == service && items[i].account == account) return int(i);
  return -1;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// ---- The file, sealed under a key kept outside the sandbox -------------------------------------------------------

constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 12;

std::string keyFolderLocked() {
  if (g_keyFolder) return *g_keyFolder;
  if (const std::string v = env("TOLLIVANE_KEYS"); !v.empty()) return v;
  std::string config = env("XDG_CONFIG_HOME");
  if (config.empty()) config = (env("HOME").empty() ? std::string("/tmp") : env("HOME")) + "/.config";
  return config + "/tollivane/keys";
}

// One key per sandbox, named after its folder, so two sandboxes never share one.
std::string keyPathLocked() {
  const std::string root = Environment::sandboxRoot();
  const auto digest = sha256(root.data(), root.size());
  return keyFolderLocked() + "/" + toHex(digest.data(), 16) + ".key";
}

bool readKey(const std::string& path, std::array<uint8_t, kKeyBytes>& key) {
  std::string text;
  bool exists = false;
  if (!readAll(path, text, exists) || !exists || text.size() != kKeyBytes) return false;
  std::copy(text.begin(), text.end(), key.begin());
  return true;
}

// The sandbox's key; made (owner-only, in an owner-only folder) when `create` and there is none yet.
bool keyLocked(bool create, std::array<uint8_t, kKeyBytes>& key) {
  const std::string path = keyPathLocked();
  if (readKey(path, key)) return true;
  if (!create) return false;
  if (!makeDirs(path.substr(0, path.rfind('/')))) return false;
  randomBytes(key.data(), key.size());
  return writeAtomically(path, std::string(key.begin(), key.end()));
}

Json::Value itemsJson(const Items& items) {
  Json::Value list(Json::arrayValue);
  for (const auto& i : items) {
    Json::Value item(Json::objectValue);
    item["service"] = i.service;
    item["account"] = i.account;
    item["data"] = base64Encode(i.data.data(), i.data.size());
    list.append(item);
  }
  return list;
}

// The items of a store's item list, or nothing when it is not one.
std::optional<Items> itemsOf(const Json::Value& list) {
  if (!list.isArray()) return std::nullopt;
  Items out;
  for (const auto& item : safe::elements(list)) {
    for (const char* key : {"service", "account", "data"})
      if (!safe::objectForKey(item, key).isString()) return std::nullopt;
    Item i{*safe::text(item, "service"), *safe::text(item, "account"), {}};
    if (!base64Decode(*safe::text(item, "data"), i.data)) return std::nullopt;
    out.push_back(std::move(i));
  }
  return out;
}

safe::ParseRules storeRules() {
  safe::ParseRules rules;
  rules.maxBytes = kMaxStoreBytes;
  rules.maxDepth = 8;
  return rules;
}

std::string filePath() { return sandbox::library() + kFolder + kFile; }

void moveAside(const std::string& path, const char* why) {
  std::string aside;
  if (tv::setFileAside(path, aside))
    fprintf(stderr, "secure store: %s %s and is moved aside to %s\n", path.c_str(), why, aside.c_str());
}

bool saveFileLocked(const Items& items);

// Loads the file's items. A file of the first version (the items in the open) is read and sealed at once; a file
// that is not a store, or that its key does not open (the key is gone or another's), is moved aside (reported by
// path) and an empty store begins.
bool loadFileLocked(Items& items) {
  items.clear();
  const std::string path = filePath();
  std::string text;
  bool exists = false;
  if (!readAll(path, text, exists)) return false;
  if (!exists) return true;
  const Json::Value root = safe::parseObject(text, storeRules()).value_or(Json::Value());
  if (safe::integer<int>(root, "version").value_or(1) == 1) {
    if (auto open = itemsOf(safe::objectForKey(root, "items"))) {
      items = std::move(*open);
      return saveFileLocked(items);
    }
    moveAside(path, "was damaged");
    return true;
  }
  std::vector<uint8_t> nonce, sealed, plain;
  std::array<uint8_t, kKeyBytes> key{};
  const bool shaped = base64Decode(safe::text(root, "nonce").value_or(""), nonce) && nonce.size() == kNonceBytes &&
                      base64Decode(safe::text(root, "sealed").value_or(""), sealed);
  if (!shaped) {
    moveAside(path, "was damaged");
    return true;
  }
  if (!keyLocked(false, key) || !aesGcmOpen(key.data(), key.size(), nonce.data(), sealed, plain)) {
    moveAside(path, "cannot be opened with this sandbox's key");
    return true;
  }
  const auto list = safe::parse(std::string(plain.begin(), plain.end()), storeRules());
  auto opened = list ? itemsOf(*list) : std::nullopt;
  if (!opened) {
    moveAside(path, "was damaged");
    return true;
  }
  items = std::move(*opened);
  return true;
}

// Seals the items under the sandbox's key (made on first use) with a fresh nonce and writes the file atomically.
// No key, no file: the items are never written in the open.
bool saveFileLocked(const Items& items) {
  const std::string path = filePath();
  if (!makeDirs(path.substr(0, path.rfind('/')))) return false;
  std::array<uint8_t, kKeyBytes> key{};
  if (!keyLocked(true, key)) return false;
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  const std::string text = Json::writeString(w, itemsJson(items));
  uint8_t nonce[kNonceBytes];
  randomBytes(nonce, sizeof nonce);
  std::vector<uint8_t> sealed;
  if (!aesGcmSeal(key.data(), key.size(), nonce, std::vector<uint8_t>(text.begin(), text.end()), sealed)) return false;
  Json::Value root(Json::objectValue);
  root["version"] = 2;
  root["nonce"] = base64Encode(nonce, sizeof nonce);
  root["sealed"] = base64Encode(sealed.data(), sealed.size());
  return writeAtomically(path, Json::writeString(w, root));
}

// ---- The desktop's Secret Service ---------------------------------------------------------------------------------

// Its client library (with GLib and GIO under it) is opened when a session bus is there to ask, not linked: linked,
// it and its dozen libraries are loaded before every process's main although a run without a desktop session never
// asks, and the first screen of one with a session does not wait for it either.
#define TV_SECRET_FUNCTIONS(X)          \
  X(g_clear_error)                      \
  X(g_hash_table_lookup)                \
  X(g_hash_table_unref)                 \
  X(g_list_free_full)                   \
  X(g_object_unref)                     \
  X(secret_collection_for_alias_sync)   \
  X(secret_collection_get_locked)       \
  X(secret_password_clear_sync)         \
  X(secret_password_lookup_binary_sync) \
  X(secret_password_search_sync)        \
  X(secret_password_store_binary_sync)  \
  X(secret_retrievable_get_attributes)  \
  X(secret_service_get_sync)            \
  X(secret_value_get)                   \
  X(secret_value_new)                   \
  X(secret_value_unref)

struct SecretLibrary {
#define TV_SECRET_SLOT(name) decltype(&::name) name = nullptr;
  TV_SECRET_FUNCTIONS(TV_SECRET_SLOT)
#undef TV_SECRET_SLOT
};

enum SecretFunction : size_t {
#define TV_SECRET_INDEX(name) f_##name,
  TV_SECRET_FUNCTIONS(TV_SECRET_INDEX)
#undef TV_SECRET_INDEX
};

SecretLibrary g_secret;

std::string fillSecret(const LazyLibrary& l) {
#define TV_SECRET_FILL(name) g_secret.name = reinterpret_cast<decltype(&::name)>(l.address(f_##name));
  TV_SECRET_FUNCTIONS(TV_SECRET_FILL)
#undef TV_SECRET_FILL
  return "";
}

// The library's table, opened once for the process (and kept open: GLib's types and threads, once started, stay);
// null when it cannot be opened (or lacks a function), which the store takes as a session without a Secret
// Service: it keeps its file.
const SecretLibrary* secretLibrary() {
  static LazyLibrary l("Secret Service library", {"libsecret-1.so.0"},
                       {
#define TV_SECRET_SYMBOL(name) {0, #name},
                           TV_SECRET_FUNCTIONS(TV_SECRET_SYMBOL)
#undef TV_SECRET_SYMBOL
                       },
                       fillSecret);
  return l.load() ? &g_secret : nullptr;
}

// The table where the store already found the service answering (so the library is open).
const SecretLibrary& secretCalls() { return *secretLibrary(); }

const SecretSchema* schema() {
  static const SecretSchema s = [] {
    SecretSchema v{};
    v.name = "org.tollivane.SecureStore";
    v.flags = SECRET_SCHEMA_NONE;
    const char* names[] = {"sandbox", "service", "account", "order"};
    for (size_t i = 0; i < 4; ++i) v.attributes[i] = {names[i], SECRET_SCHEMA_ATTRIBUTE_STRING};
    return v;
  }();
  return &s;
}

// A session bus with a Secret Service whose default collection is open. Asked once per process (a locked
// collection would ask the user: the file is used instead).
bool serviceAnswers() {
  const std::string runtime = env("XDG_RUNTIME_DIR");
  struct stat st {};
  const bool bus = !env("DBUS_SESSION_BUS_ADDRESS").empty() ||
                   (!runtime.empty() && stat((runtime + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode));
  if (!bus) return false;
  const SecretLibrary* lib = secretLibrary();
  if (!lib) return false;
  const SecretLibrary& S = *lib;
  GError* error = nullptr;
  SecretService* service = S.secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!service) {
    S.g_clear_error(&error);
    return false;
  }
  SecretCollection* collection =
      S.secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  S.g_clear_error(&error);
  const bool open = collection && !S.secret_collection_get_locked(collection);
  if (collection) S.g_object_unref(collection);
  S.g_object_unref(service);
  return open;
}

bool useServiceLocked() {
  bool allowed = true;
  if (g_serviceAllowed) {
    allowed = *g_serviceAllowed;
  } else {
    const std::string v = env("TOLLIVANE_SECRET_SERVICE");
    allowed = !(v == "0" || v == "off" || v == "no");
  }
  if (!allowed) return false;
  if (!g_serviceAnswers) g_serviceAnswers = serviceAnswers();
  return *g_serviceAnswers;
}

struct Found {
  std::string account, order;
};

// The items of a service under this sandbox (their account and order), in the order first stored.
std::optional<std::vector<Found>> serviceSearchLocked(const std::string& service) {
  const SecretLibrary& S = secretCalls();
  const std::string root = Environment::sandboxRoot();
  GError* error = nullptr;
  GList* found = S.secret_password_search_sync(schema(), SECRET_SEARCH_ALL, nullptr, &error, "sandbox", root.c_str(),
                                               "service", service.c_str(), nullptr);
  if (error) {
    S.g_clear_error(&error);
    return std::nullopt;
  }
  std::vector<Found> out;
  for (GList* l = found; l; l = l->next) {
    GHashTable* attrs = S.secret_retrievable_get_attributes(static_cast<SecretRetrievable*>(l->data));
    auto text = [&](const char* key) {
      const char* v = attrs ? static_cast<const char*>(S.g_hash_table_lookup(attrs, key)) : nullptr;
      return std::string(v ? v : "");
    };
    out.push_back({text("account"), text("order")});
    if (attrs) S.g_hash_table_unref(attrs);
  }
  S.g_list_free_full(found, S.g_object_unref);
  std::stable_sort(out.begin(), out.end(), [](const Found& a, const Found& b) { return a.order < b.order; });
  return out;
}

bool serviceSetLocked(const Item& item) {
  const SecretLibrary& S = secretCalls();
  const std::string root = Environment::sandboxRoot();
  std::string order;
  if (auto all = serviceSearchLocked(item.service))
    for (const auto& f : *all)
      if (f.account == item.account) order = f.order;
  if (order.empty()) {
    // When it was first stored, in fixed-width digits (so that the text orders as the number does), and a count
    // for items stored within one microsecond.
    static uint32_t count = 0;  // guarded by g_mu
    char text[40];
    std::snprintf(text, sizeof text, "%020lld.%06u", static_cast<long long>(defaultClock().nowUs()),
                  unsigned(++count % 1000000));
    order = text;
  }
  // The same attributes replace the item (its order is kept for that); a new order would add a second one.
  GError* error = nullptr;
  SecretValue* value = S.secret_value_new(reinterpret_cast<const gchar*>(item.data.data()), gssize(item.data.size()),
                                          "application/octet-stream");
  const std::string label = "Tollivane: " + item.service + " / " + item.account;
  const gboolean ok = S.secret_password_store_binary_sync(
      schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error, "sandbox", root.c_str(), "service",
      item.service.c_str(), "account", item.account.c_str(), "order", order.c_str(), nullptr);
  S.secret_value_unref(value);
  S.g_clear_error(&error);
  return ok;
}

std::optional<std::vector<uint8_t>> serviceGetLocked(const std::string& service, const std::string& account) {
  const SecretLibrary& S = secretCalls();
  const std::string root = Environment::sandboxRoot();
  GError* error = nullptr;
  SecretValue* value =
      S.secret_password_lookup_binary_sync(schema(), nullptr, &error, "sandbox", root.c_str(), "service",
                                           service.c_str(), "account", account.c_str(), nullptr);
  S.g_clear_error(&error);
  if (!value) return std::nullopt;
  gsize length = 0;
  const gchar* bytes = S.secret_value_get(value, &length);
  std::vector<uint8_t> out(bytes, bytes + length);
  S.secret_value_unref(value);
  return out;
}

bool serviceRemoveLocked(const std::string& service, const std::string& account) {
  const SecretLibrary& S = secretCalls();
  const std::string root = Environment::sandboxRoot();
  GError* error = nullptr;
  const gboolean removed = S.secret_password_clear_sync(schema(), nullptr, &error, "sandbox", root.c_str(), "service",
                                                        service.c_str(), "account", account.c_str(), nullptr);
  S.g_clear_error(&error);
  return removed;
}

// A file this sandbox kept before the Secret Service was there moves into it, and the file and its key go.
std::map<std::string, bool>& migrated() {
  static std::map<std::string, bool> roots;  // guarded by g_mu
  return roots;
}

void migrateLocked() {
  const std::string root = Environment::sandboxRoot();
  if (migrated()[root]) return;
  migrated()[root] = true;
  struct stat st {};
  if (stat(filePath().c_str(), &st) != 0) return;
  Items items;
  if (!loadFileLocked(items)) return;
  for (const auto& i : items)
    if (!serviceSetLocked(i)) return;  // kept in the file until every item is in the service
  unlink(filePath().c_str());
  unlink(keyPathLocked().c_str());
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

std::string SecureStore::storePath() { return filePath(); }

std::string SecureStore::keyPath() {
  std::lock_guard<std::mutex> lock(g_mu);
  return keyPathLocked();
}

void SecureStore::setSecretServiceAllowed(std::optional<bool> allowed) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_serviceAllowed = allowed;
  g_serviceAnswers.reset();  // the session is asked again
}

void SecureStore::setKeyFolder(std::optional<std::string> folder) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_keyFolder = std::move(folder);
}

bool SecureStore::usesSecretService() {
  std::lock_guard<std::mutex> lock(g_mu);
  return useServiceLocked();
}

bool SecureStore::setPasswordData(const std::vector<uint8_t>& data, const std::string& service,
                                  const std::string& account) {
  std::lock_guard<std::mutex> lock(g_mu);
  if (useServiceLocked()) {
    migrateLocked();
    return serviceSetLocked({service, account, data});
  }
  Items items;
  if (!loadFileLocked(items)) return false;
  const int i = find(items, service, account);
  if (i >= 0)
    items[size_t(i)].data = data;
  else
    items.push_back({service, account, data});
  return saveFileLocked(items);
}

bool SecureStore::setPassword(const std::string& password, const std::string& service, const std::string& account) {
  return setPasswordData(std::vector<uint8_t>(password.begin(), password.end()), service, account);
}

std::optional<std::vector<uint8_t>> SecureStore::passwordDataForService(const std::string& service,
                                                                        const std::string& account) {
  std::lock_guard<std::mutex> lock(g_mu);
  if (useServiceLocked()) {
    migrateLocked();
    return serviceGetLocked(service, account);
  }
  Items items;
  if (!loadFileLocked(items)) return std::nullopt;
  const int i = find(items, service, account);
  if (i < 0) return std::nullopt;
  return items[size_t(i)].data;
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
  if (useServiceLocked()) {
    migrateLocked();
    return serviceRemoveLocked(service, account);
  }
  Items items;
  if (!loadFileLocked(items)) return false;
  const int i = find(items, service, account);
  if (i < 0) return false;
  items.erase(items.begin() + i);
  return saveFileLocked(items);
}

std::vector<std::string> SecureStore::accountsForService(const std::string& service) {
  std::lock_guard<std::mutex> lock(g_mu);
  std::vector<std::string> out;
  if (useServiceLocked()) {
    migrateLocked();
    if (auto found = serviceSearchLocked(service))
      for (const auto& f : *found) out.push_back(f.account);
    return out;
  }
  Items items;
  if (!loadFileLocked(items)) return out;
  for (const auto& i : items)
    if (i.service == service) out.push_back(i.account);
  return out;
}

}  // namespace tv
