/*
 * Speaks the client side of RTMP over one TCP socket. The exported functions cast the opaque
 * handle back to a Client, which owns the socket and does the chunk framing, while AmfOut and
 * AmfIn write and parse the AMF0 bodies of commands. The handshake opens the socket, connect and
 * play each send a command and wait for its answer, and then the caller reads packets in a loop.
 * Messages come in through readMessage, which applies control messages before handing them on, so
 * chunk size, window and pings are kept up even while waitResult looks for an answer. Clients
 * share just the timeout.
 */
#include "platform/rtmp/rtmp_client.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/base/resolve.h"
#include "platform/rtmp/rtmp_client_internal.h"

namespace {

// Bounds a single poll, so a transfer that keeps moving may take longer in total. Atomic because
// one thread may set it while clients on other threads wait; they pick it up at their next poll.
std::atomic<int> g_timeoutMs{10000};

// ---- AMF0 ----------------------------------------------------------------------------------------

struct Amf {
  // Tells which field below holds the value; the others keep their defaults.
  enum Kind { Number, Bool, String, Object, Null, Other } kind = Null;
  double num = 0;
  bool b = false;
  std::string str;
  std::vector<std::pair<std::string, Amf>> props;
  // Gives the first property of that name, or null, which is also the answer for a value that is
  // no object. The pointer leads into props and lasts as long as this value does.
  const Amf* get(const std::string& k) const {
    for (auto& p : props)
      if (p.first == k) return &p.second;
    return nullptr;
  }
};

struct AmfOut {
  std::vector<uint8_t> b;
  void u16(uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
  }
  // A length and the bytes without a type marker, the form property names take inside an object.
  // The length has two bytes, so it can describe up to 65535.
  void key(const std::string& s) {
    u16(uint16_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
  }
  void str(const std::string& s) {
    b.push_back(2);
    key(s);
  }
  void num(double d) {
    b.push_back(0);
    uint64_t v;
    // Copies the bits of the double into an integer so that the shifts give big-endian order on
    // any host: 1.0 goes out as 3F F0 and six zeros.
    memcpy(&v, &d, 8);
    for (int i = 7; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
  }
  void boolean(bool v) {
    b.push_back(1);
    b.push_back(v ? 1 : 0);
  }
  void null() { b.push_back(5); }
  void beginObject() { b.push_back(3); }
  // An empty name (length 0) followed by marker 9, the same pair AmfIn::value stops at.
  void endObject() { b.insert(b.end(), {0, 0, 9}); }
};

// A cursor over bytes it does not own, so the buffer must outlive it. Once ok turns false it stays
// false and later reads give zero or empty values, so a caller can read several values and test ok
// once.
struct AmfIn {
  const uint8_t* p;
  size_t n, at = 0;
  bool ok = true;
  // Returns ok rather than the result of this one check, which is what makes an earlier failure
  // stick.
  bool need(size_t k) {
    if (at + k > n) ok = false;
    return ok;
  }
  uint16_t u16() {
    if (!need(2)) return 0;
    uint16_t v = uint16_t(p[at] << 8 | p[at + 1]);
    at += 2;
    return v;
  }
  std::string key() {
    uint16_t len = u16();
    if (!need(len)) return {};
    std::string s(reinterpret_cast<const char*>(p + at), len);
    at += len;
    return s;
  }
  // Depth is 0 for the outermost value and grows by one per object; a value at depth 9 is refused,
  // whatever its type, so nested input cannot exhaust the stack.
  Amf value(int depth = 0) {
    Amf v;
    if (!need(1) || depth > 8) {
      ok = false;
      return v;
    }
    uint8_t t = p[at++];
    switch (t) {
      case 0: {
        if (!need(8)) return v;
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = bits << 8 | p[at + size_t(i)];
        at += 8;
        v.kind = Amf::Number;
        memcpy(&v.num, &bits, 8);
        return v;
      }
      case 1:
        if (!need(1)) return v;
        v.kind = Amf::Bool;
        v.b = p[at++] != 0;
        return v;
      case 2:
        v.kind = Amf::String;
        v.str = key();
        return v;
      case 3:
      case 8: {
        if (t == 8 && need(4)) at += 4;  // ECMA array: count, then properties as an object
        v.kind = Amf::Object;
        // Ends at the end marker or at the first failed read, so an object cut off by the end of
        // the buffer leaves ok false. An empty name before another marker is an ordinary property.
        while (ok) {
          std::string k = key();
          if (!need(1)) break;
          if (k.empty() && p[at] == 9) {
            ++at;
            break;
          }
          // The marker was just peeked at above, so value() still finds it at the cursor.
          v.props.emplace_back(k, value(depth + 1));
        }
        return v;
      }
      case 5:
      case 6:
        v.kind = Amf::Null;
        return v;
      default:
        // The size of such a value is unknown, so the start of whatever follows it is unknown too.
        ok = false;  // types a command never needs here
        return v;
    }
  }
};

// ---- client --------------------------------------------------------------------------------------

struct ChunkState {
  // The header fields last seen on one chunk stream. They outlive the message because shorter
  // headers leave fields out and rely on the earlier ones.
  uint32_t timestamp = 0, delta = 0, length = 0, streamId = 0;
  uint8_t type = 0;
  bool extended = false;
  std::vector<uint8_t> body;  // the message being assembled
  bool active = false;
};

struct Client {
  std::string host, app, stream, tcUrl;
  int port = 1935;
  int fd = -1;
  // The peer's chunk size, used for reading and changed by its type 1 message. It is independent
  // of outChunk, which rtmp_connect_app raises.
  uint32_t inChunk = 128;
  uint32_t outChunk = 128;
  uint32_t window = 2500000, received = 0, acked = 0;
  std::map<uint32_t, ChunkState> chunks;
  // Bytes of unfinished messages over all chunk streams: a peer can start a message on every chunk stream
  // it opens, so together they hold at most two of the largest messages.
  uint64_t held = 0;
  uint32_t streamId = 0;
  double txn = 1;

  // Closes the socket whether the handshake opened it or rtmp_create_on_socket handed it over.
  ~Client() {
    if (fd >= 0) close(fd);
  }

  // Fills all n bytes or fails; timeout, error and a closed connection all give false. Bytes taken
  // before a failure are gone, so the chunk position is lost and the caller must give up.
  bool readExact(uint8_t* out, size_t n) {
    size_t got = 0;
    while (got < n) {
      pollfd p{fd, POLLIN, 0};
      int r = poll(&p, 1, g_timeoutMs);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      ssize_t k = recv(fd, out + got, n - got, 0);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) return false;
      got += size_t(k);
    }
    received += uint32_t(n);
    return true;
  }

  bool writeAll(const uint8_t* data, size_t n) {
    size_t done = 0;
    while (done < n) {
      pollfd p{fd, POLLOUT, 0};
      int r = poll(&p, 1, g_timeoutMs);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that would end the
      // process. send may take a part, hence the loop.
      ssize_t k = send(fd, data + done, n - done, MSG_NOSIGNAL);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) return false;
      done += size_t(k);
    }
    return true;
  }

