#include "testkit/secondbrand/rtmp_peer.h"

#include <cstring>

#include "testkit/media/media.h"

namespace tk::sb {

std::vector<FlvTag> readFlv(const std::string& path) {
  std::vector<uint8_t> f = readFile(path);
  std::vector<FlvTag> tags;
  if (f.size() < 13 || memcmp(f.data(), "FLV", 3) != 0) return tags;
  size_t at = (size_t(f[5]) << 24 | size_t(f[6]) << 16 | size_t(f[7]) << 8 | f[8]) + 4;
  while (at + 11 <= f.size()) {
    FlvTag t;
    t.type = f[at] & 0x1F;
    size_t len = size_t(f[at + 1]) << 16 | size_t(f[at + 2]) << 8 | f[at + 3];
    t.timestamp = uint32_t(f[at + 4]) << 16 | uint32_t(f[at + 5]) << 8 | f[at + 6] | uint32_t(f[at + 7]) << 24;
    if (at + 11 + len + 4 > f.size()) break;
    t.data.assign(f.begin() + long(at + 11), f.begin() + long(at + 11 + len));
    tags.push_back(std::move(t));
    at += 11 + len + 4;
  }
  return tags;
}

std::string makeFlv(const std::string& h264Path, const std::string& name) {
  std::string out = mediaDir() + "/" + name + ".flv";
  int rc = runProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-r", "25", "-f", "h264", "-i", h264Path, "-c:v",
                       "copy", "-f", "flv", out});
  return rc == 0 ? out : std::string();
}

namespace {

// ---- AMF0 from the server's side ----
struct W {
  std::vector<uint8_t> b;
  void key(const std::string& s) {
    b.push_back(uint8_t(s.size() >> 8));
    b.push_back(uint8_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
  }
  void str(const std::string& s) {
    b.push_back(2);
    key(s);
  }
  void num(double d) {
    b.push_back(0);
    uint8_t raw[8];
    memcpy(raw, &d, 8);
    for (int i = 7; i >= 0; --i) b.push_back(raw[i]);
  }
  void null() { b.push_back(5); }
  void obj() { b.push_back(3); }
  void end() { b.insert(b.end(), {0, 0, 9}); }
};

struct Val {
  int type = -1;
  double num = 0;
  std::string str;
  std::map<std::string, Val> props;
};

bool readVal(const std::vector<uint8_t>& b, size_t& at, Val* v, int depth = 0) {
  if (at >= b.size() || depth > 6) return false;
  v->type = b[at++];
  auto key = [&](std::string* s) {
    if (at + 2 > b.size()) return false;
    size_t n = size_t(b[at]) << 8 | b[at + 1];
    at += 2;
    if (at + n > b.size()) return false;
    s->assign(b.begin() + long(at), b.begin() + long(at + n));
    at += n;
    return true;
  };
  switch (v->type) {
    case 0: {
      if (at + 8 > b.size()) return false;
      uint8_t raw[8];
      for (int i = 0; i < 8; ++i) raw[7 - i] = b[at + size_t(i)];
      memcpy(&v->num, raw, 8);
      at += 8;
      return true;
    }
    case 1:
      if (at >= b.size()) return false;
      v->num = b[at++];
      return true;
    case 2:
      return key(&v->str);
    case 3:
      for (;;) {
        std::string k;
        if (!key(&k)) return false;
        if (k.empty() && at < b.size() && b[at] == 9) {
          ++at;
          return true;
        }
        Val child;
        if (!readVal(b, at, &child, depth + 1)) return false;
        v->props[k] = child;
      }
    case 5:
      return true;
    default:
      return false;
  }
}

struct Conn {
  PeerConn& c;
  uint32_t inChunk = 128;
  struct St {
    uint32_t len = 0, ts = 0, msid = 0;
    uint8_t type = 0;
    std::vector<uint8_t> body;
  };
  std::map<uint32_t, St> st;

  bool read(uint8_t* type, std::vector<uint8_t>* body) {
    for (;;) {
      uint8_t b0;
      if (!c.readExact(&b0, 1)) return false;
      int fmt = b0 >> 6;
      uint32_t csid = b0 & 0x3F;
      if (csid < 2) return false;  // the client uses small ids only
      St& s = st[csid];
      int hl = fmt == 0 ? 11 : fmt == 1 ? 7 : fmt == 2 ? 3 : 0;
      uint8_t h[11];
      if (hl && !c.readExact(h, size_t(hl))) return false;
      if (fmt <= 1) {
        s.len = uint32_t(h[3]) << 16 | uint32_t(h[4]) << 8 | h[5];
        s.type = h[6];
      }
      uint32_t k = std::min(inChunk, s.len - uint32_t(s.body.size()));
      size_t at = s.body.size();
      s.body.resize(at + k);
      if (k && !c.readExact(s.body.data() + at, k)) return false;
      if (s.body.size() < s.len) continue;
      *type = s.type;
      body->swap(s.body);
      s.body.clear();
      if (*type == 1 && body->size() >= 4)
        inChunk = uint32_t((*body)[0]) << 24 | uint32_t((*body)[1]) << 16 | uint32_t((*body)[2]) << 8 | (*body)[3];
      return true;
    }
  }

