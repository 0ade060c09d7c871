#include "app/adddevice/wifi/signals/broadcast_sender.h"

#include <fstream>

#include "app/adddevice/wifi/signals/signal_out.h"
#include "platform/base/clock.h"

std::vector<uint8_t> lengthCodeInfoBlock(const std::vector<uint8_t>& extra, uint32_t id) {
  std::vector<uint8_t> info(extra);
  info.push_back('#');
  for (int i = 0; i < 4; ++i) info.push_back(uint8_t(id >> (8 * i)));
  return info;
}

std::vector<LengthCodeEntry> lengthCodeSendList(const std::vector<uint8_t>& ssid, const std::vector<uint8_t>& password,
                                                const std::vector<uint8_t>& info) {
  std::vector<LengthCodeEntry> list{{170, 0.005}, {171, 0.005}, {172, 0.005}};
  const int s = int(ssid.size()), p = int(password.size()), u = int(info.size());
  std::vector<int> values{s + p + u + 5, s, p};
  for (uint8_t b : ssid) values.push_back(b);
  for (uint8_t b : password) values.push_back(b);
  for (uint8_t b : info) values.push_back(b);
  uint16_t sum = 0;
  for (int v : values) sum = uint16_t(sum + v);
  values.push_back(sum >> 8);
  values.push_back(sum & 0xFF);
  int block = 0;
  for (size_t q = 0; q < values.size(); ++q) {
    const bool last = q % 4 == 3;
    list.push_back({256 * int(q % 4 + 1) + values[q], last ? 0.06 : 0.005});
    if (last) list.push_back({176 + ++block, 0.005});
  }
  return list;
}

BroadcastLengthSender::~BroadcastLengthSender() { stopTransmitting(); }

void BroadcastLengthSender::prepare(const std::string& ssid, const std::string& password,
                                    const std::vector<uint8_t>& extra) {
  uint32_t id = 0;
  std::ifstream rnd("/dev/urandom", std::ios::binary);
  if (!rnd.read(reinterpret_cast<char*>(&id), sizeof id)) id = 0;  // a failed draw counts as 0
  const std::vector<uint8_t> s(ssid.begin(), ssid.end()), p(password.begin(), password.end());
  auto list = lengthCodeSendList(s, p, lengthCodeInfoBlock(extra, id));
  std::lock_guard lock(mu_);
  identifier_ = id;
  list_ = std::move(list);
}

uint32_t BroadcastLengthSender::identifier() const {
  std::lock_guard lock(mu_);
  return identifier_;
}

std::vector<LengthCodeEntry> BroadcastLengthSender::sendList() const {
  std::lock_guard lock(mu_);
  return list_;
}

void BroadcastLengthSender::transmit() {
  {
    std::lock_guard lock(mu_);
    if (sending_ || list_.empty()) return;
  }
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mu_);
  sending_ = true;
  thread_ = std::thread([this] { run(); });
}

void BroadcastLengthSender::stopTransmitting() {
  {
    std::lock_guard lock(mu_);
    sending_ = false;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void BroadcastLengthSender::run() {
  const auto out = wifisig::datagramOut();
  const std::vector<LengthCodeEntry> list = sendList();
  for (size_t i = 0;; i = (i + 1) % list.size()) {
    wifisig::Datagram d;
    d.host = broadcast_;
    d.port = port_;
    d.payload.assign(size_t(list[i].length), 0);
    out->send(d);
    std::unique_lock lock(mu_);
    if (!sending_) return;
    tv::defaultClock().waitFor(cv_, lock, int64_t(list[i].delay * 1e6));
    if (!sending_) return;
  }
}
