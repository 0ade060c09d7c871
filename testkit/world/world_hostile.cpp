#include "testkit/world/world_hostile.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#include "testkit/core/reply_filter.h"
#include "testkit/fuzz/json_hostile.h"

namespace tk::world {
namespace {

uint64_t mix(uint64_t h, const std::string& s) {
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}
uint64_t mix(uint64_t h, uint64_t v) {
  for (int i = 0; i < 8; ++i) h = (h ^ ((v >> (8 * i)) & 0xff)) * 1099511628211ull;
  return h;
}

// One value in this many of each reply is replaced: enough that a reply read a few times in a journey has most of its
// keys hit by one seed or another, few enough that most of it still reads as it should.
constexpr unsigned kEvery = 8;

// A JSON reply worth changing: a dictionary or an array, as the services and devices send them.
bool jsonReply(const std::string& text, Json::Value& out) {
  const size_t at = text.find_first_not_of(" \t\r\n");
  if (at == std::string::npos || (text[at] != '{' && text[at] != '[')) return false;
  return fuzz::parseJson(text, out) && (out.isObject() || out.isArray());
}

struct Filter {
  bool change = false;
  uint64_t seed = 0;
  std::function<void(const std::string&)> log;
  std::string captureDir;
  std::mutex mu;
  std::map<std::string, uint64_t> turns;  // guarded by mu

  std::string operator()(const std::string& channel, const std::string& reply) {
    Json::Value v;
    if (!jsonReply(reply, v)) return reply;
    if (!captureDir.empty() && reply.size() <= 4096) capture(channel, reply);
    if (!change) return reply;
    uint64_t turn;
    {
      std::lock_guard<std::mutex> lk(mu);
      turn = turns[channel]++;
    }
    const uint64_t start = mix(mix(1469598103934665603ull, seed), channel);
    const auto changes = fuzz::replaceInTurn(v, start + turn, mix(start, turn), kEvery);
    if (log)
      for (const auto& what : changes) log("hostile: " + channel + " #" + std::to_string(turn) + " " + what);
    return fuzz::compactJson(v);
  }

  void capture(const std::string& channel, const std::string& reply) {
    std::string name;
    for (char c : channel) name += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    char hash[24];
    std::snprintf(hash, sizeof hash, "%016llx", (unsigned long long)mix(1469598103934665603ull, reply));
    std::error_code ec;
    std::filesystem::create_directories(captureDir, ec);
    const auto path = std::filesystem::path(captureDir) / (name.substr(0, 80) + "-" + hash + ".json");
    if (!std::filesystem::exists(path, ec)) std::ofstream(path, std::ios::binary) << reply;
  }
};

void install(std::shared_ptr<Filter> f) {
  setReplyFilter([f](const std::string& channel, const std::string& reply) { return (*f)(channel, reply); });
}

}  // namespace

void startHostile(uint64_t seed, std::function<void(const std::string& line)> log, const std::string& captureDir) {
  auto f = std::make_shared<Filter>();
  f->change = true;
  f->seed = seed;
  f->log = std::move(log);
  f->captureDir = captureDir;
  install(f);
}

void startCapture(const std::string& captureDir) {
  auto f = std::make_shared<Filter>();
  f->captureDir = captureDir;
  install(f);
}

void stopReplyFilter() { setReplyFilter(nullptr); }

}  // namespace tk::world
