// The network library's debug logger: gated log lines with a source-position prefix, the thread and socket
// hooks every library thread calls, and the transport's trace switches (category flags, traced socket).
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>

class CDbgLog {
 public:
  CDbgLog();
  // Reads the first line of a configuration file (blank-separated integers); a missing file is no error.
  void LoadConfig(const char* path);

  int Log(int category, const char* file, int line, const char* func, const char* fmt, ...)
      __attribute__((format(printf, 6, 7)));
  int Trace(int category, const char* file, int line, const char* func, const char* fmt, ...)
      __attribute__((format(printf, 6, 7)));
  int Print(const char* file, int line, const char* func, const char* fmt, ...) __attribute__((format(printf, 5, 6)));
  int PrintOn(const char* file, int line, const char* func, const char* fmt, ...) __attribute__((format(printf, 5, 6)));
  void Enable(bool on);
  // Thread-start hooks; they record nothing.
  void MarkThread(const char* name);
  void MarkThreadEx(const char* name, int v1, int v2);
  // Closes *fd (never 0, 1 or 2) and sets it to 0; gives the close result.
  int CloseSocket(int* fd, const char* file, int line);

  // Folder of the per-day connect log (output mode 6).
  void SetConnectLogDir(const std::string& dir) { m_strConnectLogDir = dir; }

  int Terminal = 0;
  // Read by every thread that logs while the application may switch logging on or off.
  std::atomic<int> m_nOutMode{2};          // 2 console, 3/4 global run log, 5 remote receiver, 6 per-day connect log
  uint8_t m_bConfig = 0;                   // configuration file had at least one value
  std::atomic<uint8_t> m_Switch[20] = {};  // indexed by configuration position; 3 is `Qlk`, 17 is `qlkcon`
  sockaddr_in m_RemoteAddr{};
  int m_nRemoteSock = -1;
  int m_nRemoteKind = 0;  // 44 UDP, 43 TCP, else none
  std::atomic<int> RunMode{0};

  // Transport trace switches: category flags (0x2 channel receive errors, 0x10 stored connection packets,
  // 0x100 queue worker passes, 0x800 packet trace, 0x1000 connection-packet hand-over), the traced
  // transport socket id (0: none) and a traced local channel.
  int m_nCategoryFlags = 0;
  int traceudt = 0;
  int tracechannel = 0;

 private:
  int output(const char* line, const char* message, const char* file, int line_no, bool allowMode6);
  template <size_t N>
  int formatLine(const char* file, int line, const char* fmt, va_list ap, bool allowMode6);
  int printV(const char* file, int line, const char* func, const char* fmt, va_list ap)
      __attribute__((format(printf, 5, 0)));
  void writeConnectLog(const char* line);
  void sendRemote(const char* text, int len);
  std::string m_strConnectLogDir;
};

// The process's logger.
extern CDbgLog g_DbgLog;

// One remote log packet: magic, 0, total length, scrambled text, trailer. Gives the length or -1.
int PackRemoteLog(char* buf, int bufSize, char* text, int textLen);

// Base name of a source path (after the last slash or backslash).
const char* DbgBaseName(const char* path);

#define QLM_LOG(cat, ...) g_DbgLog.Log((cat), __FILE__, __LINE__, __func__, __VA_ARGS__)
#define QLM_TRACE(cat, ...) g_DbgLog.Trace((cat), __FILE__, __LINE__, __func__, __VA_ARGS__)