  // Sends one message on chunk stream `csid`, split at the outgoing chunk size.
  bool sendMessage(uint8_t csid, uint8_t type, uint32_t msid, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out;
    out.push_back(uint8_t(csid & 0x3F));  // format 0
    out.insert(out.end(), {0, 0, 0});     // timestamp 0
    uint32_t len = uint32_t(body.size());
    out.insert(out.end(), {uint8_t(len >> 16), uint8_t(len >> 8), uint8_t(len)});
    out.push_back(type);
    // The message stream id goes out low byte first, unlike the length before it; readMessage
    // reads it the same way.
    out.insert(out.end(), {uint8_t(msid), uint8_t(msid >> 8), uint8_t(msid >> 16), uint8_t(msid >> 24)});
    // With outChunk 128, a 300-byte body goes out as 128, 128 and 44 bytes, with a one-byte format
    // 3 header before the second and third piece. On chunk stream 3 that byte is 0xC3.
    for (size_t at = 0; at < body.size(); at += outChunk) {
      if (at > 0) out.push_back(uint8_t(0xC0 | (csid & 0x3F)));
      size_t k = std::min<size_t>(outChunk, body.size() - at);
      out.insert(out.end(), body.begin() + long(at), body.begin() + long(at + k));
    }
    return writeAll(out.data(), out.size());
  }

