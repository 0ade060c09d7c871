// How the phone's own router maps UDP, learned once per external address before the old engine punches
// through it: a thread of its own runs Tests I, I2, II, III, a hairpin and a port-preservation check
// against the NAT test server a login answer named, and hands the NAT type code and the hop count to the
// player under the external address.
#pragma once

#include <cstdint>
#include <functional>

// NAT type code: the low six bits as below, 0x40 port preserved, 0x80 hairpin answered.
enum : uint32_t {
  kRouterNatUnreadable = 0,  // a reply could not be read
  kRouterNatNotRun = 1,      // a test socket is missing, or waiting on them failed
  kRouterNatOpen = 2,
  kRouterNatNoAnswer = 3,
  kRouterNatFullCone = 4,
  kRouterNatRestricted = 5,
  kRouterNatPortRestricted = 6,
  kRouterNatSymmetric = 7,
  kRouterNatFirewall = 8,
  kRouterNatPortPreserved = 0x40,
  kRouterNatHairpin = 0x80,
};

// Opens the two test sockets (up to three tries) and starts the test thread; a second call does nothing.
int nat_test_start();
// Queues a test of `server`:`port`; the result is filed under `key` (the external IPv4, network order). A
// negative port makes the thread pause its pass for a second. Any thread.
void nat_test_request(const char* server, int port, uint32_t key);
// -1 when `external` (dotted) is `other` and neither code saw a hairpin: the two sides sit behind one
// router that does not loop back, so punching between them cannot work; else 0.
int nat_same_router(uint32_t external, uint32_t natType, const char* other, uint32_t otherType);
// Stops and joins the test thread and closes its sockets. The library keeps the thread for the process;
// tests stop it to prove it leaves nothing behind.
void nat_test_stop();

// What the test needs from outside, replaceable by tests: the random first port (10000 + value % 30000),
// whether an address is one of ours, the hop estimate, and where a result goes (by default the player).
struct nat_test_hooks {
  std::function<uint32_t()> random;
  std::function<bool(uint32_t ip)> isLocal;
  std::function<int(const char* address)> hops;
  std::function<void(uint32_t key, uint32_t code, uint32_t hops)> deliver;
};
nat_test_hooks& nat_test_hooks_ref();
// The local port of the first test socket (0 while none is open).
int nat_test_local_port();
