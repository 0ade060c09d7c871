// Records shared by the device channel and the engine of the classic network library. Each record has
// one definition here, so the engine and the channel agree on it byte for byte.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "qlmsdk/QLMC/QlClient.h"  // STPEERINFO

// Connect parameters the engine builds for every device-channel connect. A new record is all zero except
// bReqVedio, which starts as 1.
struct STCONNECTPARAM {
  int32_t nConnectMode = 0;  // 0 by address, 1 by number, 3 by address over TCP, 4 by number and port
  int32_t nLocalChannel = 0;
  int32_t nChannel = 0;    // device channel
  int32_t nLocalPort = 0;  // the engine's local UDP port
  char chServerIP[16] = {};
  int32_t nServerPort = 0;
  int32_t nNbrNo = 0;
  char chGroup[4] = {};
  uint8_t bLocalTry = 0;
  char chUser[256] = {};
  char chPassword[256] = {};
  int32_t nPathMode = 0;     // route preference: 1 default, 0 no relay, 2 relay only
  int32_t nConnectType = 0;  // the link type the attempt starts with
  uint8_t bPeerFlag = 0;
  int32_t nLinkKind = 0;  // helper kind
  uint8_t bReqVedio = 1;
  uint8_t bLastFlag = 0;
};

// One server address of a device-number group.
struct STCSERVER {
  sockaddr_in addr{};
  uint8_t bUsable = 0;  // the channel asks only servers whose flag is set and clears it once tried
  uint8_t bSecond = 0;
  int32_t nValue = 0;
  uint8_t bTrailing = 0;
  int32_t nLoad = 0;  // relay entries: the relay's load (its low byte, signed)
};

// The server list of one group.
struct CNbrSvrList {
  std::vector<STCSERVER> servers;
  char chGroup[4] = {};
};

// A small datagram the engine received on its shared UDP port (an answer to a NAT probe).
struct UDP_PACKAGE {
  int32_t sock = 0;       // the UDP descriptor it arrived on
  int32_t localPort = 0;  // that descriptor's port (host order)
  uint8_t data[2048] = {};
  int32_t len = 0;
  int64_t time = 0;
  sockaddr_in from{};
};

// Connect-change types delivered to the application.
enum : uint8_t {
  QLMC_CHANGE_CONNECTED = 1,
  QLMC_CHANGE_DISCONNECTED = 2,
  QLMC_CHANGE_ALREADY = 3,
  QLMC_CHANGE_FAILED = 4,
  QLMC_CHANGE_LOST = 6,
  QLMC_CHANGE_CLOSED = 7,
};

// Protocol version numbers (date numbers) that select message forms.
constexpr int32_t QLMC_VER_OLD = 20130116;
constexpr int32_t QLMC_VER_SEQ = 20130731;
constexpr int32_t QLMC_VER_STAMPAUDIO = 20131019;
constexpr int32_t QLMC_VER_MSGLINK = 20140319;
constexpr int32_t QLMC_VER_USERDATA = 20170214;
constexpr int32_t QLMC_VER_OWN = 20170518;