  bool sendAckIfDue() {
    // Acknowledges at half the window, by default after 1250000 bytes, so the peer need not reach
    // its limit first. The unsigned difference stays right when received wraps: 0x100 - 0xFFFFFF00
    // is 0x200. A window of 0 turns acknowledgements off.
    if (window == 0 || received - acked < window / 2) return true;
    acked = received;
    std::vector<uint8_t> b = {uint8_t(received >> 24), uint8_t(received >> 16), uint8_t(received >> 8),
                              uint8_t(received)};
    return sendMessage(2, 3, 0, b);
  }

  // Reads chunks until one message is complete. False ends the connection.
  bool readMessage(uint8_t* type, uint32_t* timestamp, uint32_t* msid, std::vector<uint8_t>* body) {
    for (;;) {
      uint8_t b0;
      if (!readExact(&b0, 1)) return false;
      // The low six bits are the id and the top two the header format: 0x86 is format 2 on chunk
      // stream 6. The ids 0 and 1 instead say that one or two more bytes carry the id.
      uint32_t csid = b0 & 0x3F;
      const int fmt = b0 >> 6;
      if (csid == 0) {
        uint8_t x;
        if (!readExact(&x, 1)) return false;
        csid = 64u + x;
      } else if (csid == 1) {
        uint8_t x[2];
        if (!readExact(x, 2)) return false;
        // Low byte first: the bytes 1, 2 give 64 + 1 + 512 = 577.
        csid = 64u + x[0] + 256u * x[1];
      }
      // Creates the entry on first use, so the check below sees it and the 65th distinct id ends
      // the connection.
      ChunkState& c = chunks[csid];
      if (chunks.size() > 64) return false;  // a peer that opens chunk streams without end
      uint8_t h[11];
      // Format 1 leaves out the message stream id, format 2 also the length and type, and format 3
      // everything.
      const int hl = fmt == 0 ? 11 : fmt == 1 ? 7 : fmt == 2 ? 3 : 0;
      if (hl > 0 && !readExact(h, size_t(hl))) return false;
      uint32_t ts = 0;
      if (hl > 0) {
        ts = uint32_t(h[0]) << 16 | uint32_t(h[1]) << 8 | h[2];
        // 0xFFFFFF means the real time follows in four more bytes. The flag is kept because format
        // 3 chunks then carry those bytes too; they must be consumed below or they would be taken
        // for payload.
        c.extended = ts == 0xFFFFFF;
      }
      if (fmt <= 1) {
        c.length = uint32_t(h[3]) << 16 | uint32_t(h[4]) << 8 | h[5];
        c.type = h[6];
        if (c.length > kRtmpMaxMessage) return false;
      }
      if (fmt == 0) c.streamId = uint32_t(h[7]) | uint32_t(h[8]) << 8 | uint32_t(h[9]) << 16 | uint32_t(h[10]) << 24;
      if (c.extended) {
        uint8_t e[4];
        if (!readExact(e, 4)) return false;
        if (hl > 0) ts = uint32_t(e[0]) << 24 | uint32_t(e[1]) << 16 | uint32_t(e[2]) << 8 | e[3];
      }
      // Must be worked out before active is set. It separates a format 3 chunk that continues a
      // message, which must not add the delta again, from one that opens a new message.
      const bool starts = c.body.empty() && !c.active;
      if (fmt == 0) {
        c.timestamp = ts;
        c.delta = 0;
      } else if (fmt == 1 || fmt == 2) {
        c.delta = ts;
        c.timestamp += ts;
      } else if (starts) {
        c.timestamp += c.delta;  // a new message that repeats the previous header
      }
      // Type 0 is what a fresh entry holds, so a chunk relying on an earlier header that never
      // came ends here.
      if (starts && c.type == 0) return false;
      c.active = true;
      // With 6 MiB chunks, an 8 MiB message arrives as 6 MiB and then 2 MiB.
      uint32_t k = std::min(inChunk, c.length - uint32_t(c.body.size()));
      // Checked before the resize, so a refused chunk allocates no body.
      if (held + k > 2ull * kRtmpMaxMessage) return false;
      size_t at = c.body.size();
      c.body.resize(at + k);
      held += k;
      if (k > 0 && !readExact(c.body.data() + at, k)) return false;
      // Done after each chunk, not each message, so a peer waiting for an acknowledgement inside a
      // long message is not left stuck.
      if (!sendAckIfDue()) return false;
      // The next chunk may belong to another chunk stream; this one's part waits in its entry.
      if (c.body.size() < c.length) continue;
      *type = c.type;
      *timestamp = c.timestamp;
      *msid = c.streamId;
      // Has to come before the swap, which takes the size away.
      held -= c.body.size();
      body->swap(c.body);
      // After the swap c.body holds whatever the caller's vector had, such as the previous message
      // when rtmp_read_packet loops. Left there, it would become the start of the next message.
      std::vector<uint8_t>().swap(c.body);  // nothing kept for the next message on this chunk stream
      c.active = false;
      if (!handleControl(*type, *body)) return false;
      return true;
    }
  }

