// What the library's end-to-end tests share: one virtual clock for the process (the engine threads keep
// reading it after a test ends, so it is never destroyed), a recorder behind the five callbacks, the
// library started once against loopback peers, and clock steps that wait for the engine to catch up.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "connectlib/hv_settings.h"
#include "testkit/core/fake_clock.h"
#include "testkit/core/temp_dir.h"

namespace rig {

struct Connected {
  uint32_t hplayer;
  int flag, reason;
  int64_t atMs;
};
struct Data {
  uint32_t hplayer;
  int type;
  std::vector<uint8_t> bytes;
  uint64_t ts;
  int flag;
  bool nullData;
};
struct Cmd {
  int hplayer, cmd;
  std::string param, text;
};
struct Found {
  int kind;
  std::string nbrno, info;
};

struct Recorder {
  std::mutex mu;
  std::vector<Connected> connected;
  std::vector<Data> data;
  std::vector<uint32_t> disconnected;
  std::vector<Cmd> cmds;
  std::vector<Found> found;
};
Recorder& rec();
// Forgets everything recorded, so a test sees only its own callbacks (handles may repeat across tests).
void clearRecords();
// Thread-safe copies.
std::vector<Connected> connected();
std::vector<Data> data();
std::vector<uint32_t> disconnected();
std::vector<Cmd> cmds();
std::vector<Found> found();

tk::FakeClock& clock();

// Settings that keep every address on loopback and every port the system's choice: the look-up server
// at `lookupIp`:`lookupPort`, search probes towards a loopback address nobody answers.
hv_settings loopback(const std::string& lookupIp = "127.0.0.9", uint16_t lookupPort = 9);

// Starts the library once in this process with `s` as settings and `dir` as its folder.
void start(const hv_settings& s, const std::string& dir);
// Moves virtual time by `ms` in steps of at most 50 ms, each time waiting until the engine ran a turn at
// the new time.
void step(int64_t ms);
// Steps 50 ms at a time until `pred` holds or `limitMs` of virtual time passed.
bool pumpUntil(const std::function<bool()>& pred, int64_t limitMs = 20000);
// 20-byte slots for the number lists.
std::vector<char> slots(const std::vector<std::string>& numbers);
// A play-address text naming one server.
std::string playAddr(const std::string& ip, uint16_t port, const std::string& op = "a");
// The look-up's answer for a cat-eye viewer ("pht" 1): its media server, the IPv4 address as the unsigned
// decimal of its network-order bytes read as a host integer, and the port.
std::string catEyeAddr(const std::string& ip, uint16_t port);

}  // namespace rig
