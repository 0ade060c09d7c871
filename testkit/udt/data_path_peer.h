// The scripted peer with the data path added, still written from the packet tables and sharing no code with
// the transport: it reads the data packets the transport sends and answers with ACKs, ACK-of-ACKs, loss
// reports, drop requests and keep-alives of its own making, any word of which a test may set to a hostile
// value.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "testkit/udt/scripted_peer.h"

namespace tk {

class DataPathPeer : public ScriptedPeer {
 public:
  // One data packet as it arrived: header words decoded, payload as sent.
  struct Data {
    int32_t seq = 0;
    uint32_t msgWord = 0;
    std::vector<uint8_t> payload;
  };

  using ScriptedPeer::ScriptedPeer;

  std::vector<Data> dataSeen() const;
  // Control packets of one type received so far, in arrival order.
  std::vector<PeerDatagram> controls(int type) const;
  // Real-time bounds for packets that are expected to come.
  bool waitData(const std::function<bool(const std::vector<Data>&)>& pred, int timeoutMs = 5000) const;
  bool waitControl(int type, const std::function<bool(const PeerDatagram&)>& pred, int timeoutMs = 5000) const;
  // How often a sequence number arrived (resends count).
  int timesSeen(int32_t seq) const;

  // Full ACK: words acknowledged sequence, RTT, RTT variance, free buffer, and (when `rate` or `capacity`
  // is given) packet speed and link capacity.
  bool sendAck(uint32_t ackNo, uint32_t ack, uint32_t rtt, uint32_t rttVar, uint32_t window);
  bool sendAck(uint32_t ackNo, uint32_t ack, uint32_t rtt, uint32_t rttVar, uint32_t window, uint32_t rate,
               uint32_t capacity);
  bool sendLightAck(uint32_t ack);
  bool sendAckAck(uint32_t ackNo);
  // Loss list words as they go on the wire (a range's first word has bit 31 set).
  bool sendLossReport(const std::vector<uint32_t>& words);
  bool sendDropRequest(uint32_t msgWord, uint32_t first, uint32_t last);
  bool sendKeepAlive();
};

// Sequence number arithmetic of the 31-bit space, written here for the peer.
int32_t seqPlus(int32_t seq, int n);

}  // namespace tk
