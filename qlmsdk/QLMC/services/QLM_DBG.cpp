#include "QLM_DBG.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "RunLog.h"
#include "platform/base/clock.h"

// The global run log is made before the logger, which writes to it in output modes 3 and 4.
CRunLog g_RunLog(1);
CDbgLog g_DbgLog;

namespace {

// Categories that pass only with their switch (position in the configuration line).
int logSwitchFor(int category) {
  switch (category) {
    case 14:
      return 5;
    case 17:
      return 7;
    case 34:
      return 12;
    case 40:
      return 17;
    case 41:
      return 18;
    case 42:
      return 19;
    default:
      return 0;
  }
}

// -1: never passes (switch that no configuration position sets).
int traceSwitchFor(int category) {
  switch (category) {
    case 9:
      return 4;
    case 16:
      return 6;
    case 19:
      return 8;
    case 32:
      return 10;
    case 33:
      return 11;
    case 34:
      return 12;
    case 35:
      return 13;
    case 39:
      return 16;
    case 41:
      return 18;
    case 21:
    case 22:
    case 24:
      return -1;
    default:
      return 0;
  }
}

const uint8_t kScramble[2] = {0x5A, 0xA7};

// prefix + message into buf, cut to the buffer.
void joinLine(char* buf, size_t size, const char* prefix, const char* msg) {
  size_t n = strlen(prefix);
  if (n >= size) n = size - 1;
  memcpy(buf, prefix, n);
  size_t m = strlen(msg);
  if (m > size - 1 - n) m = size - 1 - n;
  memcpy(buf + n, msg, m);
  buf[n + m] = '\0';
}

}  // namespace

const char* DbgBaseName(const char* path) {
  if (!path) return "";
  const char* a = strrchr(path, '/');
  const char* b = strrchr(path, '\\');
  const char* last = a > b ? a : b;
  return last ? last + 1 : path;
}

CDbgLog::CDbgLog() { LoadConfig("/etc/conf.d/qlmdbg"); }

void CDbgLog::LoadConfig(const char* path) {
  if (access(path, F_OK) != 0) return;
  FILE* f = fopen(path, "r");
  if (!f) {
    perror("fopen");
    return;
  }
  char line[512] = {};
  if (fgets(line, sizeof line, f)) {
    char* p = line;
    for (int pos = 1; pos <= 19; ++pos) {
      char* end = nullptr;
      long v = strtol(p, &end, 10);
      if (end == p) break;
      p = end;
      if (pos == 1) {
        m_bConfig = 1;
      } else if (pos == 14) {
        m_nOutMode = int(v);
      } else if (pos == 15) {
        RunMode = int(v);
      } else {
        m_Switch[pos] = v != 0;
      }
    }
  }
  fclose(f);
}

void CDbgLog::Enable(bool on) {
  m_Switch[3] = on;
  m_Switch[17] = on;
  RunMode = on ? 1 : 0;
  m_nOutMode = on ? 6 : 2;
}

void CDbgLog::MarkThread(const char*) {}
void CDbgLog::MarkThreadEx(const char*, int, int) {}

int CDbgLog::output(const char* line, const char* message, const char* file, int line_no, bool allowMode6) {
  switch (m_nOutMode) {
    case 2:
      return printf("%s\n", line);
    case 3:
    case 4:
      g_RunLog.SetRunInfo(0, message, file, line_no, nullptr);
      return 0;
    case 5:
      sendRemote(line, int(strlen(line)) + 1);
      return 0;
    case 6:
      if (allowMode6) writeConnectLog(line);
      return 0;
    default:
      return 0;
  }
}

// Formats one "QNL [File:..,Line:..]..." line into buffers of N bytes (the two entry points cut their
// lines at different lengths) and hands it to the current sink.
template <size_t N>
int CDbgLog::formatLine(const char* file, int line, const char* fmt, va_list ap, bool allowMode6) {
  char msg[N];
  vsnprintf(msg, sizeof msg, fmt, ap);
  char prefix[512];
  snprintf(prefix, sizeof prefix, "QNL [File:%s,Line:%d]...", DbgBaseName(file), line);
  char buf[N];
  joinLine(buf, sizeof buf, prefix, msg);
  return output(buf, msg, file, line, allowMode6);
}

int CDbgLog::Log(int category, const char* file, int line, const char* func, const char* fmt, ...) {
  (void)func;
  if (!m_Switch[3] || RunMode == 0) return 0;
  if (category != 18) {
    int sw = logSwitchFor(category);
    if (sw > 0 && !m_Switch[sw]) return 0;
  }
  va_list ap;
  va_start(ap, fmt);
  int r = formatLine<4096>(file, line, fmt, ap, true);
  va_end(ap);
  return r;
}

