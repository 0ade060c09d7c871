// The body cursor every message body of the device connect library is written and read with:
// little-endian integers, texts as a u16 length and the bytes, nothing aligned. Plus small socket and
// address helpers shared by both engines.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

struct hvbuf {
  uint8_t* data = nullptr;
  int32_t size = 0;
  int32_t pos = 0;
};

hvbuf* hvbuf_init(hvbuf* b, void* data, int32_t size);
hvbuf* hvbuf_clear(hvbuf* b);
int hvbuf_get_u8(hvbuf* b, uint8_t* v);
int hvbuf_put_u8(hvbuf* b, uint8_t v);
int hvbuf_get_u16(hvbuf* b, uint16_t* v);
int hvbuf_put_u16(hvbuf* b, uint16_t v);
int hvbuf_get_u32(hvbuf* b, uint32_t* v);
int hvbuf_put_u32(hvbuf* b, uint32_t v);
int hvbuf_get_u64(hvbuf* b, uint64_t* v);
int hvbuf_put_u64(hvbuf* b, uint64_t v);
int hvbuf_get_string(hvbuf* b, std::string* s);
int hvbuf_get_cstr(hvbuf* b, char* out, int32_t outSize);
int hvbuf_get_bytes(hvbuf* b, void* out, int32_t n);
int hvbuf_put_bytes(hvbuf* b, const void* in, int32_t n);
int hvbuf_put_string(hvbuf* b, const std::string& s);
int hvbuf_put_cstr(hvbuf* b, const char* s);

uint32_t hv_str_hash(const char* s);
void hv_ip_to_cstr(uint32_t addr, char* out);
std::string hv_ip_to_string(uint32_t addr);
uint32_t hv_inet_addr(const char* text);
void hv_close_fd(int fd);
int hv_set_nonblock(int fd);
// A non-blocking UDP socket bound to every interface at `port` (0: any), or -1.
int hv_udp_bind_any(uint16_t port);
// Whether some interface of ours holds `ip` (network order): a socket can be bound to it.
bool hv_ip_is_ours(uint32_t ip);
void hv_set_sock_bufs(int fd, int sndBuf, int rcvBuf);
int hv_sendto(int fd, const void* data, int len, const sockaddr_in* to);
int hv_recvfrom(int fd, void* buf, int size, sockaddr_in* from);
uint32_t hv_get_sock_name(int fd, uint32_t* addr, uint16_t* port);
uint32_t hv_sock_local_ip(int fd);
uint16_t hv_sock_local_port(int fd);
uint32_t hv_sock_peer_ip(int fd);
int hv_is_private_ip(uint32_t addr);
void hv_log_interfaces();
std::string hv_make_uuid();
int hv_get_field(const char* text, const char* key, std::string* value);
int hv_split_channel(const char* text, std::string* number, int* channel);
int hv_parse_media_svr_addr(const char* text, char* host, int hostSize, uint16_t* port);
