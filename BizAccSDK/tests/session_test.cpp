#include "session_fixture.h"

namespace {
size_t countRid(tk::FakeAccountServer& s, uint16_t rid) { return s.packetsWithRid(rid).size(); }
}  // namespace

TEST_F(SessionTest, AcceptedLoginAsksForTimingValuesAndCountsSids) {
  startWithServer();
  login();
  auto onl = server_->packetsWithRid(1);
  ASSERT_EQ(onl.size(), 1u);
  EXPECT_EQ(onl[0].sid, 100);
  tk::FakeAccountServer::Login l;
  ASSERT_TRUE(tk::FakeAccountServer::parseLogin(onl[0], l));
  EXPECT_EQ(l.mode, 1);
  EXPECT_EQ(l.user, "alice");
  EXPECT_EQ(l.password, "secret");
  EXPECT_EQ(l.token, "tok");
  EXPECT_EQ(l.bundleId, "com.example.app");
  EXPECT_EQ(l.platform, 0);
  EXPECT_EQ(l.appid, 1);

  auto ev = events();
  std::string loginLine;
  for (auto& e : ev)
    if (e.what.rfind("login", 0) == 0) loginLine = e.what;
  // "login 1 0 <64 hex> brand-session"
  std::string session = loginLine.substr(10, 64);
  EXPECT_EQ(session.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(loginLine.substr(75), "brand-session");
  EXPECT_EQ(server_->packetsWithRid(9).at(0).sid, 101);
  EXPECT_TRUE(core_->IsAuth());

  ASSERT_TRUE(core_->UpdatePushSwitch(1));
  ASSERT_TRUE(waitEvent("switch 0 1"));
  EXPECT_EQ(server_->packetsWithRid(5).at(0).sid, 102);
  EXPECT_EQ(server_->packetsWithRid(5).at(0).body, (std::vector<uint8_t>{1, 1}));
  ASSERT_TRUE(core_->SendPush(5, 3, "abc"));
  ASSERT_TRUE(waitEvent("pushresp 0"));
  EXPECT_EQ(server_->packetsWithRid(3).at(0).body, (std::vector<uint8_t>{5, 0, 3, 'a', 'b', 'c'}));
}

TEST_F(SessionTest, NothingIsSentWithoutALogin) {
  startWithServer();
  EXPECT_FALSE(core_->UpdatePushSwitch(1));
  EXPECT_FALSE(core_->SendPush(5, 3, "abc"));
  tick();
  EXPECT_FALSE(logsContaining("[CORE]OnNetTick !auth").empty());
  EXPECT_EQ(server_->connections(), 0);
  login();
  std::vector<uint8_t> big(4097, 'x');
  EXPECT_FALSE(core_->SendPush(5, big.size(), big.data()));
  EXPECT_TRUE(core_->SendPush(5, 4096, big.data()));
}

TEST_F(SessionTest, RefusedLoginClosesAndIsNotRetried) {
  startWithServer();
  server_->setLoginResult(20);
  ASSERT_TRUE(core_->Online("alice", "bad", "", ""));
  ASSERT_TRUE(waitEvent("login 1 20"));
  EXPECT_TRUE(hasEvent("login 1 20  "));
  ASSERT_TRUE(waitEvent("event 2"));
  EXPECT_FALSE(core_->IsAuth());
  for (int i = 0; i < 3; ++i) {
    advanceS(70);
    tick();
  }
  EXPECT_EQ(countRid(*server_, 1), 1u);
}

TEST_F(SessionTest, KeepAliveAfter240SecondsOfflineAfter500) {
  startWithServer();
  login();
  advanceS(240);
  tick();
  EXPECT_EQ(countRid(*server_, 2), 0u);
  advanceS(1);
  tick();
  ASSERT_TRUE(server_->waitForRid(2));
  EXPECT_FALSE(logsContaining("---- keepalive ----").empty());
  // The answer to the keep-alive (id 0x8002) has been taken in at 241 s.
  ASSERT_TRUE(waitReal([&] { return decodedAfter("rid[32770]"); }));

  // The server goes quiet: 500 s after its last answer (the keep-alive answer at 241) the session is offline.
  server_->setStalled(true);
  advanceS(500);
  tick();
  EXPECT_TRUE(core_->IsOnline());
  advanceS(1);
  tick();
  ASSERT_TRUE(waitEvent("event 2"));
  EXPECT_FALSE(logsContaining("==== offline ====[tr=501][_expires=500]").empty());
  EXPECT_TRUE(core_->IsAuth());
}

TEST_F(SessionTest, TimingValuesFromTheService) {
  server_ = std::make_unique<tk::FakeAccountServer>("127.0.0.2");
  server_->setTiming(0, 60, 150);
  startCore(writeConfig({"127.0.0.2"}, server_->port()));
  login();
  EXPECT_EQ(core_->KeepaliveSeconds(), 60u);
  EXPECT_EQ(core_->ExpiresSeconds(), 150u);
  advanceS(61);
  tick();
  ASSERT_TRUE(server_->waitForRid(2));
}

TEST_F(SessionTest, RefusedTimingValuesChangeNothing) {
  server_ = std::make_unique<tk::FakeAccountServer>("127.0.0.2");
  server_->setTiming(1, 60, 150);
  startCore(writeConfig({"127.0.0.2"}, server_->port()));
  ASSERT_TRUE(core_->Online("alice", "secret", "", ""));
  ASSERT_TRUE(waitEvent("login 1 0"));
  ASSERT_TRUE(server_->waitForRid(9));
  tick();
  EXPECT_EQ(core_->KeepaliveSeconds(), 240u);
  EXPECT_EQ(core_->ExpiresSeconds(), 500u);
}

TEST_F(SessionTest, ReloginsAfterADropAreSpacedOut) {
  startWithServer();
  login();
  server_->setStalled(true);
  server_->closeClient();
  ASSERT_TRUE(waitEvent("event 2"));
  // When each login left the client, in virtual seconds (the first is the original login).
  auto sent = [&] {
    std::vector<int64_t> at;
    for (auto& l : logsContaining("SendPacket rid[01] OK")) at.push_back(l.atMs / 1000);
    return at;
  };
  for (int s = 0; s < 200 && sent().size() < 6; ++s) {
    tick();
    advanceS(1);
  }
  std::vector<int64_t> at = sent();
  ASSERT_EQ(at.size(), 6u);
  at.erase(at.begin());
  // The first re-login comes at the first tick after the drop; then the spacing doubles up to 60 s.
  EXPECT_EQ(at[1] - at[0], 20);
  EXPECT_EQ(at[2] - at[1], 40);
  EXPECT_EQ(at[3] - at[2], 60);
  EXPECT_EQ(at[4] - at[3], 60);
  // All on the one connection made again after the drop.
  EXPECT_EQ(server_->connections(), 2);
}

TEST_F(SessionTest, TwoRefusingServersAreTriedTwiceEachThenTheListIsRefreshed) {
  uint16_t port = tk::commonFreePort({"127.0.0.2", "127.0.0.3"});
  ASSERT_NE(port, 0);
  startCore(writeConfig({"127.0.0.2", "127.0.0.3"}, port));
  ASSERT_TRUE(core_->Online("alice", "secret", "", ""));
  ASSERT_TRUE(stepUntil([&] { return hasEvent("event 4"); }));
  auto fails = logsContaining("ERROR, errno=");
  ASSERT_EQ(fails.size(), 4u);
  auto host = [](const Recorded& r) { return r.what.substr(r.what.find("[127.0.0."), 12); };
  EXPECT_EQ(host(fails[0]), host(fails[1]));
  EXPECT_EQ(host(fails[2]), host(fails[3]));
  EXPECT_NE(host(fails[0]), host(fails[2]));
  EXPECT_EQ(fails[1].atMs - fails[0].atMs, 10000);
  EXPECT_EQ(fails[2].atMs - fails[1].atMs, 20000);
  EXPECT_EQ(fails[3].atMs - fails[2].atMs, 40000);
  EXPECT_EQ(eventTimes("event 4").at(0) - fails[3].atMs, 80000);
  // The refusal is logged on the core's thread after the refresh callback has returned: waited for, not raced.
  EXPECT_TRUE(waitReal([&] { return !logsContaining("BIZ_ACC_EVENT_CONNECT_REFRESH error").empty(); }));
}

TEST_F(SessionTest, PushesAndSessionUpdatesAreAnsweredBeforeTheirCallbacks) {
  startWithServer();
  login();
  bool answeredFirst = false;
  onPush_ = [&] {
    answeredFirst = server_->waitFor([](auto& ps) {
      for (auto& p : ps)
        if (p.rid == 0x8003 && p.sid == 7) return true;
      return false;
    });
  };
  ASSERT_TRUE(server_->sendPush(0, "{\"atype\":\"1\"}", 7));
  ASSERT_TRUE(waitEvent("push 0 {\"atype\":\"1\"}"));
  EXPECT_TRUE(answeredFirst);
  EXPECT_EQ(server_->packetsWithRid(0x8003).at(0).body, (std::vector<uint8_t>{0}));
  onPush_ = nullptr;

  ASSERT_TRUE(server_->sendSessionUpdate(7));
  ASSERT_TRUE(waitEvent("update "));
  ASSERT_TRUE(server_->waitForRid(0x8006));
  auto resp = server_->packetsWithRid(0x8006);
  ASSERT_EQ(resp.size(), 1u);
  EXPECT_EQ(resp[0].sid, 7);
  EXPECT_EQ(resp[0].body, (std::vector<uint8_t>{0}));
  for (auto& e : events()) {
    if (e.what.rfind("update ", 0) == 0) {
      EXPECT_EQ(e.what.size(), 7u + 64u);
    }
  }

  // Every push type arrives, also split into single bytes across many receives.
  server_->setSplitBytes(1);
  for (uint8_t type : {2, 3, 4, 5, 6, 7, 9}) ASSERT_TRUE(server_->sendPush(type, "p" + std::to_string(type), type));
  for (uint8_t type : {2, 3, 4, 5, 6, 7, 9}) EXPECT_TRUE(waitEvent("push " + std::to_string(type) + " p"));
}

TEST_F(SessionTest, RemoteLoginEndsTheSessionForGood) {
  startWithServer();
  login();
  ASSERT_TRUE(server_->sendRemoteLogin(1, "other phone", 3, 9));
  ASSERT_TRUE(waitEvent("remote 1 other phone 3"));
  ASSERT_TRUE(server_->waitForRid(0x8007));
  EXPECT_EQ(server_->packetsWithRid(0x8007).at(0).sid, 9);
  ASSERT_TRUE(waitEvent("event 2"));
  EXPECT_FALSE(core_->IsAuth());
  for (int i = 0; i < 3; ++i) {
    advanceS(100);
    tick();
  }
  EXPECT_EQ(countRid(*server_, 1), 1u);
  EXPECT_EQ(server_->connections(), 1);
}

TEST_F(SessionTest, AStreamErrorStopsDecodingUntilTheNextReset) {
  startWithServer();
  login();
  // Id 4 is unknown: what follows on this connection is not decoded.
  ASSERT_TRUE(server_->sendFrame(4, 1, {}));
  ASSERT_TRUE(server_->sendPush(5, "after", 8));
  ASSERT_TRUE(waitReal([&] { return !logsContaining("BIZCP_E_ERROR").empty(); }));
  tick();
  EXPECT_FALSE(hasEvent("push 5 after"));
}

TEST_F(SessionTest, AHostileHeaderLengthIsAStreamError) {
  startWithServer();
  login();
  ASSERT_TRUE(server_->sendRaw({0, 0, 0, 7, 0x80, 2, 0, 1}));
  ASSERT_TRUE(waitReal([&] { return !logsContaining("GetPacketInfo error").empty(); }));
  // Decoding resumes on the next connection.
  server_->closeClient();
  ASSERT_TRUE(waitEvent("event 2"));
  advanceS(10);
  tick();
  ASSERT_TRUE(server_->waitForConnections(2));
  ASSERT_TRUE(server_->waitForRid(1, 2));
  ASSERT_TRUE(server_->sendPush(5, "again", 8));
  EXPECT_TRUE(waitEvent("push 5 again"));
}

TEST_F(SessionTest, ATriggeredReconnectEndsTheWaitAndTheNextWaitStillGrows) {
  uint16_t port = tk::commonFreePort({"127.0.0.2", "127.0.0.3"});
  ASSERT_NE(port, 0);
  startCore(writeConfig({"127.0.0.2", "127.0.0.3"}, port));
  ASSERT_TRUE(core_->Online("alice", "secret", "", ""));
  ASSERT_TRUE(stepUntil([&] { return logsContaining("ERROR, errno=").size() == 3; }));
  // Now in the 40-second wait.
  ASSERT_TRUE(waitReal([&] { return clock_.waitingAhead(core_->NetThreadId()); }));
  core_->NetTriggerReconnect();
  ASSERT_TRUE(waitReal([&] { return logsContaining("ERROR, errno=").size() == 4; }));
  auto fails = logsContaining("ERROR, errno=");
  EXPECT_EQ(fails[3].atMs, fails[2].atMs);
  ASSERT_TRUE(stepUntil([&] { return hasEvent("event 4"); }));
  EXPECT_EQ(eventTimes("event 4").at(0) - fails[3].atMs, 80000);
}

TEST_F(SessionTest, AnEmptyListThatCannotBeRefilledIsAskedAgainWithGrowingWaits) {
  startCore(writeConfig({}, 9));
  ASSERT_TRUE(core_->Online("alice", "secret", "", ""));
  ASSERT_TRUE(stepUntil([&] { return eventTimes("event 4").size() == 7; }, 600));
  auto at = eventTimes("event 4");
  std::vector<int64_t> gaps;
  for (size_t i = 1; i < at.size(); ++i) gaps.push_back((at[i] - at[i - 1]) / 1000);
  EXPECT_EQ(gaps, (std::vector<int64_t>{10, 20, 40, 80, 120, 120}));
  EXPECT_TRUE(logsContaining("SendPacket").empty());
}

TEST_F(SessionTest, PacketsPostedWhileDisconnectedGoOutInOrderOnOneConnection) {
  startWithServer();
  for (uint16_t sid : {7, 8, 9}) {
    auto* p = new CBizAccPacketAlive();
    p->SetSid(sid);
    core_->NetPostPacket(p);
  }
  ASSERT_TRUE(server_->waitForRid(2, 3));
  auto alive = server_->packetsWithRid(2);
  EXPECT_EQ(alive[0].sid, 7);
  EXPECT_EQ(alive[1].sid, 8);
  EXPECT_EQ(alive[2].sid, 9);
  EXPECT_EQ(server_->connections(), 1);
  EXPECT_EQ(logsContaining("[NET]NetReConnectServer[127.0.0.2][" + std::to_string(server_->port()) + "] OK").size(),
            1u);
}
