// Whatever an RTMP server sends after the handshake: chunk headers, control messages, commands and
// media, read until the client gives up.
#include <sys/socket.h>
#include <unistd.h>

#include "platform/rtmp/rtmp_client_internal.h"
#include "testkit/fuzz/fuzz_driver.h"

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  // Set chunk size 4096, then a 5-byte video message split in two chunks of a 3-byte chunk size.
  seeds.push_back(
      {0x02, 0, 0, 0, 0, 0, 4, 1, 0, 0, 0, 0, 0, 0, 0x10, 0, 0x06, 0, 0, 40, 0, 0, 5, 9, 1, 0, 0, 0, 0x17, 1, 0, 0, 0});
  seeds.push_back({0x02, 0, 0,  0, 0, 0, 4, 1, 0, 0, 0, 0,    0, 0, 0,    3, 0x06,
                   0,    0, 40, 0, 0, 5, 9, 1, 0, 0, 0, 0x17, 1, 0, 0xC6, 0, 0});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 60000) return 0;  // stays within the socket buffer, so writing never blocks
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 0;
  rtmp_set_timeout_ms(50);
  size_t done = 0;
  while (done < size) {
    ssize_t k = write(sv[1], data + done, size - done);
    if (k <= 0) break;
    done += size_t(k);
  }
  close(sv[1]);
  rtmp_t r = rtmp_create_on_socket("rtmp://127.0.0.1/live/cam", sv[0]);
  for (int i = 0; i < 10000; ++i) {
    char redirect[kRtmpRedirectSize];
    char type;
    uint32_t ts;
    char* body = nullptr;
    int n = 0;
    if (rtmp_read_packet(r, redirect, &type, &ts, &body, &n) != 0) break;
    TollivaneFuzzReached("message");
    delete[] body;
  }
  rtmp_destroy(r);  // closes sv[0]
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"message"}; }
