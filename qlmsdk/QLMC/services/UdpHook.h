// The transport's datagram hooks: small non-transport datagrams that arrive on a transport UDP port are
// handed to the slot chosen by the channel (the engine fills slot 0; nothing fills slot 1).
#pragma once

#include <sys/socket.h>

// (UDP descriptor, local port in host order, sender address, datagram bytes, length, tagged)
typedef void (*UDT_DATAGRAM_HOOK)(int sock, int localPort, const sockaddr* from, const char* data, int len,
                                  bool tagged);

void SetUDTDatagramHook(int slot, UDT_DATAGRAM_HOOK hook);
// Empty slot or a slot number other than 0 and 1: null.
UDT_DATAGRAM_HOOK GetUDTDatagramHook(int slot);

// The engine's handler of non-transport datagrams (`CCWorker::OnUDPPacket`), registered while an engine exists.
typedef void (*ENGINE_UDP_PACKET_SINK)(void* engine, int sock, int localPort, const sockaddr* from, const char* data,
                                       int len, bool tagged);
void SetEngineUDPPacketSink(void* engine, ENGINE_UDP_PACKET_SINK sink);

// The library's datagram hook: passes untagged datagrams to the engine when one exists.
void OnUDPPacket(int sock, int localPort, const sockaddr* from, const char* data, int len, bool tagged);