  // Protocol control messages are handled here as well as handed on.
  bool handleControl(uint8_t type, const std::vector<uint8_t>& b) {
    // Reads four bytes unchecked, so test the size before calling it. Control messages that are
    // too short match no branch and are ignored.
    auto be32 = [&b] { return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]; };
    if (type == 1 && b.size() >= 4) {
      uint32_t size = be32() & 0x7FFFFFFF;
      // A size of 0 would make every chunk empty, and no message would ever complete.
      if (size < 1 || size > kRtmpMaxMessage) return false;
      inChunk = size;
    } else if (type == 5 && b.size() >= 4) {
      window = be32();
    } else if (type == 4 && b.size() >= 6 && b[0] == 0 && b[1] == 6) {
      // Ping request: answer with a pong carrying the same time.
      std::vector<uint8_t> pong = {0, 7, b[2], b[3], b[4], b[5]};
      return sendMessage(2, 4, 0, pong);
    }
    return true;
  }

  bool sendCommand(const AmfOut& a, uint32_t msid = 0, uint8_t csid = 3) { return sendMessage(csid, 20, msid, a.b); }
};

bool parseUrl(const std::string& url, Client* c) {
  const std::string scheme = "rtmp://";
  if (url.compare(0, scheme.size(), scheme) != 0) return false;
  size_t hostEnd = url.find('/', scheme.size());
  if (hostEnd == std::string::npos) return false;
  std::string hostPort = url.substr(scheme.size(), hostEnd - scheme.size());
  size_t colon = hostPort.rfind(':');
  c->host = hostPort.substr(0, colon);
  if (colon != std::string::npos) {
    const std::string p = hostPort.substr(colon + 1);
    // With one to five digits std::stoi can neither throw nor overflow; 70000 passes here and
    // fails the range check.
    if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
    c->port = std::stoi(p);
    if (c->port <= 0 || c->port > 65535) return false;
  }
  size_t last = url.rfind('/');
  if (last <= hostEnd) return false;  // no stream part
  c->app = url.substr(hostEnd + 1, last - hostEnd - 1);
  c->stream = url.substr(last + 1);
  if (c->host.empty() || c->app.empty() || c->stream.empty()) return false;
  c->tcUrl = url.substr(0, last);
  return true;
}

// The redirect URL in a status object, when it carries one.
bool findRedirect(const Amf& info, char redirect[kRtmpRedirectSize]) {
  const Amf* url = nullptr;
  // The nested URL wins; the plain property is tried when the nested one is absent.
  if (const Amf* ex = info.get("ex"); ex != nullptr && ex->kind == Amf::Object) url = ex->get("redirect");
  if (url == nullptr) url = info.get("redirect");
  if (url == nullptr || url->kind != Amf::String || url->str.empty()) return false;
  // A null buffer asks just whether there is a redirect, as rtmp_play_stream does.
  if (redirect != nullptr) {
    size_t n = std::min<size_t>(url->str.size(), kRtmpRedirectSize - 1);
    memcpy(redirect, url->str.data(), n);
    redirect[n] = 0;
  }
  return true;
}

