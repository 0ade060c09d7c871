// The connection's look-up of a local device's encryption type: a search request to the device's search
// port, the answer cached per host, and a host once logged in to encrypted never reported lower again.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "VtlSDK/src/client/vtl_conn_service.h"
#include "VtlSDK/src/vtltp/vtl_conn.h"
#include "testkit/core/temp_dir.h"
#include "testkit/net/udp.h"
#include "testkit/vtldev/sdk_rig.h"
#include "testkit/vtlsrv/fake_css.h"
#include "testkit/vtlsrv/fake_udp.h"
#include "vtltp.pb.h"

namespace rig = tk::vtlrig;
using tk::vtlsrv::Datagram;
using tk::vtlsrv::FakeUdp;
using tk::vtlsrv::serverMessage;

namespace {

sockaddr_in at(const char* host, int port) { return tk::loopbackAddr(host, uint16_t(port)); }

class VtlcSearchEncrypt : public ::testing::Test {
 protected:
  tk::TempDir dir;
  FakeUdp device{"127.0.0.5"};
  std::atomic<uint32_t> answerType{0};
  std::atomic<bool> holdAnswer{false};  // the device answers only once the test lets it

  void SetUp() override {
    device.setScript([this](const Datagram& d) {
      std::vector<std::string> out;
      VtlVtltpAppSearchDeviceRequest q;
      if (d.kind != 7 || d.number != 1 || !q.ParseFromString(d.body)) return out;
      VtlVtltpAppSearchDeviceResponse a;
      a.set_eid("134351234564");
      a.set_trans_port(4444);
      a.set_encrypt_type(answerType);
      for (int i = 0; i < 5000 && holdAnswer; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      out.push_back(serverMessage(7, 1, 2, a.SerializeAsString()));
      return out;
    });
    ASSERT_EQ(rig::startSdk(dir.path()), 0);
    vtl_conn_search_set_default_device_port(device.port());
  }
  void TearDown() override {
    vtlc_release_sdk();
    vtl_conn_search_set_default_device_port(0);
    vtl_conn_forget_encrypt_types();
  }
  int lookUp(const sockaddr_in& a) {
    return vtl_conn_search_encrypt_type(reinterpret_cast<const sockaddr*>(&a), sizeof a);
  }
};

TEST_F(VtlcSearchEncrypt, AnswerIsCachedAndNeverLowersAnEncryptedDevice) {
  sockaddr_in transport = at("127.0.0.5", 4444);
  // Back-to-back look-ups of a new host send one request, not one each (the answer waits until they are
  // all made).
  holdAnswer = true;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(lookUp(transport), -1);
  ASSERT_TRUE(rig::waitUntil([&] { return device.count() >= 1; }));
  holdAnswer = false;
  EXPECT_EQ(device.count(), 1);
  auto req = device.received();
  EXPECT_EQ(req[0].raw.substr(0, 4), std::string("\x01\x07\x01\x01", 4));
  int t = -1;
  ASSERT_TRUE(rig::waitUntil([&] { return (t = lookUp(transport)) >= 0; }));
  EXPECT_EQ(t, 0);

  // Once a login to that host went encrypted, an answer of 0 no longer counts, on any port of it.
  vtl_conn_remember_encrypt_type(reinterpret_cast<const sockaddr*>(&transport), sizeof transport, 1);
  EXPECT_EQ(lookUp(transport), 1);
  EXPECT_EQ(lookUp(at("127.0.0.5", 5555)), 1);
  vtl_conn_forget_encrypt_types();
  EXPECT_EQ(lookUp(transport), 0);
}

}  // namespace
