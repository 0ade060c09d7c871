/*
 * Picks the configuration file once, remembers that choice under g_mu, and reads values from it on
 * demand. The integer getter goes through vtl_ini_get_string, which loads the whole file for each
 * call and hands the text to vtl_ini_lookup_text, so an edited file takes effect at the next read.
 * Changing a search location only drops the remembered choice; the next vtl_ini_path call searches
 * again.
 */
#include "VtlSDK/src/kernel/vtl_ini.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "VtlSDK/src/kernel/vtl_base.h"
#include "VtlSDK/src/kernel/vtl_mem.h"

namespace {

std::mutex g_mu;
std::string g_configDir;                                       // guarded by g_mu
std::string g_systemPath = "/etc/conf.d/quenlar/vantrel.ini";  // guarded by g_mu
std::string g_path;                                            // guarded by g_mu
bool g_found = false;                                          // guarded by g_mu
// vtl_ini_path returns this buffer after releasing g_mu, so the pointer stays valid but the text
// changes when a search is repeated after a setter call.
char g_pathText[1024];

// Space, control bytes, DEL and bytes above 127 all fail this test, so trim also drops a trailing
// carriage return or a UTF-8 byte order mark.
bool printable(char c) { return c > ' ' && c < 127; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && !printable(s.front())) s.remove_prefix(1);
  while (!s.empty() && !printable(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

void vtl_ini_set_config_dir(const char* dir) {
  std::lock_guard<std::mutex> g(g_mu);
  g_configDir = dir ? dir : "";
  g_found = false;
}

void vtl_ini_set_system_path(const char* path) {
  std::lock_guard<std::mutex> g(g_mu);
  g_systemPath = path ? path : "";
  g_found = false;
}

const char* vtl_ini_path() {
  std::lock_guard<std::mutex> g(g_mu);
  // A search that finds nothing is remembered too, as an empty path.
  if (!g_found) {
    g_path.clear();
    // The name alone is looked up relative to the working directory; a configured folder stands in for it.
    std::string candidates[2] = {g_configDir.empty() ? std::string("vantrel.ini") : g_configDir + "/vantrel.ini",
                                 g_systemPath};
    for (const std::string& c : candidates)
      if (!c.empty() && access(c.c_str(), R_OK) == 0) {
        g_path = c;
        break;
      }
    g_found = true;
    snprintf(g_pathText, sizeof g_pathText, "%s", g_path.c_str());
  }
  return g_pathText;
}

const char* vtl_ini_lookup_text(const char* text, int len, const char* section, const char* key, const char* def,
                                char* buf, int size) {
  auto give = [&](std::string_view v) -> const char* {
    // One byte is kept for the terminator: a 7-character value needs a size of at least 8, and a
    // longer value gives null instead of a cut one.
    if (!buf || size <= 0 || v.size() >= size_t(size)) return nullptr;
    memcpy(buf, v.data(), v.size());
    buf[v.size()] = 0;
    return buf;
  };
  std::string_view fallback = def ? def : "";
  if (!text || len < 0 || !section || !key) return give(fallback);
  std::string_view all(text, size_t(len));
  size_t pos = 0;
  bool inSection = false;
  while (pos <= all.size()) {
    size_t nl = all.find('\n', pos);
    std::string_view line = trim(all.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
    // Going one past the end stops the loop, while a last line without a line break is still
    // examined.
    pos = nl == std::string_view::npos ? all.size() + 1 : nl + 1;
    if (!inSection) {
      if (line.empty() || line[0] != '[') continue;
      if (line.size() <= 2 || line.back() != ']') return give(fallback);
      if (trim(line.substr(1, line.size() - 2)) == section) inSection = true;
      continue;
    }
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    // The next header ends the search, so a second block with the same section name is not
    // consulted.
    if (line[0] == '[') return give(fallback);
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return give(fallback);
    std::string_view k = trim(line.substr(0, eq));
    if (k.empty()) return give(fallback);
    // The split is at the first '=', so "a = b=c" gives "b=c". A key with nothing after the sign
    // gives an empty string, not the default.
    if (k == key) return give(trim(line.substr(eq + 1)));
  }
  return give(fallback);
}

const char* vtl_ini_get_string(const char* path, const char* section, const char* key, const char* def, char* buf,
                               int size) {
  char* text = nullptr;
  int len = 0;
  if (!path || !*path || vtl_file_read_all(path, &text, &len, 1) < 0)
    return vtl_ini_lookup_text(nullptr, 0, section, key, def, buf, size);
  const char* r = vtl_ini_lookup_text(text, len > 0 ? len - 1 : 0, section, key, def, buf, size);
  VTL_FREE(text);
  return r;
}

int vtl_ini_get_int(const char* path, const char* section, const char* key, int def) {
  char buf[32];
  const char* v = vtl_ini_get_string(path, section, key, "", buf, sizeof buf);
  // A sign is not accepted, so "-5" gives the default, while "12ms" gives 12 because reading stops
  // at the first non-digit.
  if (!v || v[0] < '0' || v[0] > '9') return def;
  long long n = 0;
  for (const char* c = v; *c >= '0' && *c <= '9'; ++c) {
    n = n * 10 + (*c - '0');
    if (n > 0x7FFFFFFF) return def;  // out of range reads as not set rather than wrapping
  }
  return int(n);
}

int vtl_ini_udt_mss() { return vtl_ini_get_int(vtl_ini_path(), "core", "udt_mss", 0); }
int vtl_ini_conn_worker_thread_conn_num() {
  return vtl_ini_get_int(vtl_ini_path(), "core", "conn_worker_thread_conn_num", 0);
}
const char* vtl_ini_css_addr(char* buf, int size) {
  return vtl_ini_get_string(vtl_ini_path(), "adk", "css_addr", "", buf, size);
}
int vtl_ini_trans_port() { return vtl_ini_get_int(vtl_ini_path(), "adk", "trans_port", 0); }
int vtl_ini_udt_recv_buf() { return vtl_ini_get_int(vtl_ini_path(), "adk", "udt_recv_buf", 0); }
int vtl_ini_udt_send_buf() { return vtl_ini_get_int(vtl_ini_path(), "adk", "udt_send_buf", 0); }
