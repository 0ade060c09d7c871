#include "app/adddevice/wifi/signals/smart_connection.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/adddevice/wifi/signals/signal_keys.h"
#include "app/adddevice/wifi/signals/signal_out.h"
#include "platform/base/clock.h"
#include "platform/base/crypto.h"

namespace {

constexpr uint16_t kPort = 8888;
constexpr int64_t kRoundPauseUs = 10 * 1000;

uint32_t addr(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return (uint32_t(a) << 24) | (uint32_t(b) << 16) | (uint32_t(c) << 8) | d;
}

void appendPreamble(std::vector<uint32_t>& list) {
  for (uint8_t b : {18, 19, 20}) list.push_back(addr(234, b, b, b));
}

void appendPairs(std::vector<uint32_t>& list, const uint8_t* bytes, size_t len) {
  size_t k = 0;
  for (; 2 * k + 1 < len; ++k) list.push_back(addr(234, uint8_t(21 + k), bytes[2 * k], bytes[2 * k + 1]));
  if (len % 2) list.push_back(addr(234, uint8_t(21 + len / 2), bytes[len - 1], 0));
}

// Zero-filled to whole blocks, each enciphered on its own.
std::vector<uint8_t> encipher(const std::vector<uint8_t>& plain, const std::vector<uint8_t>& key) {
  std::vector<uint8_t> in = plain;
  in.resize((in.size() + 15) / 16 * 16, 0);
  std::vector<uint8_t> out(in.size());
  for (size_t i = 0; i < in.size(); i += 16) {
    int room = 16;
    RT_AES_Encrypt(in.data() + i, 16, key.data(), 16, out.data() + i, &room);
  }
  return out;
}

void buildFixedFrames(SmartConnectionContext* c) {
  std::vector<uint8_t> plain(c->ssid);
  plain.insert(plain.end(), c->password.begin(), c->password.end());
  if (!c->password.empty()) {
    plain.push_back(1);
    plain.push_back(32);
    const auto psk = SmartConnection_Psk(c->password, c->ssid);
    plain.insert(plain.end(), psk.begin(), psk.end());
  }
  std::vector<uint8_t> frame(c->target, c->target + 6);
  frame.push_back(uint8_t(plain.size()));
  frame.push_back(c->authMode);
  frame.push_back(uint8_t(c->ssid.size()));
  frame.push_back(uint8_t(c->password.size()));
  if (!plain.empty()) {
    const auto ct = encipher(plain, c->key);
    frame.insert(frame.end(), ct.begin(), ct.end());
  }
  c->fixedFrame = frame;
  appendPreamble(c->m1Header);
  appendPairs(c->m1Header, frame.data(), 6);
  appendPairs(c->m1Data, frame.data(), frame.size());
}

void buildTlvFrames(SmartConnectionContext* c) {
  std::vector<uint8_t> tlv{1, 1, c->authMode};
  auto element = [&](uint8_t type, const std::vector<uint8_t>& v) {
    tlv.push_back(type);
    tlv.push_back(uint8_t(v.size()));
    tlv.insert(tlv.end(), v.begin(), v.end());
  };
  if (!c->ssid.empty()) element(2, c->ssid);
  if (!c->password.empty()) {
    element(3, c->password);
    element(5, SmartConnection_Psk(c->password, c->ssid));
  }
  if (!c->custom.empty()) element(127, c->custom);
  // The length byte and the work buffers stop at 15 blocks; longer data is cut there.
  if (tlv.size() > 240) tlv.resize(240);
  const auto ct = encipher(tlv, c->key);
  std::vector<uint8_t> frame(c->target, c->target + 6);
  const uint8_t rest[6] = {4, 0, 12, uint8_t(ct.size()), 0, 0};
  frame.insert(frame.end(), rest, rest + 6);
  frame.insert(frame.end(), ct.begin(), ct.end());
  uint8_t sum = 0;
  for (uint8_t b : frame) sum = uint8_t(sum + b);
  frame[10] = uint8_t(-sum);
  c->tlvFrame = frame;
  appendPreamble(c->m2Header);
  appendPairs(c->m2Header, frame.data(), 6);
  appendPairs(c->m2Data, frame.data(), frame.size());
}

struct Cursor {
  const std::vector<uint32_t>* list;
  size_t at = 0;
};

void sendNext(wifisig::DatagramOut& out, Cursor& cur, size_t payloadLen, unsigned& seed) {
  if (cur.list->empty()) return;
  const uint32_t a = (*cur.list)[cur.at];
  wifisig::Datagram d;
  d.host = std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." + std::to_string((a >> 8) & 0xFF) +
           "." + std::to_string(a & 0xFF);
  d.port = kPort;
  d.payload.resize(payloadLen);
  for (auto& b : d.payload) b = uint8_t(rand_r(&seed) % 128);
  out.send(d);  // a failed send is not retried: the list comes round again
  cur.at = (cur.at + 1) % cur.list->size();
}

void sendThread(SmartConnectionContext* c) {
  unsigned seed = unsigned(tv::defaultClock().nowUs() / 1000000);
  const auto out = wifisig::datagramOut();
  Cursor h1{&c->m1Header}, d1{&c->m1Data}, h2{&c->m2Header}, d2{&c->m2Data};
  while (!c->stop.load()) {
    const int m = c->methods.load();
    if (m & 1) {
      sendNext(*out, h1, 18, seed);
      sendNext(*out, d1, 18, seed);
    }
    if (m & 2) {
      // The preamble's first address carries one byte less than the rest of the method-2 lists.
      sendNext(*out, h2, h2.at == 0 ? 18 : 19, seed);
      sendNext(*out, d2, 19, seed);
    }
    std::unique_lock lock(c->waitMu);
    if (c->stop.load()) break;
    tv::defaultClock().waitFor(c->waitCv, lock, kRoundPauseUs);
  }
}

}  // namespace

