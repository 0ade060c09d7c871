// The library log "dl.log" every part of the device connect library writes to, and the hop estimate
// built on the system's ping program.
#pragma once

#include <functional>
#include <string>
#include <vector>

enum : int {
  HV_LOG_DISABLED = 0,
  HV_LOG_VERB = 1,
  HV_LOG_INFO = 2,
  HV_LOG_TRACE = 3,
  HV_LOG_WARN = 4,
  HV_LOG_WERROR = 5
};

int hv_log_init();
// Opens (or re-opens) the log file owner-only in append mode; the level becomes `level` on success.
void hv_log_open(const char* path, int level);
// Drops the level to 0 and closes the file.
void hv_log_close();
void hv_log(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int hv_log_level();

// Runs a program without a shell and hands each line of its standard output to `line` until it returns
// false. Returns 0, or -1 (errno set) when the program could not be started.
using hv_program_runner =
    std::function<int(const std::vector<std::string>& argv, const std::function<bool(const std::string&)>& line)>;
// Replaces the runner (null restores the default one, which spawns the program).
void hv_set_program_runner(hv_program_runner runner);

// TTL of the first ping reply towards a dotted IPv4 address, or 0.
int hv_ping_ttl(const char* address);
// Estimated hop count to the address (5 when nothing better is known).
int hv_guess_hops(const char* address);
