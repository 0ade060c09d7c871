// Host look-ups off the caller's thread: numeric addresses at once, names through the (stand-in) resolver,
// and a resolver that hangs holding no caller past its bound or its cancel.
#include "platform/base/resolve.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "testkit/core/held_resolver.h"

namespace {

std::string text(const tv::ResolvedAddress& a) {
  char buf[64] = {};
  const auto* in = reinterpret_cast<const sockaddr_in*>(&a.addr);
  inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf);
  return buf;
}

TEST(Resolve, NumericAddressesAndNamesAnswer) {
  tk::HeldResolver names;
  names.answer("camera.example", "127.0.0.7");
  auto numeric = tv::resolveHost("127.0.0.5", AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(numeric.size(), 1u);
  EXPECT_EQ(text(numeric[0]), "127.0.0.5");
  EXPECT_EQ(names.asked(), 0) << "a numeric address never reaches the resolver";
  auto named = tv::resolveHost("camera.example", AF_INET, SOCK_STREAM, 5000);
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0].family, AF_INET);
  EXPECT_EQ(text(named[0]), "127.0.0.7");
  EXPECT_TRUE(tv::resolveHost("unknown.example", AF_INET, SOCK_STREAM, 5000).empty());
}

TEST(Resolve, AHangingResolverHoldsNoCaller) {
  tk::HeldResolver names;
  names.answer("camera.example", "127.0.0.7");
  names.hold();
  // The bounded wait gives up; a readable cancel ends it without waiting at all.
  EXPECT_TRUE(tv::resolveHost("camera.example", AF_INET, SOCK_STREAM, 50).empty());
  const int cancel = eventfd(1, EFD_CLOEXEC);
  EXPECT_TRUE(tv::resolveHost("camera.example", AF_INET, SOCK_STREAM, 600000, cancel).empty());
  close(cancel);
  // The callback form returns at once and answers once the resolver does, on the look-up's thread.
  std::atomic<int> answered{0};
  std::atomic<bool> sawAddress{false};
  ASSERT_TRUE(tv::resolveAsync("camera.example", AF_INET, SOCK_STREAM, [&](tv::ResolvedAddresses found) {
    sawAddress = found.size() == 1 && text(found[0]) == "127.0.0.7";
    ++answered;
  }));
  ASSERT_TRUE(names.waitAsked(3));
  EXPECT_EQ(answered.load(), 0);
  names.letGo();
  for (int i = 0; i < 5000 && tv::resolvesInFlight() > 0; ++i) usleep(1000);
  EXPECT_EQ(tv::resolvesInFlight(), 0u);
  EXPECT_EQ(answered.load(), 1);
  EXPECT_TRUE(sawAddress.load());
}

}  // namespace
