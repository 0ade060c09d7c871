// A small RTMP play client with just the operations the second-brand player uses: create from a URL,
// handshake, connect the application (with the three extra properties the brand's servers read), play,
// read one message at a time, destroy. Blocking sockets with bounded waits; one client per thread.
//
// Redirects: a server that wants the client elsewhere answers the connect (or, later, sends a status)
// with an "_error" / "onStatus" whose information object carries code "NetConnection.Connect.Rejected"
// and the new application URL in "ex.redirect" (an object "ex" with number "code" 302 and string
// "redirect"); a plain "redirect" string in the information object is read as well. The client then
// returns kRtmpRedirect and copies the URL (at most 127 characters) into the caller's buffer.
#pragma once

#include <cstdint>

using rtmp_t = void*;

inline constexpr int kRtmpRedirect = 7006;
inline constexpr int kRtmpRedirectSize = 128;

// The longest single message the client accepts; longer ones end the connection.
inline constexpr uint32_t kRtmpMaxMessage = 8u << 20;

// Parses rtmp://host[:port]/app[/...]/stream (port 1935 when absent). Null for a URL it cannot use.
rtmp_t rtmp_create(const char* url);
// Name resolution, TCP connect and the plain RTMP handshake: 0 on success.
int rtmp_handshake(rtmp_t r);
// 0 connected, kRtmpRedirect with the URL in redirect, other values failures.
int rtmp_connect_app(rtmp_t r, char redirect[kRtmpRedirectSize], const char* phone, const char* version);
// createStream and play: 0 once the play request is sent.
int rtmp_play_stream(rtmp_t r);
// 0 with one message (type 8 audio, 9 video, 18 script, ...) whose data the caller frees with delete[];
// kRtmpRedirect with the URL; other values end the stream.
int rtmp_read_packet(rtmp_t r, char redirect[kRtmpRedirectSize], char* type, uint32_t* timestamp, char** data,
                     int* size);
void rtmp_destroy(rtmp_t r);

// Bound on every network wait (default 10 s); a setting so tests can shorten it.
void rtmp_set_timeout_ms(int ms);
