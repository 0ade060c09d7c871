/*
 * Formats a log line once into a stack buffer and passes it to standard output, a dated file and a
 * callback, according to each sink's threshold. The setters store thresholds per side and then
 * refresh a combined minimum, which lets vtl_log_vwrite drop unwanted lines before it formats
 * anything. A side stays silent until vtl_log_init_side enables it.
 */
#include "VtlSDK/src/kernel/vtl_log.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "VtlSDK/src/kernel/vtl_base.h"

namespace {

const char* const kSideNames[] = {"EDK", "ADK"};
const char* const kLevelNames[] = {"all", "debug", "info", "notify", "warning", "error", "none"};

// Side records are read by every SDK thread without a lock while the log service may change them, so
// each field is atomic; the directory text is swapped under a small lock.
struct Side {
  std::atomic<int> enabled{0};
  std::atomic<int> effective{VTL_LOG_NONE};
  std::atomic<int> fileLevel{VTL_LOG_NONE};
  std::atomic<int> stdoutLevel{VTL_LOG_NONE};
  std::atomic<int> callbackLevel{VTL_LOG_NONE};
  std::atomic<vtl_log_callback> callback{nullptr};
  std::mutex dirMu;
  char dir[1024] = {};  // guarded by dirMu
};

Side g_sides[2];

bool validSide(int side) { return side == 0 || side == 1; }

int clampLevel(int l) { return l < 0 ? 0 : (l > VTL_LOG_NONE ? VTL_LOG_NONE : l); }

// Keeps the lowest of the three thresholds: file 5, stdout 2 and callback 6 give 2. Must run after
// a threshold changes, or lines that one sink wants are dropped early.
void recompute(Side& s) {
  int m = s.fileLevel.load();
  if (s.stdoutLevel.load() < m) m = s.stdoutLevel.load();
  if (s.callbackLevel.load() < m) m = s.callbackLevel.load();
  s.effective = clampLevel(m);
}

const char* baseName(const char* path) {
  if (!path) return "";
  const char* a = strrchr(path, '/');
  const char* b = strrchr(path, '\\');
  const char* last = a > b ? a : b;
  return last ? last + 1 : path;
}

}  // namespace

void vtl_log_set_output(int side, int fileLevel, const char* dir, int stdoutLevel) {
  if (!validSide(side)) return;
  Side& s = g_sides[side];
  if (dir && *dir) {
    {
      std::lock_guard<std::mutex> g(s.dirMu);
      snprintf(s.dir, sizeof s.dir, "%s", dir);
    }
    vtl_mkdir(dir, 1);
    s.fileLevel = clampLevel(fileLevel);
  } else {
    // Without a directory the file sink is off, whatever level was passed.
    s.fileLevel = VTL_LOG_NONE;
  }
  s.stdoutLevel = clampLevel(stdoutLevel);
  recompute(s);
}

void vtl_log_init_side(int side, int fileLevel, const char* dir, int stdoutLevel) {
  if (!validSide(side)) return;
  Side& s = g_sides[side];
  s.callback = nullptr;
  {
    std::lock_guard<std::mutex> g(s.dirMu);
    s.dir[0] = 0;
  }
  s.callbackLevel = VTL_LOG_NONE;
  vtl_log_set_output(side, fileLevel, dir, stdoutLevel);
  // Enabled last, so that a side being set up for the first time does not write before its
  // thresholds are in place.
  s.enabled = 1;
}

void vtl_log_set_callback(int side, int level, vtl_log_callback cb) {
  if (!validSide(side)) return;
  Side& s = g_sides[side];
  if (cb) {
    // The pointer is stored before its level, so a thread that sees the new level also finds the
    // callback. Removal only raises the level to none, which no written line reaches.
    s.callback = cb;
    s.callbackLevel = clampLevel(level);
  } else {
    s.callbackLevel = VTL_LOG_NONE;
  }
  recompute(s);
}

void vtl_log_disable_side(int side) {
  if (validSide(side)) g_sides[side].enabled = 0;
}

int vtl_log_vwrite(int side, int level, const char* file, int line, const char* fmt, va_list ap) {
  if (!validSide(side)) return 0;
  Side& s = g_sides[side];
  if (!s.enabled.load() || level < s.effective.load() || level >= VTL_LOG_NONE || level < 0) return 0;
  vtl_datetime t;
  vtl_local_time(&t);
  char buf[4096];
  int head = snprintf(buf, sizeof buf, "%s: %2.2d:%2.2d:%2.2d.%3.3d %s: %s(%d): ", kSideNames[side], t.hour, t.minute,
                      t.second, t.millisecond, kLevelNames[level], baseName(file), line);
  if (head < 0) return 0;
  if (head > 4094) head = 4094;
  // With a 40-byte head, room is 4055 and the message keeps at most 4054 bytes, so the line break
  // lands at index 4094 and the terminator at 4095.
  int room = 4095 - head;  // message plus line break
  int msg = vsnprintf(buf + head, size_t(room), fmt ? fmt : "", ap);
  if (msg < 0) msg = 0;
  if (msg > room - 1) msg = room - 1;
  int len = head + msg;
  buf[len++] = '\n';
  buf[len] = 0;
  if (level >= s.stdoutLevel.load()) {
    fwrite(buf, 1, size_t(len), stdout);
    fflush(stdout);
  }
  if (level >= s.fileLevel.load()) {
    char path[1100];
    {
      std::lock_guard<std::mutex> g(s.dirMu);
      // The name comes from the time of the line itself, so the first line after midnight goes to
      // a new file.
      snprintf(path, sizeof path, "%s/%4.4d-%2.2d-%2.2d.txt", s.dir, t.year, t.month, t.day);
    }
    vtl_file_write(path, "a", buf, len);
  }
  vtl_log_callback cb = s.callback.load();
  // When the callback takes the line, its result replaces the length as the return value.
  if (cb && level >= s.callbackLevel.load()) return cb(side, buf, len);
  return len;
}

int vtl_log_write(int side, int level, const char* file, int line, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = vtl_log_vwrite(side, level, file, line, fmt, ap);
  va_end(ap);
  return r;
}
