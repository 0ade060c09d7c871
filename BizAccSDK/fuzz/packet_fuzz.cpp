// Decodes arbitrary service bytes the way the session core does: header, then body, packet after packet.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "BizAccSDK/BizAccPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CBizCpStream s;
  s.PutBytes(data, size);
  CBizAccPacketFactory f;
  CBizAccPacketStreamer st(f);
  while (s.Size() >= 8) {
    BizAccHeader h;
    if (!st.GetPacketInfo(s, h)) break;
    if (s.Size() < h.len - 8) break;
    std::unique_ptr<CBizAccPacket> p(st.Decode(s, h));
    if (!p) break;
    CBizCpStream out;
    p->Encode(out);
  }
  return 0;
}
