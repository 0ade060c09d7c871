// Time and address helpers of the network library.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

// Wall-clock milliseconds (from the process clock, so tests can move it).
uint64_t GetTimeMs();
// Sleeps that long (an empty select on the system clock; the process clock's sleep under test).
void SleepMs(unsigned int ms);
// True when port and IPv4 address are equal.
bool IsSameAddr(const sockaddr_in* a, const sockaddr_in* b);
bool IsSameAddr(const sockaddr* a, const sockaddr* b);