// Reads command answers until the one for `txn`: 0 _result (with its values), kRtmpRedirect, or -1.
int waitResult(Client* c, double txn, std::vector<Amf>* values, char redirect[kRtmpRedirectSize]) {
  // Bounds the messages skipped, so a peer that keeps sending others cannot hold the caller here
  // without end.
  for (int guard = 0; guard < 1000; ++guard) {
    uint8_t type;
    uint32_t ts, msid;
    std::vector<uint8_t> body;
    if (!c->readMessage(&type, &ts, &msid, &body)) return -1;
    // Other types are dropped, but readMessage has already applied any control message.
    if (type != 20 || body.empty()) continue;
    AmfIn in{body.data(), body.size()};
    Amf name = in.value();
    Amf id = in.value();
    if (!in.ok || name.kind != Amf::String) continue;
    std::vector<Amf> rest;
    while (in.ok && in.at < body.size()) rest.push_back(in.value());
    // Comparing doubles exactly works because the transaction numbers are small whole numbers.
    if (name.str == "_result" && id.kind == Amf::Number && id.num == txn) {
      *values = std::move(rest);
      return 0;
    }
    if (name.str == "_error" && id.kind == Amf::Number && id.num == txn) {
      for (const Amf& v : rest)
        if (v.kind == Amf::Object && findRedirect(v, redirect)) return kRtmpRedirect;
      return -1;
    }
  }
  return -1;
}

}  // namespace

void rtmp_set_timeout_ms(int ms) { g_timeoutMs = ms > 0 ? ms : 10000; }

rtmp_t rtmp_create(const char* url) {
  if (url == nullptr) return nullptr;
  auto* c = new Client;
  if (!parseUrl(url, c)) {
    delete c;
    return nullptr;
  }
  return c;
}

// The client takes over fd when the URL parses; on null it still belongs to the caller.
rtmp_t rtmp_create_on_socket(const char* url, int fd) {
  auto* c = static_cast<Client*>(rtmp_create(url));
  if (c != nullptr) c->fd = fd;
  return c;
}

void rtmp_destroy(rtmp_t r) { delete static_cast<Client*>(r); }

