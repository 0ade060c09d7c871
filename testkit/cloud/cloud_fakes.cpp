/*
 * Two loopback servers that stand in for cloud storage in tests. `ObjectStore` accepts connections
 * on one thread and serves each on its own, checking the request's signature and token before it
 * returns an object, and can be told to misbehave through `Behaviour`. `CloudEndpoint` answers a
 * signed form post with the credentials it was built with, which a client can then use to sign its
 * requests to the store. In the store one mutex guards the objects, the behaviour, the request log
 * and the connection lists.
 */
#include "testkit/cloud/cloud_fakes.h"

#include <arpa/inet.h>
#include <json/json.h>
#include <mbedtls/base64.h>
#include <mbedtls/md.h>
#include <mbedtls/md5.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>

#include "testkit/cloud/loopback.h"

namespace tk::cloud {

namespace {

// `send` may take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection closed by
// the client into an error return instead of a SIGPIPE that would end the test process. A failed
// send is dropped silently.
void sendAll(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "a%2Fb" becomes "a/b". A percent sign without two hex digits after it is copied as it stands,
// and a plus sign is not turned into a space.
std::string percentDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() + 0 && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

std::string errorReply(int status, const char* reason, const char* code) {
  std::string body = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error>\n  <Code>") + code +
                     "</Code>\n  <Message>fake store</Message>\n</Error>\n";
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nContent-Type: application/xml\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

// HMAC-SHA1 of the text in base64: the 20-byte digest always gives 28 characters, so the 64-byte
// buffer is ample.
std::string storeSignature(const std::string& key, const std::string& text) {
  unsigned char mac[20];
  mbedtls_md_hmac(mbedtls_md_info_from_type(MBEDTLS_MD_SHA1), reinterpret_cast<const unsigned char*>(key.data()),
                  key.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac);
  unsigned char out[64];
  size_t olen = 0;
  mbedtls_base64_encode(out, sizeof(out), &olen, mac, sizeof(mac));
  return std::string(reinterpret_cast<char*>(out), olen);
}

ObjectStore::ObjectStore(std::string accessId, std::string secret, std::string bucket)
    : id_(std::move(accessId)), secret_(std::move(secret)), bucket_(std::move(bucket)) {
  listenFd_ = listenLoopback(port_);
  thread_ = std::thread([this] { loop(); });
}

// The order matters. Joining the accept thread first means no connection can be added any more;
// the shutdown then wakes threads waiting in `serve`. Descriptors are closed only after those
// threads have ended, so none can touch a number that has been reused.
ObjectStore::~ObjectStore() {
  stop_ = true;
  thread_.join();
  {
    std::lock_guard<std::mutex> l(mu_);
    for (int fd : connFds_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& t : conns_) t.join();
  for (int fd : connFds_) ::close(fd);
  ::close(listenFd_);
}

void ObjectStore::put(const std::string& key, const std::string& data) {
  std::lock_guard<std::mutex> l(mu_);
  objects_[key] = data;
}

void ObjectStore::setBehaviour(const Behaviour& b) {
  std::lock_guard<std::mutex> l(mu_);
  behaviour_ = b;
}

std::vector<ObjectStore::Request> ObjectStore::requests() {
  std::lock_guard<std::mutex> l(mu_);
  return requests_;
}

void ObjectStore::loop() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++accepted_;
    // The new thread may start at once, but it waits at this mutex when it first needs the shared
    // state.
    std::lock_guard<std::mutex> l(mu_);
    connFds_.push_back(fd);
    conns_.emplace_back([this, fd] { serve(fd); });
  }
}

// Handles the requests of one connection in turn. Bytes read past a request's blank line stay in
// `in` as the start of the next one, and no request body is read. It returns after 5 s without
// data and leaves the descriptor to the destructor.
void ObjectStore::serve(int fd) {
  std::string in;
  for (;;) {
    size_t end;
    while ((end = in.find("\r\n\r\n")) == std::string::npos) {
      char buf[2048];
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) return;
      ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
      if (n <= 0 || in.size() > 65536) return;
      in.append(buf, static_cast<size_t>(n));
    }
    std::string head = in.substr(0, end);
    in.erase(0, end + 4);
    Request r;
    std::map<std::string, std::string> headers;
    size_t lineEnd = head.find("\r\n");
    std::string first = head.substr(0, lineEnd);
    // The target lies between the first and the last space: "GET /a/b HTTP/1.1" has them at 3 and
    // 8, which gives "/a/b".
    size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    if (sp1 == std::string::npos || sp2 <= sp1) return;
    r.method = first.substr(0, sp1);
    r.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
      size_t e = head.find("\r\n", pos);
      if (e == std::string::npos) e = head.size();
      std::string line = head.substr(pos, e - pos);
      size_t c = line.find(':');
      if (c != std::string::npos) {
        size_t v = c + 1;
        while (v < line.size() && line[v] == ' ') ++v;
        // Names are stored in lower case so that lookups don't depend on the client's spelling; a
        // repeated header keeps its last value.
        headers[lower(line.substr(0, c))] = line.substr(v);
      }
      pos = e + 2;
    }
    r.host = headers["host"];
    r.date = headers["date"];
    r.authorization = headers["authorization"];
    const bool hasToken = headers.count("x-oss-security-token") > 0;
    r.token = hasToken ? headers["x-oss-security-token"] : "";
    r.range = headers["range"];
    // The bucket is the first label of the host name: "bk.127.0.0.1" gives "bk".
    std::string bucket = r.host.substr(0, r.host.find('.'));
    std::string key = percentDecode(r.target.substr(1));
    // The client must sign exactly this text. Absent headers count as empty strings, the token
    // line is there only when the header was sent, and the key is signed in its decoded form, as
    // in "/bk/dev/clip.m3u8".
    std::string toSign = r.method + "\n\n" + headers["content-type"] + "\n" + r.date + "\n" +
                         (hasToken ? "x-oss-security-token:" + r.token + "\n" : "") + "/" + bucket + "/" + key;

    std::string reply;
    Behaviour b;
    {
      std::lock_guard<std::mutex> l(mu_);
      // A copy, so this request keeps one behaviour throughout and can change it locally without
      // affecting others.
      b = behaviour_;
      r.signatureOk = r.authorization == "OSS " + id_ + ":" + storeSignature(secret_, toSign) && r.token == token_;
      // Logged before the reply is chosen, so refused requests show up in `requests()` too.
      requests_.push_back(r);
      if (!b.rawReply.empty()) {
        reply = b.rawReply;
      } else if (!r.signatureOk) {
        reply = errorReply(403, "Forbidden", "SignatureDoesNotMatch");
      } else if (bucket != bucket_) {
        reply = errorReply(404, "Not Found", "NoSuchBucket");
      } else if (!objects_.count(key)) {
        reply = errorReply(404, "Not Found", "NoSuchKey");
      } else {
        std::string data = objects_[key];
        int status = 200;
        unsigned long a = 0, z = 0;
        // Both ends are inclusive and the end is clamped: "bytes=90-200" on 100 bytes returns the
        // last 10. Any range that doesn't parse as two numbers, such as "bytes=90-", or that
        // starts past the end gets the whole object with status 200.
        if (!r.range.empty() && std::sscanf(r.range.c_str(), "bytes=%lu-%lu", &a, &z) == 2 && a <= z &&
            a < data.size()) {
          data = data.substr(a, std::min<size_t>(z - a + 1, data.size() - a));
          status = 206;
        }
        // The length is fixed before the body is cut or padded below, so a cut body falls short of
        // it and the extra bytes run beyond it.
        std::string header = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Partial Content") +
                             "\r\nContent-Length: " + std::to_string(data.size()) +
                             "\r\nETag: \"fake\"\r\nConnection: " + (b.keepAlive ? "keep-alive" : "close") + "\r\n\r\n";
        // An empty `cutKey` applies the cut to every object.
        bool cut = b.cutBodyAfter > 0 && (b.cutKey.empty() || b.cutKey == key);
        if (cut) data.resize(std::min(data.size(), b.cutBodyAfter));
        if (b.splitHeader) {
          // Seven characters are "HTTP/1.", so the break falls inside the status line.
          reply = header.substr(0, 7);
          header.erase(0, 7);
        }
        std::string rest = header + data + std::string(b.extraAfterBody, 'J');
        if (b.splitHeader) {
          // Sent outside the lock below.
          reply += '\0';
          reply += rest;
        } else {
          reply = rest;
        }
        // The connection has to end after a cut body, or the client would go on waiting for the
        // missing bytes.
        if (cut) b.keepAlive = false;
      }
    }
    if (b.splitHeader && reply.find('\0') != std::string::npos) {
      // The first zero byte is the marker, as the seven characters before it contain none; zero
      // bytes in the object come later and are sent unchanged.
      size_t z = reply.find('\0');
      sendAll(fd, reply.substr(0, z));
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      sendAll(fd, reply.substr(z + 1));
    } else {
      sendAll(fd, reply);
    }
    if (!b.keepAlive || !b.rawReply.empty() || b.extraAfterBody > 0) {
      ::shutdown(fd, SHUT_WR);
      return;
    }
  }
}

// Registers the one route, whose handler checks the form's signature. A raw reply, when set, is
// returned before the form is even looked at.
CloudEndpoint::CloudEndpoint(std::string salt, Credentials credentials)
    : salt_(std::move(salt)), creds_(std::move(credentials)) {
  server_.route("POST", "/csPlay", [this](const HttpServer::Request& req) {
    HttpServer::Response resp;
    {
      std::lock_guard<std::mutex> l(mu_);
      if (!raw_.empty()) {
        resp.body = raw_;
        return resp;
      }
    }
    std::map<std::string, std::string> form;
    size_t pos = 0;
    // `pos` ends one past the body's size after the last pair: "a=1&b=2" is read at 0 and 4, then
    // 8 ends the loop. An empty body gives one empty pair, which is skipped.
    while (pos <= req.body.size()) {
      size_t amp = req.body.find('&', pos);
      if (amp == std::string::npos) amp = req.body.size();
      std::string pair = req.body.substr(pos, amp - pos);
      size_t eq = pair.find('=');
      if (eq != std::string::npos) form[pair.substr(0, eq)] = percentDecode(pair.substr(eq + 1));
      pos = amp + 1;
    }
    // The expected sign is the MD5 of salt, device and type joined in this order without
    // separators, in lower-case hex. Missing fields count as empty.
    std::string text = salt_ + form["deviceGuid"] + form["type"];
    unsigned char d[16];
    mbedtls_md5_ret(reinterpret_cast<const unsigned char*>(text.data()), text.size(), d);
    char hex[33];
    // Each call writes two digits and a terminator that the next call overwrites; the last one
    // fills the 33rd byte.
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
    Json::Value root;
    // A wrong sign is reported in the JSON body, with no credentials added.
    if (form["sign"] != hex) {
      root["result"] = "false";
    } else {
      root["result"] = "true";
      root["data"]["endpoint"] = creds_.endpoint;
      root["data"]["keyId"] = creds_.keyId;
      root["data"]["keySecret"] = creds_.keySecret;
      root["data"]["bucketName"] = creds_.bucketName;
      root["data"]["token"] = creds_.token;
    }
    resp.headers.push_back({"Content-Type", "application/json"});
    resp.body = Json::writeString(Json::StreamWriterBuilder(), root);
    return resp;
  });
}

}  // namespace tk::cloud
