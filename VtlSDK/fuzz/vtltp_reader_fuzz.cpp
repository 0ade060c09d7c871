// The trunk and stream reader over any received bytes, in plain and relay mode, with encryption on: it
// must never read outside the buffer, and its result is a count or an error code.
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/vtltp/vtl_conn.h"
#include "VtlSDK/src/vtltp/vtl_vtltp.h"
#include "testkit/fuzz/fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    vtl_log_init_side(1, VTL_LOG_NONE, nullptr, VTL_LOG_NONE);
    vtl_conn_set_crypt(VTL_SIDE_ADK, vtl_crypt_encrypt, vtl_crypt_decrypt);
    vtl_vtltp_set_max_payload(1 << 20);
    return true;
  }();
  (void)once;
  if (size < 1) return 0;
  vtl_vtltp_ctx* ctx = vtl_vtltp_create(VTL_SIDE_ADK, nullptr, 1, 1, 1, nullptr, nullptr, 0, nullptr, 0);
  if (!ctx) abort();
  ctx->state = (data[0] & 3) == 0 ? VTLTP_STATE_CONNECTING : VTLTP_STATE_CONNECTED;
  ctx->expectServerHeads = data[0] & 4 ? 1 : 0;
  ctx->keyLen = 32;
  memset(ctx->sessionKey, 0x42, 32);
  // Through the socket's read path, as a session reads: the receive buffer fills from the socket, may grow
  // on the peer's request while its units are parsed, and the rest comes in later passes.
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv) != 0) abort();
  vtl_sock base{VTL_SOCK_SYSTEM, sv[0]};
  ctx->sock.sendSock = ctx->sock.recvSock = &base;
  const uint8_t* rest = data + 1;
  size_t left = size - 1;
  const int startCap = ctx->sock.recvCap;
  for (int pass = 0; pass < 64; ++pass) {
    if (left > 0) {
      ssize_t n = send(sv[1], rest, left, MSG_NOSIGNAL);
      if (n > 0) {
        rest += n;
        left -= size_t(n);
      }
    }
    int before = ctx->sock.recvFilled;
    int r = vtl_vtltp_read_pass(ctx);
    if (r > 0 || ctx->sock.recvFilled < 0 || ctx->sock.recvFilled > ctx->sock.recvCap) abort();
    if (r < 0 || ctx->state == VTLTP_STATE_IDLE) break;
    if (left == 0 && ctx->sock.recvFilled == before) break;  // nothing new read, nothing more parsed
  }
  // Bytes sent in that are neither still queued nor left in the receive buffer were taken as whole units.
  int queued = 0;
  if (ioctl(sv[0], FIONREAD, &queued) != 0) queued = 0;
  const int64_t taken = int64_t(size - 1 - left) - queued - ctx->sock.recvFilled;
  if (taken > 0) TollivaneFuzzReached("trunk");
  if (ctx->sock.recvCap > startCap) TollivaneFuzzReached("trunk size command");
  // Drain the answers the reader wrote back, so the pair closes clean.
  uint8_t sink[4096];
  bool answered = false;
  while (recv(sv[1], sink, sizeof sink, MSG_DONTWAIT) > 0) answered = true;
  if (answered) TollivaneFuzzReached("answer");
  ctx->sock.sendSock = ctx->sock.recvSock = nullptr;
  vtl_vtltp_destroy(ctx);
  close(sv[0]);
  close(sv[1]);
  return 0;
}

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  // A keep-alive answer, a set-max command, and a stream message with a command message.
  std::vector<uint8_t> ka = {1, 1, 8, 0, 0, 0, 0, 0, 30, 0, 0};
  ka.resize(31, 0);
  ka[19] = 5;
  seeds.push_back(ka);
  // The peer's own keep-alive (its time set, ours not): the reader answers it.
  std::vector<uint8_t> probe = ka;
  probe[18] = 5;
  probe[19] = 0;
  seeds.push_back(probe);
  seeds.push_back({5, 1, 9, 1, 0, 0, 0, 0, 24, 1, 8, 0, 0, 0, 0, 0, 14, 0, 1, 0, 0, 0x80, 0});
  std::vector<uint8_t> msg = {1, 1, 8, 0, 2, 0, 0, 0, 24, 0, 0, 0, 4, 8, 0, 16, 8, 0, 0, 0, 4, 18, 2, 8, 3, 0};
  msg[9] = 0;
  seeds.push_back(msg);
  // A larger trunk size with a long trunk and a probe behind it in the same read.
  std::vector<uint8_t> grow = {1, 1, 8, 0, 0, 0, 0, 0, 14, 0, 1, 0, 1, 0, 0};
  std::vector<uint8_t> big = {1, 8, 0, 0, 0, 0x00, 0xA0, 0x00, 0, 9};
  big.resize(0xA000, 0x7a);
  grow.insert(grow.end(), big.begin(), big.end());
  grow.insert(grow.end(), ka.begin() + 1, ka.end());
  seeds.push_back(grow);
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  decoders = {"trunk", "trunk size command", "answer"};
}
