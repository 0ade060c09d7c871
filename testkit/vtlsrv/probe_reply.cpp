#include "testkit/vtlsrv/probe_reply.h"

#include "testkit/vtlsrv/fake_css.h"
#include "vtltp.pb.h"

namespace tk::vtlsrv {

std::vector<std::string> answerProbe(const Datagram& d, uint32_t transPort, uint32_t encryptType) {
  std::vector<std::string> out;
  VtlVtltpAppSearchDeviceRequest q;
  if (d.kind != 7 || d.number != 1 || !q.ParseFromString(d.body)) return out;
  VtlVtltpAppSearchDeviceResponse a;
  a.set_eid(q.eid());
  a.set_trans_port(transPort);
  a.set_encrypt_type(encryptType);
  out.push_back(serverMessage(7, 1, 2, a.SerializeAsString()));
  return out;
}

}  // namespace tk::vtlsrv
