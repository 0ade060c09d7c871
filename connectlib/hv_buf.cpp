/*
 * Reads and writes message bodies through a cursor over memory the caller owns, and wraps the IPv4
 * socket and text parsing calls the engines share. An hvbuf starts with hvbuf_init; each get or
 * put then checks the room left before it moves pos past the field. Nothing in the stream names a
 * field, so a reader must take them in the order they were written. Addresses are passed in
 * network byte order, port numbers in host order.
 */
#include "connectlib/hv_buf.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "connectlib/hv_log.h"

hvbuf* hvbuf_init(hvbuf* b, void* data, int32_t size) {
  b->data = static_cast<uint8_t*>(data);
  b->size = size;
  b->pos = 0;
  return b;
}

hvbuf* hvbuf_clear(hvbuf* b) {
  b->data = nullptr;
  b->size = 0;
  b->pos = 0;
  return b;
}

namespace {
// Works in 64 bits so the subtraction cannot overflow, and refuses a negative n. With size 10 and
// pos 8, n = 2 passes and n = 3 fails.
inline bool room(const hvbuf* b, int64_t n) { return n >= 0 && static_cast<int64_t>(b->size) - b->pos >= n; }

// Low byte first whatever the host order: 0x39 0x30 gives 0x3039, 12345. On failure neither the
// value nor pos changes.
template <typename T>
int getLe(hvbuf* b, T* v) {
  if (!room(b, sizeof(T))) return -1;
  T out = 0;
  // The byte is widened to T before the shift, as shifting an int by 32 or more for a u64 would be
  // undefined.
  for (size_t i = 0; i < sizeof(T); ++i) out |= static_cast<T>(static_cast<T>(b->data[b->pos + i]) << (8 * i));
  *v = out;
  b->pos += sizeof(T);
  return 0;
}

template <typename T>
int putLe(hvbuf* b, T v) {
  if (!room(b, sizeof(T))) return -1;
  for (size_t i = 0; i < sizeof(T); ++i) b->data[b->pos + i] = static_cast<uint8_t>(v >> (8 * i));
  b->pos += sizeof(T);
  return 0;
}
}  // namespace

int hvbuf_get_u8(hvbuf* b, uint8_t* v) { return getLe(b, v); }
int hvbuf_put_u8(hvbuf* b, uint8_t v) { return putLe(b, v); }
int hvbuf_get_u16(hvbuf* b, uint16_t* v) { return getLe(b, v); }
int hvbuf_put_u16(hvbuf* b, uint16_t v) { return putLe(b, v); }
int hvbuf_get_u32(hvbuf* b, uint32_t* v) { return getLe(b, v); }
int hvbuf_put_u32(hvbuf* b, uint32_t v) { return putLe(b, v); }
int hvbuf_get_u64(hvbuf* b, uint64_t* v) { return getLe(b, v); }
int hvbuf_put_u64(hvbuf* b, uint64_t v) { return putLe(b, v); }

// A length that promises more than is left gives -2 with pos already past the length, so the
// cursor no longer stands at the start of a field.
int hvbuf_get_string(hvbuf* b, std::string* s) {
  uint16_t len = 0;
  if (hvbuf_get_u16(b, &len) != 0) return -1;
  if (!room(b, len)) return -2;
  s->assign(reinterpret_cast<const char*>(b->data + b->pos), len);
  b->pos += len;
  return 0;
}

int hvbuf_get_cstr(hvbuf* b, char* out, int32_t outSize) {
  uint16_t len = 0;
  if (hvbuf_get_u16(b, &len) != 0) return -1;
  if (!room(b, len)) return -2;
  // The terminating zero needs a byte of its own: a buffer of 20 takes 19 characters, and 20 give
  // -3.
  if (len >= outSize) return -3;
  memcpy(out, b->data + b->pos, len);
  out[len] = 0;
  b->pos += len;
  return 0;
}

int hvbuf_get_bytes(hvbuf* b, void* out, int32_t n) {
  if (!room(b, n)) return -1;
  // Zero bytes skip memcpy, which may not be given a null pointer even for no bytes.
  if (n > 0) memcpy(out, b->data + b->pos, n);
  b->pos += n;
  return 0;
}

