#include "app/adddevice/wifi/signals/address_sender.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "app/adddevice/wifi/signals/signal_keys.h"
#include "app/adddevice/wifi/signals/signal_out.h"
#include "platform/base/clock.h"
#include "platform/base/crypto.h"

namespace {

// Random bytes from 1 to 254: the devices take 0 and 255 as framing.
std::vector<uint8_t> drawBytes(size_t n) {
  std::vector<uint8_t> v(n);
  tv::randomBytes(v.data(), n);
  for (auto& b : v) b = uint8_t(1 + b % 254);
  return v;
}

int hexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (std::isalpha(static_cast<unsigned char>(ch))) return 10 + (std::tolower(static_cast<unsigned char>(ch)) - 'a');
  return 0;
}

bool refuse(const char* why) {
  std::fprintf(stderr, "address sender: %s\n", why);  // never the password
  return false;
}

// A dotted quad only: four parts of one to three digits, each at most 255. Anything else (a fifth part, a
// letter, an empty part, 256) is refused rather than cut to a byte.
bool fourDottedParts(const std::string& ip, uint8_t out[4]) {
  int n = 0, digits = 0, value = 0;
  for (size_t i = 0; i <= ip.size(); ++i) {
    const char c = i < ip.size() ? ip[i] : '.';
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      if (++digits > 3 || value > 255) return false;
      continue;
    }
    if (c != '.' || digits == 0 || n == 4) return false;
    out[n++] = uint8_t(value);
    digits = value = 0;
  }
  return n == 4;
}

}  // namespace

HiSiliconAddressSender& HiSiliconAddressSender::shared() {
  static HiSiliconAddressSender s;
  return s;
}

std::vector<uint8_t> HiSiliconAddressSender::plainBlock(const HiSiliconNetworkRecord& r) {
  std::string pwd = r.password;
  if (r.security == 1 && (pwd.size() == 5 || pwd.size() == 13)) pwd = "\"" + pwd + "\"";
  // Byte by byte: GCC 12's optimiser reports a false overflow for range inserts into this growing block.
  std::vector<uint8_t> p;
  p.push_back(uint8_t(r.ssid.size()));
  p.push_back(uint8_t(pwd.size()));
  for (char c : r.ssid) p.push_back(uint8_t(c));
  for (char c : pwd) p.push_back(uint8_t(c));
  p.push_back(uint8_t((r.security << 4) | (r.onlineProtocol & 0x0F)));
  uint8_t ip[4] = {0, 0, 0, 0};
  fourDottedParts(r.ip, ip);
  for (uint8_t b : ip) p.push_back(b);
  p.push_back(uint8_t(r.port >> 8));
  p.push_back(uint8_t(r.port));
  const std::string& n = r.deviceName;
  if (n.size() == 4) {
    p.push_back(uint8_t(hexValue(n[0]) * 16 + hexValue(n[1])));
    p.push_back(uint8_t(hexValue(n[2]) * 16 + hexValue(n[3])));
  }
  return p;
}

bool HiSiliconAddressSender::buildMessage(const HiSiliconNetworkRecord& r) {
  {
    std::lock_guard lock(mu_);
    message_.clear();  // a refused record leaves no message to send
  }
  if (r.ssid.empty()) return refuse("no network name");
  if (r.security > 4 || r.security < 0) return refuse("unknown security");
  const size_t pl = r.password.size();
  if (r.security == 2 && (pl < 8 || pl > 64)) return refuse("pre-shared key of a wrong length");
  if (r.security == 1 && pl != 5 && pl != 10 && pl != 13 && pl != 26) return refuse("WEP key of a wrong length");
  if (r.security == 0 && pl != 0) return refuse("a password on an open network");
  if (r.ssid.size() > 32 || pl > 64) return refuse("name or password too long");
  uint8_t ip[4];
  if (!fourDottedParts(r.ip, ip)) return refuse("address not dotted");
  if (r.deviceName.size() != 4) return refuse("device name not four digits");

  std::vector<uint8_t> plain = plainBlock(r);
  plain.resize((plain.size() + 15) / 16 * 16, 0);
  const std::vector<uint8_t> h = drawBytes(16), j = drawBytes(32), k = drawBytes(16);
  const std::vector<uint8_t> key = wifisig::signalKeys().addressSenderKey;

  std::vector<uint8_t> msg(h);
  std::vector<uint8_t> padded(j);
  padded.insert(padded.end(), 16, 0x10);  // PKCS #7 over a whole block
  std::vector<uint8_t> ct(48);
  uint8_t iv[16];
  std::copy(h.begin(), h.end(), iv);
  if (!tv::aesCbc(true, key.data(), key.size(), iv, padded.data(), padded.size(), ct.data()))
    return refuse("bad cipher key setting");
  msg.insert(msg.end(), ct.begin(), ct.end());
  uint16_t sum = wifisig::internetChecksum(msg.data(), 64);
  msg.push_back(uint8_t(sum >> 8));
  msg.push_back(uint8_t(sum));

  std::vector<uint8_t> partB(k);
  std::vector<uint8_t> body(plain.size());
  std::copy(k.begin(), k.end(), iv);
  tv::aesCbc(true, j.data(), 32, iv, plain.data(), plain.size(), body.data());
  partB.insert(partB.end(), body.begin(), body.end());
  sum = wifisig::internetChecksum(partB.data(), partB.size());
  partB.push_back(uint8_t(sum >> 8));
  partB.push_back(uint8_t(sum));
  msg.insert(msg.end(), partB.begin(), partB.end());

  std::lock_guard lock(mu_);
  message_ = std::move(msg);
  return true;
}

std::vector<uint8_t> HiSiliconAddressSender::message() const {
  std::lock_guard lock(mu_);
  return message_;
}

int HiSiliconAddressSender::startSending(bool allowed, uint16_t port) {
  std::vector<uint8_t> msg;
  {
    std::lock_guard lock(mu_);
    msg = message_;
    allowed_ = allowed;
  }
  if (msg.size() <= 66) return 0;  // part A alone tells the device nothing
  if (!allowed) {
    std::lock_guard lock(mu_);
    message_.clear();
    return 1;
  }
  const auto out = wifisig::datagramOut();
  const size_t pairsB = (msg.size() - 66) / 2;
  int result = 1;
  auto send = [&](int a, int b, int c, size_t len, int64_t pauseUs) {
    wifisig::Datagram d;
    d.host = "239." + std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c);
    d.port = port;
    d.payload.assign(len, 0xFF);
    if (!out->send(d)) {
      std::fprintf(stderr, "address sender: send failed\n");
      result = 0;
      return false;
    }
    std::unique_lock lock(mu_);
    if (!allowed_) return false;
    tv::defaultClock().waitFor(cv_, lock, pauseUs);
    return allowed_;
  };
  for (;;) {
    bool going = true;
    for (int i = 0; i < 10 && going; ++i) going = send(int(pairsB), 0, 0, 12, 2000);
    for (int k = 0; k <= 32 && going; ++k) going = send(k, msg[size_t(2 * k)], msg[size_t(2 * k + 1)], 6, 5000);
    for (size_t j = 0; j < pairsB && going; ++j) going = send(int(j), msg[66 + 2 * j], msg[67 + 2 * j], 12, 5000);
    if (!going) break;
  }
  std::lock_guard lock(mu_);
  message_.clear();
  allowed_ = false;
  return result;
}

void HiSiliconAddressSender::stopSending() {
  {
    std::lock_guard lock(mu_);
    allowed_ = false;
  }
  cv_.notify_all();
}
