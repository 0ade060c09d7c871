#include "app/cateye/GatewayFrames.h"

#include <cstdio>

namespace cateye {

namespace {

constexpr size_t kMaxDevices = 1024;
constexpr size_t kMaxEndpoints = 256;

// A reader of protobuf's wire format over a bounded buffer; every read checks the bytes left.
class Wire {
 public:
  Wire(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  bool done() const { return at_ >= n_; }
  bool varint(uint64_t& v) {
    v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (at_ >= n_) return false;
      const uint8_t b = d_[at_++];
      v |= uint64_t(b & 0x7F) << shift;
      if (!(b & 0x80)) return true;
    }
    return false;
  }
  bool fixed(size_t bytes, uint64_t& v) {
    if (n_ - at_ < bytes) return false;
    v = 0;
    for (size_t i = 0; i < bytes; ++i) v |= uint64_t(d_[at_ + i]) << (8 * i);
    at_ += bytes;
    return true;
  }
  bool bytes(const uint8_t*& p, size_t& len) {
    uint64_t l = 0;
    if (!varint(l) || l > n_ - at_) return false;
    p = d_ + at_;
    len = size_t(l);
    at_ += len;
    return true;
  }
  // Reads a field's key; `type` is its wire type.
  bool key(uint32_t& field, uint32_t& type) {
    uint64_t k = 0;
    if (!varint(k) || (k >> 3) == 0 || (k >> 3) > 0x1FFFFFFF) return false;
    field = uint32_t(k >> 3);
    type = uint32_t(k & 7);
    return true;
  }
  bool skip(uint32_t type) {
    uint64_t v = 0;
    const uint8_t* p = nullptr;
    size_t l = 0;
    switch (type) {
      case 0:
        return varint(v);
      case 1:
        return fixed(8, v);
      case 2:
        return bytes(p, l);
      case 5:
        return fixed(4, v);
      default:  // groups are not part of these messages
        return false;
    }
  }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t at_ = 0;
};

// A simple descriptor's endpoint id (field 1; 0 when it has none).
bool parseDescriptor(const uint8_t* d, size_t n, uint32_t& endpoint) {
  Wire w(d, n);
  endpoint = 0;
  while (!w.done()) {
    uint32_t field = 0, type = 0;
    if (!w.key(field, type)) return false;
    if (field == 1 && type == 0) {
      uint64_t v = 0;
      if (!w.varint(v)) return false;
      endpoint = uint32_t(v);
    } else if (!w.skip(type)) {
      return false;
    }
  }
  return true;
}

bool parseDevice(const uint8_t* d, size_t n, GatewayDevice& device) {
  Wire w(d, n);
  bool address = false;
  while (!w.done()) {
    uint32_t field = 0, type = 0;
    if (!w.key(field, type)) return false;
    if (field == 2 && type == 1) {
      if (!w.fixed(8, device.ieeeAddress)) return false;
      address = true;
    } else if (field == 5 && type == 2) {
      const uint8_t* p = nullptr;
      size_t l = 0;
      uint32_t endpoint = 0;
      if (!w.bytes(p, l) || !parseDescriptor(p, l, endpoint) || device.endpointIds.size() >= kMaxEndpoints)
        return false;
      device.endpointIds.push_back(endpoint);
    } else if (!w.skip(type)) {
      return false;
    }
  }
  return address;
}

}  // namespace

std::vector<uint8_t> gatewayPushFrame(const std::string& number, uint8_t subsystem, uint8_t command,
                                      const std::vector<uint8_t>& message) {
  if (number.size() > 0xFF || message.size() > 0xFFFF) return {};
  std::vector<uint8_t> f;
  f.reserve(1 + number.size() + 4 + message.size());
  f.push_back(uint8_t(number.size()));
  f.insert(f.end(), number.begin(), number.end());
  f.push_back(uint8_t(message.size() & 0xFF));
  f.push_back(uint8_t(message.size() >> 8));
  f.push_back(subsystem);
  f.push_back(command);
  f.insert(f.end(), message.begin(), message.end());
  return f;
}

std::vector<uint8_t> deviceListExRequest() { return {0x08, kDeviceListExReq}; }

bool parseDeviceListExCnf(const uint8_t* data, size_t size, std::vector<GatewayDevice>& out) {
  out.clear();
  Wire w(data, size);
  std::vector<GatewayDevice> devices;
  while (!w.done()) {
    uint32_t field = 0, type = 0;
    if (!w.key(field, type)) return false;
    if (field == 3 && type == 2) {
      const uint8_t* p = nullptr;
      size_t l = 0;
      GatewayDevice device;
      if (!w.bytes(p, l) || !parseDevice(p, l, device) || devices.size() >= kMaxDevices) return false;
      devices.push_back(std::move(device));
    } else if (!w.skip(type)) {
      return false;
    }
  }
  out = std::move(devices);
  return true;
}

std::string ieeeText(uint64_t address) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(address));
  return buf;
}

}  // namespace cateye