int CDbgLog::Trace(int category, const char* file, int line, const char* func, const char* fmt, ...) {
  (void)func;
  if (category == 37) {
    char hb[] = "Heat repley";
    sendRemote(hb, int(sizeof hb));
    return 0;
  }
  if (!m_bConfig || RunMode == 0) return 0;
  if (category != 18) {
    int sw = traceSwitchFor(category);
    if (sw < 0 || (sw > 0 && !m_Switch[sw])) return 0;
  }
  va_list ap;
  va_start(ap, fmt);
  int r = formatLine<3048>(file, line, fmt, ap, false);
  va_end(ap);
  return r;
}

int CDbgLog::printV(const char* file, int line, const char* func, const char* fmt, va_list ap) {
  char msg[2048];
  vsnprintf(msg, sizeof msg, fmt, ap);
  char prefix[512];
  snprintf(prefix, sizeof prefix, "%s:%d:%s...", file ? file : "", line, func ? func : "");
  char buf[2048];
  joinLine(buf, sizeof buf, prefix, msg);
  return output(buf, msg, file, line, false);
}

int CDbgLog::Print(const char* file, int line, const char* func, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = printV(file, line, func, fmt, ap);
  va_end(ap);
  return r;
}

int CDbgLog::PrintOn(const char* file, int line, const char* func, const char* fmt, ...) {
  if (RunMode == 0 || !m_Switch[2]) return 0;
  va_list ap;
  va_start(ap, fmt);
  int r = printV(file, line, func, fmt, ap);
  va_end(ap);
  return r;
}

void CDbgLog::writeConnectLog(const char* line) {
  if (!line || !*line) return;
  fputs(line, stdout);
  fputc('\n', stdout);
  time_t t = time(nullptr);
  tm lt{};
  localtime_r(&t, &lt);
  char path[256];
  int n = snprintf(path, sizeof path, "%s/nbr_connect_log_%04d%02d%02d.txt", m_strConnectLogDir.c_str(),
                   lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday);
  if (n < 0 || n >= int(sizeof path)) return;
  FILE* f = fopen(path, "a+");
  if (!f) return;
  char out[2048];
  snprintf(out, sizeof out, "%02d:%02d:%02d %s\n", lt.tm_hour, lt.tm_min, lt.tm_sec, line);
  fputs(out, f);
  fclose(f);
}

void CDbgLog::sendRemote(const char* text, int len) {
  if (m_nRemoteKind != 44 && m_nRemoteKind != 43) return;
  char copy[2048];
  if (len <= 0 || len > int(sizeof copy)) return;
  memcpy(copy, text, size_t(len));
  char pkt[2048];
  int n = PackRemoteLog(pkt, sizeof pkt, copy, len);
  if (n < 0) return;
  if (m_nRemoteKind == 44) {
    sendto(m_nRemoteSock, pkt, size_t(n), 0, reinterpret_cast<const sockaddr*>(&m_RemoteAddr), sizeof m_RemoteAddr);
  } else {
    send(m_nRemoteSock, pkt, size_t(n), MSG_NOSIGNAL);
  }
}

int CDbgLog::CloseSocket(int* fd, const char* file, int line) {
  if (!fd) return 0;
  int s = *fd;
  if (s == 0 || s == 1 || s == 2) {
    printf("%s:%d...................read to closesocket %d Qlk:%d, RunMode:%d, qlkcon:%d, Terminal:%d\n",
           file ? file : "", line, s, int(m_Switch[3]), RunMode.load(), int(m_Switch[17]), Terminal);
    return 0;
  }
  int r = close(s);
  if (RunMode != 0 && m_Switch[9]) Print(file, line, "", "...closesockdbg ,closesocket_%d, closereturn_%d", s, r);
  *fd = 0;
  return r;
}

int PackRemoteLog(char* buf, int bufSize, char* text, int textLen) {
  if (!buf || !text || bufSize <= 0 || textLen <= 0) return -1;
  for (int i = 0; i < textLen; i += 2) text[i] = char(uint8_t(text[i]) ^ kScramble[(i / 2) & 1]);
  if (bufSize < textLen + 16) return -1;
  const uint8_t magic[4] = {0x64, 0x4B, 0x25, 0x38};
  const uint8_t trailer[4] = {0x81, 0x78, 0x2B, 0x87};
  memcpy(buf, magic, 4);
  memset(buf + 4, 0, 4);
  uint32_t total = uint32_t(textLen + 16);
  for (int i = 0; i < 4; ++i) buf[8 + i] = char(uint8_t(total >> (8 * i)));
  memcpy(buf + 12, text, size_t(textLen));
  memcpy(buf + 12 + textLen, trailer, 4);
  return textLen + 16;
}
