// The library's per-day run log: one line per notable connection event.
#pragma once

#include <mutex>
#include <string>

class CRunLog {
 public:
  // kind 1: the global run log (enabled at once); kind 0: an engine's run log (never enabled by itself).
  explicit CRunLog(int kind);
  virtual ~CRunLog();

  void Enable(bool on);
  void MakeLogDir();
  void SetRunInfo(int localChannel, const char* event, const char* file, int line, const char* detail);

  // Where the global run log's folder lives (default, or empty: "etc/conf.d" inside the sandbox);
  // set before enabling.
  static void SetGlobalRoot(const std::string& root);
  // Writes into `folder` instead of the default one (an engine's run log lives beside the program).
  void SetFolder(const std::string& folder);
  const std::string& Folder() const { return m_strFolder; }

 private:
  std::string m_strFolder;
  bool m_bEnabled = false;
  int m_nKind;
  std::mutex m_Lock;
  bool m_bDirMade = false;
  std::string m_strCustomFolder;
};

// The global run log (kind 1), written by the logger in its output modes 3 and 4.
extern CRunLog g_RunLog;
