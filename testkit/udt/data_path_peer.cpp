#include "testkit/udt/data_path_peer.h"

namespace tk {

namespace {
constexpr uint16_t kKeepAlive = 1, kAck = 2, kLossReport = 3, kAckAck = 6, kDropRequest = 7;

DataPathPeer::Data decode(const PeerDatagram& d) {
  DataPathPeer::Data out;
  out.seq = int32_t(d.word(0) & 0x7FFFFFFFu);
  out.msgWord = d.word(1);
  out.payload.assign(d.packet() + udtwire::kHeaderBytes, d.packet() + d.packetLen());
  return out;
}

std::vector<DataPathPeer::Data> dataOf(const std::vector<PeerDatagram>& all) {
  std::vector<DataPathPeer::Data> out;
  for (const auto& d : all)
    if (d.isTransport() && !d.isControl()) out.push_back(decode(d));
  return out;
}
}  // namespace

int32_t seqPlus(int32_t seq, int n) { return int32_t((int64_t(seq) + n) & 0x7FFFFFFF); }

std::vector<DataPathPeer::Data> DataPathPeer::dataSeen() const { return dataOf(received()); }

std::vector<PeerDatagram> DataPathPeer::controls(int type) const {
  std::vector<PeerDatagram> out;
  for (const auto& d : received())
    if (d.type() == type) out.push_back(d);
  return out;
}

bool DataPathPeer::waitData(const std::function<bool(const std::vector<Data>&)>& pred, int timeoutMs) const {
  return waitFor([&](const std::vector<PeerDatagram>& all) { return pred(dataOf(all)); }, timeoutMs);
}

bool DataPathPeer::waitControl(int type, const std::function<bool(const PeerDatagram&)>& pred, int timeoutMs) const {
  return waitFor(
      [&](const std::vector<PeerDatagram>& all) {
        for (const auto& d : all)
          if (d.type() == type && pred(d)) return true;
        return false;
      },
      timeoutMs);
}

int DataPathPeer::timesSeen(int32_t seq) const {
  int n = 0;
  for (const auto& d : dataSeen()) n += d.seq == seq;
  return n;
}

bool DataPathPeer::sendAck(uint32_t ackNo, uint32_t ack, uint32_t rtt, uint32_t rttVar, uint32_t window) {
  return sendControl(kAck, ackNo, {ack, rtt, rttVar, window});
}

bool DataPathPeer::sendAck(uint32_t ackNo, uint32_t ack, uint32_t rtt, uint32_t rttVar, uint32_t window, uint32_t rate,
                           uint32_t capacity) {
  return sendControl(kAck, ackNo, {ack, rtt, rttVar, window, rate, capacity});
}

bool DataPathPeer::sendLightAck(uint32_t ack) { return sendControl(kAck, 0, {ack}); }

bool DataPathPeer::sendAckAck(uint32_t ackNo) { return sendControl(kAckAck, ackNo, {0}); }

bool DataPathPeer::sendLossReport(const std::vector<uint32_t>& words) { return sendControl(kLossReport, 0, words); }

bool DataPathPeer::sendDropRequest(uint32_t msgWord, uint32_t first, uint32_t last) {
  return sendControl(kDropRequest, msgWord, {first, last});
}

bool DataPathPeer::sendKeepAlive() { return sendControl(kKeepAlive, 0, {0}); }

}  // namespace tk