int hvbuf_put_bytes(hvbuf* b, const void* in, int32_t n) {
  if (!room(b, n)) return -1;
  if (n > 0) memcpy(b->data + b->pos, in, n);
  b->pos += n;
  return 0;
}

int hvbuf_put_string(hvbuf* b, const std::string& s) {
  uint16_t len = static_cast<uint16_t>(s.size());
  // Length and bytes are checked together, so a text that does not fit writes nothing at all; a
  // text of 5 needs 7 bytes.
  if (!room(b, static_cast<int64_t>(len) + 2)) return -1;
  putLe<uint16_t>(b, len);
  if (len > 0) memcpy(b->data + b->pos, s.data(), len);
  b->pos += len;
  return 0;
}

int hvbuf_put_cstr(hvbuf* b, const char* s) { return hvbuf_put_string(b, std::string(s != nullptr ? s : "")); }

// Bytes count as signed on every platform, so 0xFF adds -1. For "ab": 97 * 131 + 98 = 12805;
// larger sums wrap at 32 bits.
uint32_t hv_str_hash(const char* s) {
  uint32_t h = 0;
  for (; *s != 0; ++s) h = h * 131u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*s)));
  return h;
}

// out must hold 16 bytes: 15 for the longest dotted address and the terminator.
void hv_ip_to_cstr(uint32_t addr, char* out) {
  in_addr a{};
  a.s_addr = addr;
  char tmp[INET_ADDRSTRLEN] = {0};
  inet_ntop(AF_INET, &a, tmp, sizeof tmp);
  snprintf(out, 16, "%s", tmp);
}

std::string hv_ip_to_string(uint32_t addr) {
  char buf[16];
  hv_ip_to_cstr(addr, buf);
  return buf;
}

// Takes plain dotted addresses, not host names; null or malformed text gives 0xFFFFFFFF.
uint32_t hv_inet_addr(const char* text) {
  in_addr a{};
  if (text == nullptr || inet_pton(AF_INET, text, &a) != 1) return 0xFFFFFFFFu;
  return a.s_addr;
}

void hv_close_fd(int fd) {
  if (fd >= 0) close(fd);
}

int hv_udp_bind_any(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool hv_ip_is_ours(uint32_t ip) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = ip;
  // The port is left 0, so a port already in use cannot make the test fail.
  const bool ok = bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// Returns 1 on success and 0 on failure, unlike the helpers here that use 0 and -1. The old flags
// are read first so that they survive.
int hv_set_nonblock(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) {
    hv_log(HV_LOG_WERROR, "fcntl get socket failed. errno=%d\n", errno);
    return 0;
  }
  if (fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
    hv_log(HV_LOG_WERROR, "fcntl set socket failed. errno=%d\n", errno);
    return 0;
  }
  return 1;
}

void hv_set_sock_bufs(int fd, int sndBuf, int rcvBuf) {
  if (setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sndBuf, sizeof sndBuf) != 0)
    hv_log(HV_LOG_WARN, "set sock snd_buf_size failed, %d", errno);
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvBuf, sizeof rcvBuf) != 0)
    hv_log(HV_LOG_WARN, "set sock rcv_buf_size failed, %d", errno);
}

int hv_sendto(int fd, const void* data, int len, const sockaddr_in* to) {
  return static_cast<int>(sendto(fd, data, len, 0, reinterpret_cast<const sockaddr*>(to), sizeof *to));
}

int hv_recvfrom(int fd, void* buf, int size, sockaddr_in* from) {
  socklen_t l = sizeof *from;
  return static_cast<int>(recvfrom(fd, buf, size, 0, reinterpret_cast<sockaddr*>(from), &l));
}

uint32_t hv_get_sock_name(int fd, uint32_t* addr, uint16_t* port) {
  sockaddr_in a{};
  socklen_t l = sizeof a;
  // A failed call is turned into address 0 and port 0, which the wrappers below pass on.
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l) != 0) a = sockaddr_in{};
  if (addr != nullptr) *addr = a.sin_addr.s_addr;
  if (port != nullptr) *port = ntohs(a.sin_port);
  return a.sin_addr.s_addr;
}

