#include "app/adddevice/wifi/signals/length_sender.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/adddevice/wifi/signals/signal_out.h"
#include "platform/base/clock.h"

namespace {
constexpr uint16_t kPort = 9;
constexpr int kLockLengths[4] = {420, 436, 452, 468};
constexpr int kLockTos = 0x20, kContentTos = 0xA0;
}  // namespace

uint8_t montageCrc8(const uint8_t* data, size_t len) {
  uint8_t crc = 0;
  for (size_t i = 0; i < len; ++i) {
    crc ^= data[i];
    for (int b = 0; b < 8; ++b) crc = uint8_t(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}

MontageLengthSender::MontageLengthSender(const std::string& interface)
    : MontageLengthSender(interface, lookUpGateway(interface)) {}

MontageLengthSender::MontageLengthSender(const std::string& interface, const std::string& gateway)
    : interface_(interface), gateway_(gateway) {}

MontageLengthSender::~MontageLengthSender() { stop(); }

std::string MontageLengthSender::lookUpGateway(const std::string& interface) {
  std::ifstream f("/proc/net/route");
  std::string line, found;
  std::getline(f, line);  // header
  while (std::getline(f, line)) {
    std::istringstream in(line);
    std::string iface, dest, gw;
    in >> iface >> dest >> gw;
    if (iface != interface || dest != "00000000") continue;
    char* end = nullptr;
    const unsigned long v = std::strtoul(gw.c_str(), &end, 16);  // little-endian in the table
    if (gw.empty() || *end) continue;
    found = std::to_string(v & 0xFF) + "." + std::to_string((v >> 8) & 0xFF) + "." + std::to_string((v >> 16) & 0xFF) +
            "." + std::to_string((v >> 24) & 0xFF);
  }
  return found;  // the last default route listed
}

void MontageLengthSender::setInterval(int ms) {
  std::lock_guard lock(mu_);
  intervalMs_ = ms > 0 ? ms : 15;
}

void MontageLengthSender::setVersion(int version) {
  std::lock_guard lock(mu_);
  version_ = version;
}

void MontageLengthSender::setSsid(const std::string& ssid, const std::string& password, uint8_t mode) {
  const size_t n = ssid.size(), p = password.size();
  auto body = [&](size_t first) {
    // The first byte, the mode, the name's length and the name, the password's length and the password, the CRC.
    std::vector<uint8_t> r(n + p + 5);
    r[0] = uint8_t(first);
    r[1] = mode;
    r[2] = uint8_t(n);
    std::copy(ssid.begin(), ssid.end(), r.begin() + 3);
    r[3 + n] = uint8_t(p);
    std::copy(password.begin(), password.end(), r.begin() + 4 + long(n));
    r.back() = montageCrc8(r.data(), r.size() - 1);
    return r;
  };
  std::vector<uint8_t> a = body(n + p + 3);
  a.resize((a.size() + 7) / 8 * 8, 0);
  std::vector<int> content;
  for (size_t g = 0; g * 8 < a.size(); ++g) {
    for (int i = 0; i < 4; ++i) content.push_back(500 + 4 * int(g));
    for (size_t i = 0; i < 8; ++i) {
      const uint8_t b = a[g * 8 + i];
      for (int r = 0; r < 3; ++r) content.push_back(564 + 4 * (b >> 4));
      for (int r = 0; r < 3; ++r) content.push_back(692 + 4 * (b & 0x0F));
    }
  }
  std::lock_guard lock(mu_);
  recordA_ = std::move(a);
  recordB_ = body(n + p + 4);
  content_ = std::move(content);
  addressStep_ = 0;
}

std::vector<uint8_t> MontageLengthSender::recordA() const {
  std::lock_guard lock(mu_);
  return recordA_;
}
std::vector<uint8_t> MontageLengthSender::recordB() const {
  std::lock_guard lock(mu_);
  return recordB_;
}
std::vector<int> MontageLengthSender::contentLengths() const {
  std::lock_guard lock(mu_);
  return content_;
}

void MontageLengthSender::apply() {
  {
    std::lock_guard lock(mu_);
    if (!stop_) return;  // still running
  }
  if (thread_.joinable()) thread_.join();  // a stopped loop ends without waiting for anything
  std::lock_guard lock(mu_);
  stop_ = false;
  lockAt_ = contentAt_ = 0;
  thread_ = std::thread([this] { run(); });
}

void MontageLengthSender::stop() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void MontageLengthSender::run() {
  bool first = true;
  for (size_t pass = 0;; ++pass) {
    if (!gateway_.empty()) lengthStep(first);
    first = false;
    if (pass % 4 == 0) addressStep();
    std::unique_lock lock(mu_);
    if (stop_) return;
    tv::defaultClock().waitFor(cv_, lock, int64_t(intervalMs_) * 1000);
    if (stop_) return;
  }
}

void MontageLengthSender::lengthStep(bool leadIn) {
  std::vector<int> content = contentLengths();
  const auto out = wifisig::datagramOut();
  auto send = [&](int len, int tos) {
    wifisig::Datagram d;
    d.host = gateway_;
    d.port = kPort;
    d.tos = tos;
    d.payload.assign(size_t(std::min(len, 1200)), 0x01);
    return out->send(d);
  };
  if (leadIn) {
    for (int i = 0; i < 100; ++i) {
      send(10, kLockTos);
      send(10, kContentTos);
      std::unique_lock lock(mu_);
      if (stop_) return;
      tv::defaultClock().waitFor(cv_, lock, 1000);
    }
  }
  if (send(kLockLengths[lockAt_ % 4], kLockTos)) lockAt_ = (lockAt_ + 1) % 4;
  if (!content.empty() && send(content[contentAt_ % content.size()], kContentTos))
    contentAt_ = (contentAt_ + 1) % content.size();
}

void MontageLengthSender::addressStep() {
  std::vector<uint8_t> b;
  size_t step;
  {
    std::lock_guard lock(mu_);
    b = recordB_;
    step = addressStep_++;
  }
  if (b.empty()) return;
  if (b.size() % 2) b.push_back(0);
  const size_t pairs = b.size() / 2;
  const size_t v4 = step % pairs, v6 = pairs - 1 - v4;
  const auto out = wifisig::datagramOut();
  wifisig::Datagram d;
  d.port = kPort;
  d.host = "224." + std::to_string(v4) + "." + std::to_string(b[2 * v4]) + "." + std::to_string(b[2 * v4 + 1]);
  d.payload.assign(v4 + 10, 0x01);
  out->send(d);
  char v6host[48];
  std::snprintf(v6host, sizeof v6host, "ff02::66%02zx:%02x%02x", v6, b[2 * v6], b[2 * v6 + 1]);
  d.host = v6host;
  d.interface = interface_;
  d.payload.assign(v6 + 10, 0x01);
  out->send(d);
}
