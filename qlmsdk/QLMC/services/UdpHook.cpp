#include "UdpHook.h"

#include <atomic>
#include <mutex>

namespace {
std::atomic<UDT_DATAGRAM_HOOK> g_hooks[2];
std::mutex g_engineLock;
void* g_engine = nullptr;
ENGINE_UDP_PACKET_SINK g_engineSink = nullptr;
}  // namespace

void SetUDTDatagramHook(int slot, UDT_DATAGRAM_HOOK hook) {
  if (slot == 0 || slot == 1) g_hooks[slot].store(hook);
}

UDT_DATAGRAM_HOOK GetUDTDatagramHook(int slot) {
  if (slot == 0 || slot == 1) return g_hooks[slot].load();
  return nullptr;
}

void SetEngineUDPPacketSink(void* engine, ENGINE_UDP_PACKET_SINK sink) {
  std::lock_guard<std::mutex> g(g_engineLock);
  g_engine = engine;
  g_engineSink = sink;
}

void OnUDPPacket(int sock, int localPort, const sockaddr* from, const char* data, int len, bool tagged) {
  if (tagged) return;
  std::lock_guard<std::mutex> g(g_engineLock);
  if (g_engine && g_engineSink) g_engineSink(g_engine, sock, localPort, from, data, len, tagged);
}
