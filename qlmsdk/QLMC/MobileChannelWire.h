// The index and relay (TURN) look-ups that the light channel and the mobile helper links share: their
// datagrams, the UDP query sockets and the transport connect to a relay. Every peer value is checked here.
#pragma once

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class CCWorkerIf;

namespace mobile {

constexpr int kQueryBufSize = 1024;
constexpr int32_t kTurnType = 532;
constexpr int kFirstVersion = 20130116;
constexpr int kSecondVersion = 20170518;

// Index request: 'A', payload length 8 (big-endian), the group's 4 bytes, the number big-endian.
std::array<uint8_t, 13> IndexRequest(const char group[4], int32_t nbr);
// Relay request: 532 little-endian, the number little-endian, one zero byte.
std::array<uint8_t, 9> TurnRequest(int32_t nbr);

// An index reply's addresses (as many as the datagram holds), each with family AF_INET. False for anything
// that is not an index reply: shorter than 5 bytes, not 'A', or a list size that is not a multiple of 16.
bool ParseIndexReply(const uint8_t* data, int len, std::vector<sockaddr_in>& out);

// A relay reply's entries in the order they are tried: by load, ascending; when the last entry is marked 1
// it stays last. Empty for a datagram that is not a relay reply.
struct TurnEntry {
  sockaddr_in addr{};  // AF_INET, port and address in network order
  uint8_t load = 0;
  uint8_t last = 0;
};
bool ParseTurnReply(const uint8_t* data, int len, std::vector<TurnEntry>& out);

// A UDP socket on any address, port 0, with broadcast and a 204800-byte send buffer. On success the
// socket previously in *slot (above 0) is closed and replaced; on failure *slot is left as it was.
bool CreateAnySocket(int* slot, CCWorkerIf* engine);
// One sendto / recvfrom after waiting at most `us` microseconds; bytes, 0 on time-out, -1 on failure.
int UdpSendUs(int sock, const uint8_t* data, int len, const sockaddr_in& to, int us);
int UdpRecvUs(int sock, uint8_t* buf, int size, sockaddr_in* from, int us);

// The group's servers of one list file ("index.dat" from nbr_index.txt, "nbr.dat" from nbr_home.txt): the
// cache first, else a download from the first and then the second list host, cached and read again.
// `quit`, when given, stops a download as soon as it is set.
bool LoadListServers(CCWorkerIf* engine, const char* name, const char group[4], const char* file, int port,
                     std::vector<sockaddr_in>& out, const std::atomic<bool>* quit = nullptr);

// A transport socket bound on `udpSock` and connected to `peer` within `timeoutMs`; relayGroup/relayNbr go
// into the relay-target fields when relayGroup is given. The socket, or -1 (closed through the engine).
int ConnectLink(CCWorkerIf* engine, int udpSock, const sockaddr_in& peer, int channel, const char* relayGroup,
                int relayNbr, int timeoutMs);

// "a.b.c.d" and the host-order port of an address, for log lines.
struct AddrText {
  char ip[16] = {};
  int port = 0;
  explicit AddrText(const sockaddr_in& a);
};

}  // namespace mobile
