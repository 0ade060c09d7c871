// Small helpers of the number route's server steps.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "QLMCTypes.h"

// An address a server list may hold: IPv4, a port, and neither 0.0.0.0, broadcast nor multicast.
bool QlmValidServer(const sockaddr_in& a);
bool QlmSameAddr(const sockaddr_in& a, const sockaddr_in& b);
// True when `from` (address and port) is one of the servers a request went to.
bool QlmAskedFrom(const sockaddr_in& from, const std::vector<STCSERVER>& asked);
// Drops invalid and repeated entries and keeps at most `cap`.
void QlmKeepValid(std::vector<STCSERVER>& list, size_t cap);
// A UDP socket with SO_REUSEADDR bound to `bindAddr` (network order), port 0; 0 on failure.
int QlmOpenUdp(uint32_t bindAddr, bool nonBlocking);
void QlmCloseFd(int32_t& s);
// One datagram within `us` microseconds; 0 when none.
int QlmRecvFrom(int s, uint8_t* buf, int size, sockaddr_in& from, int us);
// The text at `p`, up to its NUL or `avail` bytes, whichever comes first.
std::string QlmBoundText(const uint8_t* p, int avail);

// Reads the online servers of an index answer ('A', big-endian length, 16-byte entries) or, with
// `entriesAt` 14, of a nickname answer; only entries inside the `got` bytes received, of IPv4 family and
// valid, at most `cap`. Returns false when the answer's form is wrong.
bool QlmParseServerEntries(const uint8_t* b, int got, int entriesAt, size_t count, size_t cap,
                           std::vector<STCSERVER>& out);
bool QlmParseIndexAnswer(const uint8_t* b, int got, size_t cap, std::vector<STCSERVER>& out);
// A relay list answer of `type` (516 or 517) for `nbr`: appends valid relays with their loads while `out`
// holds fewer than `cap`; returns the number appended.
int QlmParseRelayList(const uint8_t* b, int got, uint32_t type, int32_t nbr, size_t cap, std::vector<STCSERVER>& out);
// Appends a server's refusal to a detail text: the server index, its text (bounded by the bytes received)
// and the device number.
void QlmAppendRefusal(std::string& detail, int index, const uint8_t* text, int avail, int nbr);