  // Every message goes out with a full header on its chunk stream and 4096-byte chunks.
  bool send(uint8_t csid, uint8_t type, uint32_t ts, uint32_t msid, const std::vector<uint8_t>& body,
            uint32_t chunk = 4096) {
    uint32_t t = ts >= 0xFFFFFF ? 0xFFFFFF : ts;
    uint32_t n = uint32_t(body.size());
    std::vector<uint8_t> out;
    out.reserve(16 + body.size() + 5 * (body.size() / chunk + 1));
    out.assign({csid, uint8_t(t >> 16), uint8_t(t >> 8), uint8_t(t), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n),
                type, uint8_t(msid), uint8_t(msid >> 8), uint8_t(msid >> 16), uint8_t(msid >> 24)});
    if (t == 0xFFFFFF) out.insert(out.end(), {uint8_t(ts >> 24), uint8_t(ts >> 16), uint8_t(ts >> 8), uint8_t(ts)});
    for (size_t at = 0; at < body.size(); at += chunk) {
      if (at) {
        out.push_back(uint8_t(0xC0 | csid));
        if (t == 0xFFFFFF) out.insert(out.end(), {uint8_t(ts >> 24), uint8_t(ts >> 16), uint8_t(ts >> 8), uint8_t(ts)});
      }
      size_t k = std::min<size_t>(chunk, body.size() - at);
      out.insert(out.end(), body.begin() + long(at), body.begin() + long(at + k));
    }
    return c.sendAll(out);
  }
};

std::vector<uint8_t> be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

}  // namespace

bool FakeRtmpServer::start(const std::string& addr, RtmpScript script) {
  script_ = std::move(script);
  return listener_.listen(addr, 0, [this](PeerConn& c) { serve(c); });
}

std::vector<RtmpSeen> FakeRtmpServer::seen() {
  std::lock_guard<std::mutex> g(mu_);
  return seen_;
}

void FakeRtmpServer::serve(PeerConn& pc) {
  std::vector<uint8_t> c0c1(1537);
  if (!pc.readExact(c0c1.data(), c0c1.size()) || c0c1[0] != 3) return;
  std::vector<uint8_t> s(1 + 1536 * 2, 0x5A);
  s[0] = 3;
  memset(s.data() + 1, 0, 8);
  memcpy(s.data() + 1 + 1536, c0c1.data() + 1, 1536);  // S2 echoes C1
  if (!pc.sendAll(s)) return;
  std::vector<uint8_t> c2(1536);
  if (!pc.readExact(c2.data(), c2.size())) return;
  if (memcmp(c2.data(), s.data() + 1, 1536) != 0) return;  // C2 must echo S1
  Conn c{pc, 128, {}};
  RtmpSeen seen;
  auto record = [&] {
    std::lock_guard<std::mutex> g(mu_);
    seen_.push_back(seen);
  };
  uint8_t type;
  std::vector<uint8_t> body;
  for (;;) {
    if (!c.read(&type, &body)) return record();
    if (type != 20) continue;
    size_t at = 0;
    Val name, txn, a3, a4;
    if (!readVal(body, at, &name) || !readVal(body, at, &txn)) return record();
    if (name.str == "connect") {
      if (!readVal(body, at, &a3)) return record();
      seen.app = a3.props["app"].str;
      seen.tcUrl = a3.props["tcUrl"].str;
      seen.phone = a3.props["phoneno"].str;
      seen.phoneVersion = a3.props["phone_version_no"].str;
      if (a3.props.count("zerviakidIphone") && a3.props["zerviakidIphone"].type == 0)
        seen.zerviakid = a3.props["zerviakidIphone"].num;
      if (!script_.redirectTo.empty()) {
        W w;
        w.str("_error");
        w.num(txn.num);
        w.null();
        w.obj();
        w.key("level");
        w.str("error");
        w.key("code");
        w.str("NetConnection.Connect.Rejected");
        w.key("description");
        w.str("redirect");
        w.key("ex");
        w.obj();
        w.key("code");
        w.num(302);
        w.key("redirect");
        w.str(script_.redirectTo);
        w.end();
        w.end();
        c.send(3, 20, 0, 0, w.b, 128);
        record();
        pc.waitClosed(5000);
        return;
      }
      seen.connected = true;
      c.send(2, 5, 0, 0, be32(2500000), 128);
      auto bw = be32(2500000);
      bw.push_back(2);
      c.send(2, 6, 0, 0, bw, 128);
      c.send(2, 1, 0, 0, be32(4096), 128);
      W w;
      w.str("_result");
      w.num(txn.num);
      w.obj();
      w.key("fmsVer");
      w.str("FMS/3,0,1,123");
      w.end();
      w.obj();
      w.key("code");
      w.str("NetConnection.Connect.Success");
      w.end();
      c.send(3, 20, 0, 0, w.b);
    } else if (name.str == "createStream") {
      W w;
      w.str("_result");
      w.num(txn.num);
      w.null();
      w.num(1);
      c.send(3, 20, 0, 0, w.b);
    } else if (name.str == "play") {
      readVal(body, at, &a3);
      readVal(body, at, &a4);
      seen.playName = a4.str;
      seen.played = true;
      record();
      W w;
      w.str("onStatus");
      w.num(0);
      w.null();
      w.obj();
      w.key("code");
      w.str("NetStream.Play.Start");
      w.end();
      c.send(5, 20, 0, 1, w.b);
      for (const FlvTag& t : script_.tags) {
        if (!c.send(6, t.type, t.timestamp, 1, t.data)) return;
        ++tagsSent;
      }
      for (const FlvTag& t : script_.extraAfter)
        if (!c.send(6, t.type, t.timestamp, 1, t.data)) return;
      if (script_.closeAfterTags) return;
      // A ping request behind the tags: its answer is the end marker a test waits for.
      if (!c.send(2, 4, 0, 0, {0, 6, 0, 0, 0, 42})) return;
      while (c.read(&type, &body)) {
        if (type == 4 && body.size() >= 6 && body[0] == 0 && body[1] == 7) {
          pongAfterTags = true;
          break;
        }
      }
      pc.waitClosed(20000);
      return;
    }
  }
}

}  // namespace tk::sb
