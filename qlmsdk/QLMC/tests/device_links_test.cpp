// The fake device over the transport that the simulated world's cameras are: a client that opens a link, asks its
// question and closes it again every few seconds (the classic library's status query) leaves nothing behind in
// the device, so a world left running for hours keeps its descriptors.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "qlmsdk/QLUDT/api.h"
#include "qlmsdk/QLUDT/udt.h"
#include "testkit/channel/fake_device.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/core/process_stats.h"
#include "testkit/udt/udt_connect_fixture.h"

namespace {

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  return a;
}

template <class F>
bool within(std::chrono::milliseconds limit, F done) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(FakeUdtDeviceLinks, LinksTheClientClosedAreFreedWithTheirDescriptors) {
  UDT::startup();
  tk::FakeUdtDevice device(tk::PartnerModeDevice("admin", "pw"));
  const sockaddr_in at = loopback(device.port());
  // A first visit, so whatever the transport keeps for the process is counted before the rest.
  UDTSOCKET first = tk::udtConnect(at);
  ASSERT_GT(first, 0);
  UDT::close(first);
  ASSERT_TRUE(within(std::chrono::seconds(10), [&] { return device.openLinks() == 0; }))
      << device.openLinks() << " links left after the first visit";
  const int eventsBefore = tk::eventDescriptors();

  constexpr int kVisits = 40;
  for (int i = 0; i < kVisits; ++i) {
    UDTSOCKET u = tk::udtConnect(at);
    ASSERT_GT(u, 0) << "visit " << i;
    UDT::close(u);
  }
  EXPECT_TRUE(within(std::chrono::seconds(10), [&] { return device.openLinks() == 0; }))
      << device.openLinks() << " of " << kVisits << " closed links still held";
  EXPECT_LE(tk::eventDescriptors(), eventsBefore + 2) << "each visit left an event descriptor behind";

  // A link still open is kept, and served.
  UDTSOCKET open = tk::udtConnect(at);
  ASSERT_GT(open, 0);
  ASSERT_TRUE(within(std::chrono::seconds(5), [&] { return device.openLinks() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(device.openLinks(), 1);
  UDT::close(open);
  EXPECT_TRUE(device.waitClosed()) << "the device did not see its current link end";
  UDT::cleanup();
}

}  // namespace
