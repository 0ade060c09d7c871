#include "RunLog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "QLM_DBG.h"
#include "platform/foundation/environment.h"

namespace {
// Empty: the default, "etc/conf.d" inside the application's sandbox, so the library writes nowhere else.
std::string& globalRoot() {
  static std::string root;
  return root;
}
}  // namespace

CRunLog::CRunLog(int kind) : m_nKind(kind) {
  if (kind == 1) Enable(true);
}

CRunLog::~CRunLog() = default;

void CRunLog::SetGlobalRoot(const std::string& root) { globalRoot() = root; }

void CRunLog::SetFolder(const std::string& folder) {
  std::lock_guard<std::mutex> g(m_Lock);
  m_strCustomFolder = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  m_strFolder = m_strCustomFolder;
  m_bDirMade = false;
}

void CRunLog::Enable(bool on) {
  m_bEnabled = on;
  if (on) {
    m_strFolder.clear();
    m_bDirMade = false;
    MakeLogDir();
  }
}

// Works out the folder; it is created at the first write, so that loading the library leaves no trace.
void CRunLog::MakeLogDir() {
  if (!m_strCustomFolder.empty()) {
    m_strFolder = m_strCustomFolder;
    return;
  }
  if (m_nKind == 1) {
    const std::string& root = globalRoot();
    m_strFolder = (root.empty() ? tv::Environment::sandboxRoot() + "/etc/conf.d" : root) + "/QLS_DBG_LOG/";
    return;
  }
  char exe[PATH_MAX + 1] = {};
  ssize_t n = readlink("/proc/self/exe", exe, PATH_MAX);
  std::string dir;
  if (n > 0 && n <= 255) {
    std::string p(exe, size_t(n));
    size_t slash = p.rfind('/');
    if (slash != std::string::npos) dir = p.substr(0, slash);
  }
  m_strFolder = dir + "/QLMSDKLOG/";
}

void CRunLog::SetRunInfo(int localChannel, const char* event, const char* file, int line, const char* detail) {
  if (g_DbgLog.RunMode == 1 && m_nKind != 1) {
    g_DbgLog.PrintOn(file, line, "SetRunInfo", "LOG: localch_%d,pchEvent_%s", localChannel, event ? event : "");
  }
  if (!m_bEnabled || !file || strlen(file) > 256 || !event) return;
  std::lock_guard<std::mutex> g(m_Lock);
  if (m_strFolder.empty()) return;
  if (!m_bDirMade) {
    std::error_code ec;
    std::filesystem::create_directories(m_strFolder, ec);
    chmod(m_strFolder.c_str(), 0700);
    m_bDirMade = true;
  }
  time_t t = time(nullptr);
  tm lt{};
  localtime_r(&t, &lt);
  char name[64];
  snprintf(name, sizeof name, "%4d-%02d-%02d.qls", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday);
  FILE* f = fopen((m_strFolder + name).c_str(), "a+");
  if (!f) return;
  char out[2048];
  int n = snprintf(out, sizeof out, "%4d-%02d-%02d %02d:%02d:%02d ", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday,
                   lt.tm_hour, lt.tm_min, lt.tm_sec);
  if (localChannel > 0 && n < int(sizeof out)) {
    n += snprintf(out + n, sizeof out - size_t(n), " [CHANNEL:%d] ", localChannel);
  }
  if (n < int(sizeof out)) {
    snprintf(out + n, sizeof out - size_t(n), "[FILE:%s LINE:%d] <%s%s>\n", DbgBaseName(file), line, event,
             detail ? detail : "");
  }
  fputs(out, f);
  fclose(f);
}