SmartConnectionContext* SmartConnection_Create(const uint8_t* key, int keyLen, const uint8_t* target, int methods) {
  auto* c = new (std::nothrow) SmartConnectionContext();
  if (!c) return nullptr;
  if (key && keyLen > 0) {
    c->key.assign(key, key + keyLen);
  } else {
    const std::string k = wifisig::signalKeys().smartConnectionKey;
    c->key.assign(k.begin(), k.end());
  }
  c->key.resize(std::max<size_t>(c->key.size(), 16), 0);
  if (target) std::memcpy(c->target, target, 6);
  c->methods = methods;
  return c;
}

int SmartConnection_SetElement(SmartConnectionContext* c, int id, const uint8_t* data, int len) {
  if (!c || len < 0 || (len > 0 && !data)) return -1;
  switch (id) {
    case SMART_ELEMENT_AUTH_MODE:
      if (len != 1) return -1;
      c->authMode = data[0];
      return 0;
    case SMART_ELEMENT_SSID:
      if (len > 32) return -1;
      c->ssid.assign(data, data + len);
      return 0;
    case SMART_ELEMENT_PASSWORD:
      if (len > 63) return -1;
      c->password.assign(data, data + len);
      return 0;
    case SMART_ELEMENT_CUSTOM:
      c->custom.assign(data, data + len);
      return 0;
    default:
      return -1;
  }
}

int SmartConnection_Start(SmartConnectionContext* c) {
  if (!c) return -1;
  buildFixedFrames(c);
  buildTlvFrames(c);
  c->stop = 0;
  c->thread = std::thread(sendThread, c);
  return 0;
}

int SmartConnection_Stop(SmartConnectionContext* c) {
  if (!c) return -1;
  {
    std::lock_guard lock(c->waitMu);
    c->stop = 1;
  }
  c->waitCv.notify_all();
  if (c->thread.joinable()) c->thread.join();
  return 0;
}

void SmartConnection_Free(SmartConnectionContext* c) {
  if (!c) return;
  if (c->thread.joinable()) SmartConnection_Stop(c);  // never free under a running sender
  delete c;
}

void SmartConnection_GetVersion(int* protoVersion, int* libVersion) {
  if (protoVersion) *protoVersion = 4;
  if (libVersion) *libVersion = 10;
}

int RT_AES_Encrypt(const uint8_t* plain, int plainLen, const uint8_t* key, int keyLen, uint8_t* cipher,
                   int* cipherLen) {
  if (plainLen != 16) {
    std::printf("RT_AES_Encrypt: plain block size is %d bytes, it must be %d bytes(128 bits).\n", plainLen, 16);
    return -1;
  }
  if (keyLen != 16 && keyLen != 24 && keyLen != 32) {
    std::printf("RT_AES_Encrypt: key length is %d bytes, it must be %d, %d, or %d bytes(128, 192, or 256 bits).\n",
                keyLen, 16, 24, 32);
    return -1;
  }
  if (!cipherLen || *cipherLen < 16) {
    std::printf("RT_AES_Encrypt: cipher block size is %d bytes, it must be %d bytes(128 bits).\n",
                cipherLen ? *cipherLen : 0, 16);
    return -1;
  }
  if (!plain || !key || !cipher || !tv::aesEcb(true, key, size_t(keyLen), plain, 16, cipher)) return -1;
  *cipherLen = 16;
  return 0;
}

void SmartConnection_DeriveWpaPsk(const uint8_t* password, int passwordLen, const uint8_t* ssid, int ssidLen,
                                  int blockIndex, uint8_t out[20]) {
  std::vector<uint8_t> salt(ssid, ssid + ssidLen);
  salt.push_back(uint8_t(blockIndex >> 24));
  salt.push_back(uint8_t(blockIndex >> 16));
  salt.push_back(uint8_t(blockIndex >> 8));
  salt.push_back(uint8_t(blockIndex));
  auto u = tv::hmacSha1(password, size_t(passwordLen), salt.data(), salt.size());
  std::array<uint8_t, 20> t = u;
  for (int i = 1; i < 4096; ++i) {
    u = tv::hmacSha1(password, size_t(passwordLen), u.data(), u.size());
    for (size_t j = 0; j < 20; ++j) t[j] ^= u[j];
  }
  std::memcpy(out, t.data(), 20);
}

std::vector<uint8_t> SmartConnection_Psk(const std::vector<uint8_t>& password, const std::vector<uint8_t>& ssid) {
  uint8_t b1[20], b2[20];
  SmartConnection_DeriveWpaPsk(password.data(), int(password.size()), ssid.data(), int(ssid.size()), 1, b1);
  SmartConnection_DeriveWpaPsk(password.data(), int(password.size()), ssid.data(), int(ssid.size()), 2, b2);
  std::vector<uint8_t> psk(32);
  std::memcpy(psk.data(), b1, 20);
  std::memcpy(psk.data() + 20, b2, 12);
  return psk;
}