uint32_t hv_sock_local_ip(int fd) { return hv_get_sock_name(fd, nullptr, nullptr); }

uint16_t hv_sock_local_port(int fd) {
  uint16_t p = 0;
  hv_get_sock_name(fd, nullptr, &p);
  return p;
}

// Room for any address family, since the peer may not be IPv4; such a peer gives 0, as does a
// failed call.
uint32_t hv_sock_peer_ip(int fd) {
  sockaddr_storage ss{};
  socklen_t l = sizeof ss;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &l) != 0 || ss.ss_family != AF_INET) return 0;
  return reinterpret_cast<sockaddr_in*>(&ss)->sin_addr.s_addr;
}

int hv_is_private_ip(uint32_t addr) {
  uint32_t h = ntohl(addr);
  auto in = [h](uint32_t net, int bits) { return (h >> (32 - bits)) == (net >> (32 - bits)); };
  if (in(0x0A000000u, 8) || in(0xAC100000u, 12) || in(0xC0A80000u, 16) || in(0x00000000u, 8) || in(0x7F000000u, 8) ||
      in(0x64400000u, 10) || in(0xA9FE0000u, 16) || in(0xC0000200u, 24))
    return 1;
  return (h >> 24) >= 224 ? 1 : 0;
}

void hv_log_interfaces() {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) {
    hv_log(HV_LOG_WARN, "create socket failed, when print all interface info, errno=%d", errno);
    return;
  }
  close(s);
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return;
  for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    hv_log(HV_LOG_WARN, "name=%s, %s", i->ifa_name,
           hv_ip_to_string(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr).c_str());
  }
  freeifaddrs(list);
}

std::string hv_make_uuid() {
  uuid_t u;
  uuid_generate(u);
  char out[37];
  uuid_unparse_lower(u, out);
  return out;
}

// key includes its equals sign: "dct=" in "dct=4;" gives "4". A value needs its closing semicolon
// and at least one character, and texts of 10240 bytes or more are refused.
int hv_get_field(const char* text, const char* key, std::string* value) {
  if (text == nullptr || key == nullptr || strnlen(text, 10240) >= 10240) return -1;
  const char* at = strstr(text, key);
  if (at == nullptr) return -1;
  at += strlen(key);
  const char* end = strchr(at, ';');
  if (end == nullptr || end == at) return -1;
  value->assign(at, end - at);
  return 0;
}

// "HV0001234_5" gives HV0001234 and channel 5. The channel is clamped before it is narrowed to
// int, and both outputs are set even when a channel above 63 returns -1.
int hv_split_channel(const char* text, std::string* number, int* channel) {
  if (text == nullptr) return -1;
  const char* us = strchr(text, '_');
  if (us == nullptr) return -1;
  number->assign(text, us - text);
  long ch = strtol(us + 1, nullptr, 10);
  *channel = static_cast<int>(ch < 0 ? -1 : ch > 1000 ? 1000 : ch);
  return ch >= 0 && ch <= 63 ? 0 : -1;
}

int hv_parse_media_svr_addr(const char* text, char* host, int hostSize, uint16_t* port) {
  const char* colon = text != nullptr ? strchr(text, ':') : nullptr;
  if (colon == nullptr) {
    printf("media_svr_addr is no legal, %s\n", text != nullptr ? text : "");
    return -1;
  }
  int hl = static_cast<int>(colon - text);
  // Accepts hosts of 5 to hostSize - 1 characters, leaving room for the terminator.
  if (hl <= 4 || hl >= hostSize) return -1;
  memcpy(host, text, hl);
  host[hl] = 0;
  long p = strtol(colon + 1, nullptr, 10);
  if (p <= 0 || p > 65535) {
    // A bad port empties the host again and leaves *port as it was.
    host[0] = 0;
    printf("media_svr_addr port is 0");
    return -1;
  }
  *port = static_cast<uint16_t>(p);
  return 0;
}
