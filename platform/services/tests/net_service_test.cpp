/*
 * Checks service discovery over the network against a scripted responder on the loopback address.
 * A browser searches for a service type, the responder's answers travel back through the main
 * loop, and a recording delegate notes the events as text that the tests compare in order. A found
 * service is then resolved through the same delegate, either to its host, port, address and text
 * record or to a time-out. The last test needs no responder: it compares an encoded question byte
 * by byte.
 */
#include "platform/services/net_service.h"

#include <gtest/gtest.h>

#include "platform/services/dns_message.h"
#include "testkit/foundation/foundation_fixture.h"
#include "testkit/platform3/dnssd_responder.h"

namespace {

// The discovery settings are global to the process, so they are pointed at this test's responder
// before the body runs and put back to defaults afterwards. The responder is a fixture member,
// already built when SetUp asks for its port, and each test gets a new one with no services or
// questions left over.
class NetServiceTest : public tk::FoundationTest {
 protected:
  void SetUp() override { tv::dnssd::setSettings({"127.0.0.1", responder_.port()}); }
  void TearDown() override { tv::dnssd::setSettings({}); }
  tk::DnsSdResponder responder_;
};

// Serves as delegate of both the browser and the services, so one list shows how search and
// resolve events follow each other.
class Seen : public NSNetServiceBrowserDelegate, public NSNetServiceDelegate {
 public:
  std::vector<std::string> events;
  // Filled by finds and not reduced by removals, so its size counts finds, and a service stays
  // usable after the callback that delivered it.
  std::vector<std::shared_ptr<NSNetService>> services;
  void netServiceBrowserWillSearch(NSNetServiceBrowser&) override { events.push_back("willSearch"); }
  void netServiceBrowserDidStopSearch(NSNetServiceBrowser&) override { events.push_back("didStop"); }
  void netServiceBrowserDidNotSearch(NSNetServiceBrowser&, long code) override {
    events.push_back("didNotSearch " + std::to_string(code));
  }
  void netServiceBrowserDidFindServiceMoreComing(NSNetServiceBrowser&, const std::shared_ptr<NSNetService>& s,
                                                 bool) override {
    events.push_back("found " + s->name());
    services.push_back(s);
  }
  void netServiceBrowserDidRemoveServiceMoreComing(NSNetServiceBrowser&, const std::shared_ptr<NSNetService>& s,
                                                   bool) override {
    events.push_back("removed " + s->name());
  }
  void netServiceDidResolveAddress(NSNetService& s) override { events.push_back("resolved " + s.name()); }
  void netServiceDidNotResolve(NSNetService& s, long code) override {
    events.push_back("notResolved " + s.name() + " " + std::to_string(code));
  }
};

// FW is given twice and "flag" has no equals sign, to pin how duplicate and valueless text entries
// are read.
const tk::DnsSdResponder::Service kLamp{"EasyLink_AB12CD",
                                        "_easylink._tcp",
                                        "lamp",
                                        8000,
                                        "127.0.0.9",
                                        {"MAC=C8:93:46:AB:12:CD", "FW=1.0", "FW=2.0", "flag"}};

TEST_F(NetServiceTest, BrowsesFindsOnceResolvesAndHearsGoodbyes) {
  responder_.addService(kLamp);
  // Has a different type, so it must stay out of the exact event list compared below.
  responder_.addService({"Other", "_http._tcp", "web", 80, "127.0.0.8", {}});
  auto seen = std::make_shared<Seen>();
  auto browser = std::make_shared<NSNetServiceBrowser>();
  browser->delegate = seen;
  browser->searchForServicesOfTypeInDomain("_easylink._tcp", "local.");
  ASSERT_TRUE(foundation().runUntil([&] { return !seen->services.empty(); }));
  // 12 is the DNS number of the PTR record type.
  EXPECT_EQ(responder_.questions().front(), "_easylink._tcp.local 12");
  // The same announcement again (a repeated answer) is not a new service; a later one is (answers are read
  // in order, so it shows the repeat has been taken).
  responder_.sendRaw(responder_.answerFor("_easylink._tcp"));
  responder_.addService({"Plug_0001", "_easylink._tcp", "plug", 8001, "127.0.0.10", {}});
  // This answer carries the lamp again beside the plug, so a total of two finds means neither
  // repeat was counted.
  std::vector<uint8_t> both = responder_.answerFor("_easylink._tcp");
  responder_.sendRaw(both);
  ASSERT_TRUE(foundation().runUntil([&] { return seen->services.size() == 2; }));
  EXPECT_EQ(seen->events, (std::vector<std::string>{"willSearch", "found EasyLink_AB12CD", "found Plug_0001"}));

  auto service = seen->services.front();
  EXPECT_EQ(service->type(), "_easylink._tcp");
  service->delegate = seen;
  service->resolveWithTimeout(5);
  // Three events came from the search (willSearch and two finds), so the fourth is the end of the
  // resolve.
  ASSERT_TRUE(foundation().runUntil([&] { return seen->events.size() == 4; }));
  EXPECT_EQ(seen->events.back(), "resolved EasyLink_AB12CD");
  EXPECT_EQ(service->port(), 8000);
  // The responder was given the bare "lamp"; the resolved name is fully qualified, with its
  // closing dot.
  EXPECT_EQ(service->hostName(), "lamp.local.");
  EXPECT_EQ(service->addresses(), std::vector<std::string>{"127.0.0.9"});
  auto txt = NSNetService::dictionaryFromTXTRecordData(service->TXTRecordData());
  EXPECT_EQ(std::string(txt["MAC"].begin(), txt["MAC"].end()), "C8:93:46:AB:12:CD");
  EXPECT_EQ(std::string(txt["FW"].begin(), txt["FW"].end()), "1.0");  // the first of duplicates
  // The count is tested first because operator[] would insert a missing key with an empty value
  // and hide its absence.
  EXPECT_TRUE(txt.count("flag") && txt["flag"].empty());

  responder_.sayGoodbye(kLamp);
  ASSERT_TRUE(foundation().runUntil([&] { return seen->events.size() == 5; }));
  EXPECT_EQ(seen->events.back(), "removed EasyLink_AB12CD");
  browser->stop();
  // Read with no main-loop pass in between: stop() reports before it returns.
  EXPECT_EQ(seen->events.back(), "didStop");
}

TEST_F(NetServiceTest, CompressedAnswersParseAndHostileOnesAreDropped) {
  responder_.setCompress(true);
  responder_.addService(kLamp);
  auto seen = std::make_shared<Seen>();
  auto browser = std::make_shared<NSNetServiceBrowser>();
  browser->delegate = seen;
  // The domain is given without its closing dot here, unlike in the test above.
  browser->searchForServicesOfTypeInDomain("_easylink._tcp", "local");
  ASSERT_TRUE(foundation().runUntil([&] { return !seen->services.empty(); }));
  // Hostile answers: a pointer to itself, a pointer forward, a count past the end, a PTR whose rdata runs
  // past its length, a record of another type's name. None finds anything; the browser keeps working.
  std::vector<std::vector<uint8_t>> hostile = {
      {0, 0, 0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0xC0, 12, 0, 12, 0, 1, 0, 0, 0, 120, 0, 2, 0xC0, 12},
      {0, 0, 0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0xC0, 40, 0, 12, 0, 1, 0, 0, 0, 120, 0, 2, 0xC0, 12},
      {0, 0, 0x84, 0, 0, 0, 0, 9, 0, 0, 0, 0},
      {0, 0, 0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 12, 0, 1, 0, 0, 0, 120, 0, 3, 5, 'a', 'b'},
  };
  for (const auto& h : hostile) responder_.sendRaw(h);
  // Parsed directly as well, since the network path shows a dropped message just by the absence of
  // an event.
  for (const auto& h : hostile) EXPECT_FALSE(tv::dnssd::parseMessage(h.data(), h.size()));
  responder_.addService({"Second_99", "_easylink._tcp", "two", 1, "127.0.0.7", {}});
  responder_.sendRaw(responder_.answerFor("_easylink._tcp"));
  // Exactly two, the lamp and Second_99, shows that the malformed messages added nothing and that
  // reading went on after them.
  ASSERT_TRUE(foundation().runUntil([&] { return seen->services.size() == 2; }));
  EXPECT_EQ(seen->services.back()->name(), "Second_99");

  // A silent peer: the resolve ends with the time-out on the process clock.
  responder_.setSilent(true);
  auto lost = seen->services.back();
  lost->delegate = seen;
  // Counted before the resolve starts: its questions may reach the responder before the count is read.
  const size_t asked = responder_.questions().size();
  lost->resolveWithTimeout(2);
  // Two further questions show that the resolve is under way before the clock is moved.
  ASSERT_TRUE(responder_.waitForQuestions(asked + 2));
  // 2000 ms is the whole 2 s time-out, passed without real waiting.
  foundation().clock().advanceMs(2000);
  // rfind with position 0 matches at the start alone, which makes it a prefix test.
  ASSERT_TRUE(foundation().runUntil([&] { return seen->events.back().rfind("notResolved", 0) == 0; }));
  EXPECT_EQ(seen->events.back(), "notResolved Second_99 " + std::to_string(NSNetServicesTimeoutError));
  // A type that is not one is refused.
  browser->searchForServicesOfTypeInDomain("", "local.");
  EXPECT_EQ(seen->events.back(), "didNotSearch " + std::to_string(NSNetServicesBadArgumentError));
}

// The query bytes, pinned: a PTR question for _easylink._tcp.local asking for a unicast answer.
TEST(DnsMessage, QueryBytesAreThePinnedOnes) {
  auto q = tv::dnssd::encodeQuery(tv::dnssd::nameFromDotted("_easylink._tcp.local."), {tv::dnssd::kTypePTR}, true);
  // A 12-byte header with a question count of 1, then length-prefixed labels (9, 4 and 5 bytes)
  // closed by a zero, type 12, and class 1 whose top bit (0x80) asks for the unicast answer.
  const std::vector<uint8_t> golden = {0,   0,   0,   0,   0,   1,   0,   0,   0,   0,  0,    0,   9,
                                       '_', 'e', 'a', 's', 'y', 'l', 'i', 'n', 'k', 4,  '_',  't', 'c',
                                       'p', 5,   'l', 'o', 'c', 'a', 'l', 0,   0,   12, 0x80, 1};
  EXPECT_EQ(q, golden);
}

}  // namespace