int rtmp_handshake(rtmp_t r) {
  auto* c = static_cast<Client*>(r);
  if (c == nullptr) return -1;
  // Through the process's resolver, bounded like every read, so a DNS server that never answers holds no stop.
  const tv::ResolvedAddresses found = tv::resolveHost(c->host, AF_INET, SOCK_STREAM, g_timeoutMs.load());
  if (found.empty() || c->port < 1 || c->port > 65535) return -2;
  sockaddr_in to{};
  std::memcpy(&to, &found[0].addr, sizeof to);
  to.sin_port = htons(uint16_t(c->port));
  // Non-blocking, so connect returns at once and the poll below bounds the wait. Later reads and
  // writes poll first as well.
  c->fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  int rc = c->fd < 0 ? -1 : connect(c->fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  if (c->fd < 0) return -3;
  if (rc != 0) {
    if (errno != EINPROGRESS) return -3;
    pollfd p{c->fd, POLLOUT, 0};
    int err = 0;
    socklen_t l = sizeof err;
    // A failed connect makes the socket writable too, so SO_ERROR has to tell success from
    // failure.
    if (poll(&p, 1, g_timeoutMs) <= 0 || getsockopt(c->fd, SOL_SOCKET, SO_ERROR, &err, &l) != 0 || err != 0) return -3;
  }
  int one = 1;
  setsockopt(c->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::vector<uint8_t> c0c1(1 + 1536, 0);
  c0c1[0] = 3;
  // Byte 0 is the version, and the next eight, time and zero, stay 0; filler starts at index 9.
  for (size_t i = 9; i < c0c1.size(); ++i) c0c1[i] = uint8_t(i * 7);
  if (!c->writeAll(c0c1.data(), c0c1.size())) return -4;
  std::vector<uint8_t> s(1 + 1536 * 2);
  // Takes S0, S1 and S2 together, 3073 bytes, so the next byte read is the first chunk header.
  if (!c->readExact(s.data(), s.size())) return -5;
  if (s[0] != 3) return -6;
  // C2 echoes S1.
  if (!c->writeAll(s.data() + 1, 1536)) return -4;
  return 0;
}

int rtmp_connect_app(rtmp_t r, char redirect[kRtmpRedirectSize], const char* phone, const char* version) {
  auto* c = static_cast<Client*>(r);
  if (c == nullptr || c->fd < 0) return -1;
  AmfOut a;
  a.str("connect");
  a.num(1);
  a.beginObject();
  a.key("app");
  a.str(c->app);
  a.key("flashVer");
  a.str("LNX 9,0,124,2");
  a.key("tcUrl");
  a.str(c->tcUrl);
  a.key("fpad");
  a.boolean(false);
  a.key("capabilities");
  a.num(15);
  a.key("audioCodecs");
  a.num(3191);
  a.key("videoCodecs");
  a.num(252);
  a.key("videoFunction");
  a.num(1);
  a.key("phoneno");
  a.str(phone != nullptr ? phone : "");
  a.key("phone_version_no");
  a.str(version != nullptr ? version : "");
  a.key("zerviakidIphone");
  a.num(2);
  a.endObject();
  if (!c->sendCommand(a)) return -2;
  std::vector<Amf> values;
  int rc = waitResult(c, 1, &values, redirect);
  if (rc == 0) {
    // Larger outgoing chunks from here on: commands then go out whole.
    std::vector<uint8_t> size = {0, 0, 0x10, 0};
    // Sent while outChunk is still 128: the new size holds for the chunks after this message, so
    // the field changes afterwards.
    if (!c->sendMessage(2, 1, 0, size)) return -2;
    c->outChunk = 4096;
  }
  return rc == 0 ? 0 : rc == kRtmpRedirect ? kRtmpRedirect : -3;
}

int rtmp_play_stream(rtmp_t r) {
  auto* c = static_cast<Client*>(r);
  if (c == nullptr || c->fd < 0) return -1;
  AmfOut a;
  a.str("createStream");
  a.num(2);
  a.null();
  if (!c->sendCommand(a)) return -2;
  std::vector<Amf> values;
  if (waitResult(c, 2, &values, nullptr) != 0) return -3;
  // values[0] is the command object and values[1] the stream id.
  if (values.size() < 2 || values[1].kind != Amf::Number || values[1].num < 0 || values[1].num > 0x7FFFFFFF) return -3;
  c->streamId = uint32_t(values[1].num);
  AmfOut p;
  p.str("play");
  // Nothing waits for an answer to play; a later status reaches rtmp_read_packet.
  p.num(0);
  p.null();
  p.str(c->stream);
  p.num(-2000);
  if (!c->sendMessage(8, 20, c->streamId, p.b)) return -2;
  // Buffer length (user control 3) of 1 s, as players send.
  uint32_t id = c->streamId;
  std::vector<uint8_t> buf = {0,    3,   uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id), 0, 0,
                              0x03, 0xE8};
  return c->sendMessage(2, 4, 0, buf) ? 0 : -2;
}

// The type, timestamp, data and size outputs are written just before returning 0; on other results
// they keep the caller's values.
int rtmp_read_packet(rtmp_t r, char redirect[kRtmpRedirectSize], char* type, uint32_t* timestamp, char** data,
                     int* size) {
  auto* c = static_cast<Client*>(r);
  if (c == nullptr || c->fd < 0) return -1;
  uint8_t t;
  uint32_t ts, msid;
  std::vector<uint8_t> body;
  // Media and data messages go to the caller; control messages and other commands are handled here.
  for (;;) {
    if (!c->readMessage(&t, &ts, &msid, &body)) return -2;
    if (t == 8 || t == 9 || t == 18 || t == 22) break;
    if (t == 20 && !body.empty()) {
      AmfIn in{body.data(), body.size()};
      Amf name = in.value();
      if (in.ok && name.kind == Amf::String && (name.str == "onStatus" || name.str == "_error")) {
        in.value();
        while (in.ok && in.at < body.size()) {
          Amf v = in.value();
          // A status without a redirect is not an end: the loop goes on to the next message.
          if (v.kind == Amf::Object && findRedirect(v, redirect)) return kRtmpRedirect;
        }
      }
    }
  }
  *type = char(t);
  *timestamp = ts;
  *size = int(body.size());
  *data = new char[body.size() > 0 ? body.size() : 1];
  // An empty message still gets a one-byte array, so the caller can free it like any other.
  if (!body.empty()) memcpy(*data, body.data(), body.size());
  return 0;
}
