#include "app/adddevice/wifi/signals/broadcast_sender.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <json/writer.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#include "app/adddevice/wifi/signals/signal_out.h"
#include "platform/base/clock.h"
#include "platform/base/own_port.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/network_info.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/services/net_service.h"
#include "platform/uikit/window.h"

namespace {

constexpr size_t kMaxHead = 16 * 1024;   // an HTTP head longer than this ends the exchange
constexpr size_t kMaxBody = 64 * 1024;   // and so does a body announced longer
constexpr int64_t kConnectUs = 5000000;  // the time a device has to take our connection
constexpr int64_t kIdleUs = 30000000;    // a device connected to the listener that sends nothing this long goes

// A device names the run it answers by the identifier the length code carried, as hexadecimal text ("ID"); 0
// when it names none or its text is no such number.
uint32_t namedRun(const Json::Value& dict) {
  const std::string id = safe::text(dict, "ID").value_or("");
  if (id.empty() || id.size() > 8) return 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(id.c_str(), &end, 16);
  return end && *end == '\0' ? uint32_t(value) : 0;
}

void debugLine(const std::string& line) { std::fprintf(stderr, "length-code sender: %s\n", line.c_str()); }

// A dotted quad of four parts of one to three digits, each at most 255.
bool dottedIpv4(const std::string& text) {
  in_addr a{};
  if (text.empty() || text.size() > 15 || inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
  for (char c : text)
    if (c != '.' && (c < '0' || c > '9')) return false;
  return true;
}

// The platform's truth of a text: after blanks, a sign and zeros, "T", "t", "Y", "y" or a digit 1-9.
bool textIsTrue(const std::string& t) {
  size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  while (i < t.size() && t[i] == '0') ++i;
  if (i >= t.size()) return false;
  const char c = t[i];
  return c == 'T' || c == 't' || c == 'Y' || c == 'y' || (c >= '1' && c <= '9');
}

// "C8:93:46:00:02:02" -> "000202" (the last three bytes in upper case); empty when not six hex bytes.
std::string macTail(const std::string& mac) {
  if (mac.size() != 17) return "";
  std::string tail;
  for (size_t i = 0; i < 17; ++i) {
    const char c = mac[i];
    if (i % 3 == 2) {
      if (c != ':') return "";
      continue;
    }
    if (!std::isxdigit(static_cast<unsigned char>(c))) return "";
    if (i >= 9) tail.push_back(char(std::toupper(static_cast<unsigned char>(c))));
  }
  return tail;
}

std::optional<Json::Value> parseObject(const std::string& text) { return safe::parseObject(text); }

std::string compact(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

// One whole HTTP message at the front of `in`: its head (without the blank line) and body, taken out of `in`.
// `bad` when the head or the announced body is past the limits or its length is no number.
bool takeMessage(std::string& in, std::string& head, std::string& body, bool& bad) {
  const size_t end = in.find("\r\n\r\n");
  if (end == std::string::npos) {
    bad = in.size() > kMaxHead;
    return false;
  }
  if (end > kMaxHead) {
    bad = true;
    return false;
  }
  head = in.substr(0, end);
  size_t length = 0;
  std::string lower = head;
  for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (size_t at = lower.find("\r\ncontent-length:"); at != std::string::npos) {
    size_t i = at + 17;
    while (i < lower.size() && lower[i] == ' ') ++i;
    size_t digits = 0;
    for (; i < lower.size() && lower[i] >= '0' && lower[i] <= '9'; ++i, ++digits) {
      length = length * 10 + size_t(lower[i] - '0');
      if (length > kMaxBody) break;
    }
    if (digits == 0 || length > kMaxBody) {
      bad = true;
      return false;
    }
  }
  if (in.size() < end + 4 + length) return false;
  body = in.substr(end + 4, length);
  in.erase(0, end + 4 + length);
  return true;
}

// A socket of `type` bound to `host` (empty: every address) and `port` (0: any), listening when it is TCP; -1
// when it cannot be had. `bound` is the port it got.
int boundSocket(int type, const std::string& host, int port, int& bound) {
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = host.empty() ? htonl(INADDR_ANY) : inet_addr(host.c_str());
  socklen_t len = sizeof a;
  if (tv::bindOwnPort(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      (type == SOCK_STREAM && listen(fd, 16) != 0) || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(fd);
    return -1;
  }
  bound = ntohs(a.sin_port);
  return fd;
}

const tv::NetworkInterface* wifiInterface(const tv::NetworkSnapshot& net) {
  if (const auto* en0 = net.interfaceNamed("en0"); en0 && !en0->ipv4.empty()) return en0;
  for (const auto& i : net.interfaces)
    if (i.wireless && !i.ipv4.empty()) return &i;
  return nullptr;
}

}  // namespace

std::vector<uint8_t> lengthCodeInfoBlock(const std::vector<uint8_t>& extra, uint32_t id) {
  std::vector<uint8_t> info(extra);
  info.push_back('#');
  for (int i = 0; i < 4; ++i) info.push_back(uint8_t(id >> (8 * i)));
  return info;
}

std::vector<LengthCodeEntry> lengthCodeSendList(const std::vector<uint8_t>& ssid, const std::vector<uint8_t>& password,
                                                const std::vector<uint8_t>& info) {
  std::vector<LengthCodeEntry> list{{170, 0.005}, {171, 0.005}, {172, 0.005}};
  const int s = int(ssid.size()), p = int(password.size()), u = int(info.size());
  std::vector<int> values{s + p + u + 5, s, p};
  for (uint8_t b : ssid) values.push_back(b);
  for (uint8_t b : password) values.push_back(b);
  for (uint8_t b : info) values.push_back(b);
  uint16_t sum = 0;
  for (int v : values) sum = uint16_t(sum + v);
  values.push_back(sum >> 8);
  values.push_back(sum & 0xFF);
  int block = 0;
  for (size_t q = 0; q < values.size(); ++q) {
    const bool last = q % 4 == 3;
    list.push_back({256 * int(q % 4 + 1) + values[q], last ? 0.06 : 0.005});
    if (last) list.push_back({176 + ++block, 0.005});
  }
  return list;
}

Json::Value lengthCodeConfiguration(const LengthCodeSettings& s, uint32_t identifier) {
  Json::Value c(Json::objectValue);
  c["SSID"] = s.ssid;
  c["DHCP"] = s.dhcp;
  if (!s.password.empty()) c["PASSWORD"] = s.password;
  for (const auto& [key, value] : {std::pair<const char*, const std::string*>{"IP", &s.ip},
                                   {"NETMASK", &s.netmask},
                                   {"GATEWAY", &s.gateway},
                                   {"DNS1", &s.dns1}}) {
    if (value->empty()) continue;
    if (!dottedIpv4(*value)) {
      debugLine(std::string("ignored a ") + key + " that is not dotted IPv4");
      continue;
    }
    c[key] = *value;
  }
  c["IDENTIFIER"] = Json::UInt(identifier);
  return c;
}

// ---- The sockets: listener, status socket and the exchanges, served by one thread ----------------------------

struct BroadcastLengthSender::Io : std::enable_shared_from_this<Io> {
  struct Client {
    std::string host;
    uint16_t port = 0;
    int fd = -1;
    bool connecting = false;  // our connection, not yet taken
    bool inbound = false;     // a device that connected to the listener
    bool closing = false;     // to be closed by the I/O thread
    int64_t deadlineUs = 0;
    int64_t lastUs = 0;  // the last byte either way (an inbound client is closed after kIdleUs without one)
    std::string out, in;
  };
  using Report = std::function<void(BroadcastLengthSenderDelegate&)>;

  LengthCodePorts ports;
  std::mutex mu;
  int wake[2] = {-1, -1};
  int listener = -1, udp = -1;       // guarded by mu; closed by the I/O thread only
  int listenPort = 0, udpPort = 0;   // guarded by mu
  std::vector<int> toClose;          // guarded by mu
  std::map<int, Client> clients;     // guarded by mu, by tag
  std::vector<std::string> udpSeen;  // guarded by mu: senders taken this transmit
  // The device being configured is the one that names this run's identifier: only such a host is answered, may
  // stop the sending, and is given the network's settings.
  uint32_t identifier = 0;                                // guarded by mu
  std::vector<std::string> proven;                        // guarded by mu: hosts that named it this transmit
  std::vector<uint8_t> extra;                             // guarded by mu
  Json::Value configuration;                              // guarded by mu
  std::weak_ptr<BroadcastLengthSenderDelegate> delegate;  // guarded by mu
  std::weak_ptr<BroadcastLengthSender> owner;             // guarded by mu
  bool stop = false;                                      // guarded by mu
  std::thread thread;

  ~Io() {
    for (int fd : {listener, udp, wake[0], wake[1]})
      if (fd >= 0) close(fd);
    for (int fd : toClose) close(fd);
    for (auto& [tag, c] : clients)
      if (c.fd >= 0) close(c.fd);
  }

  void poke() {
    const char b = 1;
    if (wake[1] >= 0) (void)!write(wake[1], &b, 1);
  }

  void start() {
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
    thread = std::thread([self = shared_from_this()] { self->loop(); });
  }

  void finish() {
    {
      std::lock_guard lock(mu);
      stop = true;
      delegate.reset();
    }
    poke();
    if (thread.joinable()) thread.join();
  }

  // Main thread: (re)opens what is closed.
  void openSockets() {
    std::lock_guard lock(mu);
    if (listener < 0) {
      listener = boundSocket(SOCK_STREAM, ports.bindHost, ports.listenPort, listenPort);
      if (listener < 0) debugLine("the TCP listener did not open");
    }
    if (udp < 0) {
      udp = boundSocket(SOCK_DGRAM, ports.bindHost, ports.statusPort, udpPort);
      if (udp < 0) debugLine("the UDP status socket did not open");
    }
    poke();
  }

  void closeListener() {
    std::lock_guard lock(mu);
    if (listener >= 0) toClose.push_back(listener);
    listener = -1;
    listenPort = 0;
    poke();
  }

  int freeTag() const {  // under mu; -1 when every slot is taken
    for (int t = 0; t < int(kMaxClients); ++t)
      if (!clients.count(t)) return t;
    return -1;
  }

  void dropHost(const std::string& host) {  // under mu
    for (auto& [tag, c] : clients)
      if (c.host == host && !c.inbound) c.closing = true;
  }

  std::string request(bool unconfigured) const {  // under mu
    if (!unconfigured) return "GET /config-read HTTP/1.1\r\nHost: device\r\n\r\n";
    const std::string body = compact(configuration);
    return "POST /config-write-uap HTTP/1.1\r\nHost: device\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  }

  bool isProven(const std::string& host) const {  // under mu
    return std::find(proven.begin(), proven.end(), host) != proven.end();
  }
  void prove(const std::string& host) {  // under mu
    if (!isProven(host) && proven.size() < kMaxClients) proven.push_back(host);
  }

  // A device seen by the browse or by its status question: a slot, the found report when it is configured, and
  // the exchange when it takes one. Under mu; the reports go out after the lock is left.
  void takeDevice(const std::string& host, int port, const std::string& name, const Json::Value& meta,
                  bool unconfigured, bool exchange, std::vector<Report>& reports) {
    // The settings go only to the device that named this run: anyone on the network can say it is unconfigured.
    if (unconfigured && exchange && !isProven(host)) {
      debugLine("a device that did not name this run is not given the settings");
      exchange = false;
    }
    dropHost(host);
    const int tag = freeTag();
    if (tag < 0) return debugLine("every client slot is taken");
    if (!unconfigured)
      reports.push_back([tag, name, meta](BroadcastLengthSenderDelegate& d) { d.onFound(tag, name, meta); });
    if (!exchange) return;
    Client c;
    c.host = host;
    c.port = uint16_t(port);
    c.out = request(unconfigured);
    clients[tag] = std::move(c);  // the I/O thread connects it
  }

  void deliver(std::vector<Report>& reports) {
    if (reports.empty()) return;
    std::weak_ptr<BroadcastLengthSenderDelegate> d;
    {
      std::lock_guard lock(mu);
      d = delegate;
    }
    for (auto& r : reports)
      dispatch_async(dispatch_get_main_queue(), [d, r] {
        if (auto s = d.lock()) r(*s);
      });
    reports.clear();
  }

  void connectClient(Client& c) {  // I/O thread, under mu
    c.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(c.port);
    if (c.fd < 0 || inet_pton(AF_INET, c.host.c_str(), &a.sin_addr) != 1) return void(c.closing = true);
    c.connecting = true;
    c.lastUs = tv::defaultClock().steadyUs();
    c.deadlineUs = c.lastUs + kConnectUs;
    if (connect(c.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) c.closing = true;
  }

  void handleMessage(int tag, Client& c, const std::string& head, const std::string& body, std::vector<Report>& out) {
    const auto dict = parseObject(body);
    if (c.inbound) {
      const std::string line = head.substr(0, head.find("\r\n"));
      const bool ours = line.find("/auth-setup") != std::string::npos || line.find("/config-read") != std::string::npos;
      c.out += ours ? "HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\n\r\n"
                    : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
      if (ours && dict) out.push_back([tag, d = *dict](BroadcastLengthSenderDelegate& s) { s.onFoundByFTC(tag, d); });
      return;
    }
    if (dict && safe::text(*dict, "T") == "Current Configuration")
      out.push_back([tag, d = *dict](BroadcastLengthSenderDelegate& s) { s.onFoundByFTC(tag, d); });
  }

  void readClient(int tag, Client& c, std::vector<Report>& out) {
    char buf[4096];
    const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
    if (n <= 0) {
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) c.closing = true;
      return;
    }
    c.in.append(buf, size_t(n));
    c.lastUs = tv::defaultClock().steadyUs();
    std::string head, body;
    bool bad = false;
    while (takeMessage(c.in, head, body, bad)) handleMessage(tag, c, head, body, out);
    if (bad) c.closing = true;
  }

  void writeClient(Client& c) {
    if (c.connecting) {
      int err = 0;
      socklen_t len = sizeof err;
      if (getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return void(c.closing = true);
      c.connecting = false;
    }
    if (c.out.empty()) return;
    const ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
    if (n > 0) {
      c.out.erase(0, size_t(n));
      c.lastUs = tv::defaultClock().steadyUs();
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      c.closing = true;
    }
  }

  void acceptClient() {  // under mu
    sockaddr_in a{};
    socklen_t len = sizeof a;
    const int fd = accept4(listener, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    const int tag = freeTag();
    if (tag < 0) {
      close(fd);
      return debugLine("every client slot is taken");
    }
    char host[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &a.sin_addr, host, sizeof host);
    Client c;
    c.host = host;
    c.port = ntohs(a.sin_port);
    c.fd = fd;
    c.inbound = true;
    c.lastUs = tv::defaultClock().steadyUs();
    clients[tag] = std::move(c);
  }

  void readStatus(std::vector<Report>& out) {  // under mu
    uint8_t buf[2048];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = recvfrom(udp, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0 || ntohs(from.sin_port) != ports.devicePort) return;
    char host[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &from.sin_addr, host, sizeof host);
    if (n == 1 && buf[0] == 0xEE) {
      if (!isProven(host)) return debugLine("a stop notice from a device that did not name this run is ignored");
      // The device heard the settings: sending stops.
      std::weak_ptr<BroadcastLengthSender> o = owner;
      dispatch_async(dispatch_get_main_queue(), [o] {
        if (auto s = o.lock()) s->stopTransmitting();
      });
      return;
    }
    const auto d = parseObject(std::string(reinterpret_cast<char*>(buf), size_t(n)));
    if (!d || identifier == 0 || namedRun(*d) != identifier)
      return debugLine("a status from a device that did not name this run is not answered");
    prove(host);
    const std::string answer = "\"STATUS\":\"OK\",\"ExtraData\":\"" + std::string(extra.begin(), extra.end()) + "\"";
    sendto(udp, answer.data(), answer.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&from), len);
    const auto md = safe::text(*d, "MD");
    const std::string tail = macTail(safe::text(*d, "MAC").value_or(""));
    if (!md || tail.empty() || !safe::objectForKey(*d, "MD").isString()) return;
    for (const auto& h : udpSeen)
      if (h == host) return;
    if (udpSeen.size() < kMaxClients) udpSeen.push_back(host);
    Json::Value meta(Json::objectValue);
    for (const auto& k : safe::keys(*d))
      if (safe::objectForKey(*d, k).isString()) meta[k] = safe::objectForKey(*d, k);
    meta["IP"] = host;
    const bool unconfigured = textIsTrue(safe::text(*d, "wlan unconfigured").value_or(""));
    const int port = safe::integer<int>(*d, "PORT", 1, 65535).value_or(8000);
    const bool exchange = safe::objectForKey(*d, "FTC").isString() && safe::text(*d, "FTC") == "T";
    takeDevice(host, port, *md + "(" + tail + ")", meta, unconfigured, exchange, out);
  }

  void loop() {
    std::vector<Report> reports;
    for (;;) {
      std::vector<pollfd> fds;
      std::vector<int> tags;  // per entry: a client's tag, -1 wake, -2 listener, -3 status socket
      int64_t waitMs = 200;
      {
        std::lock_guard lock(mu);
        if (stop) return;
        for (int fd : toClose) close(fd);
        toClose.clear();
        const int64_t now = tv::defaultClock().steadyUs();
        for (auto it = clients.begin(); it != clients.end();) {
          Client& c = it->second;
          if (!c.closing && c.fd < 0) connectClient(c);
          if (!c.closing && c.connecting && now >= c.deadlineUs) c.closing = true;
          if (!c.closing && c.inbound && now - c.lastUs >= kIdleUs) c.closing = true;
          if (c.closing) {
            if (c.fd >= 0) close(c.fd);
            it = clients.erase(it);
            continue;
          }
          if (c.connecting) waitMs = std::min<int64_t>(waitMs, std::max<int64_t>(1, (c.deadlineUs - now) / 1000));
          if (c.inbound) waitMs = std::min<int64_t>(waitMs, std::max<int64_t>(1, (c.lastUs + kIdleUs - now) / 1000));
          fds.push_back({c.fd, short(POLLIN | (c.connecting || !c.out.empty() ? POLLOUT : 0)), 0});
          tags.push_back(it->first);
          ++it;
        }
        if (wake[0] >= 0) fds.push_back({wake[0], POLLIN, 0}), tags.push_back(-1);
        if (listener >= 0) fds.push_back({listener, POLLIN, 0}), tags.push_back(-2);
        if (udp >= 0) fds.push_back({udp, POLLIN, 0}), tags.push_back(-3);
      }
      poll(fds.data(), fds.size(), int(waitMs));
      {
        std::lock_guard lock(mu);
        if (stop) return;
        for (size_t i = 0; i < fds.size(); ++i) {
          const short ev = fds[i].revents;
          if (!ev) continue;
          if (tags[i] == -1) {
            char b[64];
            while (read(wake[0], b, sizeof b) > 0) {
            }
          } else if (tags[i] == -2) {
            if (fds[i].fd == listener) acceptClient();
          } else if (tags[i] == -3) {
            if (fds[i].fd == udp) readStatus(reports);
          } else if (auto it = clients.find(tags[i]); it != clients.end() && it->second.fd == fds[i].fd) {
            Client& c = it->second;
            if (ev & POLLOUT) writeClient(c);
            if (!c.closing && !c.connecting && (ev & (POLLIN | POLLHUP | POLLERR))) readClient(tags[i], c, reports);
          }
        }
      }
      deliver(reports);
    }
  }
};

// ---- The configuration browse (main thread) ------------------------------------------------------------------

struct BroadcastLengthSender::Browse : NSNetServiceBrowserDelegate,
                                       NSNetServiceDelegate,
                                       std::enable_shared_from_this<Browse> {
  std::weak_ptr<Io> io;
  uint32_t identifier = 0;
  std::shared_ptr<NSNetServiceBrowser> browser;
  std::vector<std::shared_ptr<NSNetService>> services;

  void start() {
    browser = std::make_shared<NSNetServiceBrowser>();
    browser->delegate = weak_from_this();
    browser->searchForServicesOfTypeInDomain("_easylink_config._tcp", "local.");
  }
  void stop() {
    if (browser) browser->stop();
    browser.reset();
    for (auto& s : services) s->stop();
    services.clear();
  }

  void netServiceBrowserDidFindServiceMoreComing(NSNetServiceBrowser&, const std::shared_ptr<NSNetService>& service,
                                                 bool) override {
    if (!service || services.size() >= kMaxClients) return;
    service->delegate = weak_from_this();
    services.push_back(service);
    service->resolveWithTimeout(0);
  }
  void netServiceDidResolveAddress(NSNetService& service) override { take(service); }
  void netServiceDidUpdateTXTRecordData(NSNetService& service, const std::vector<uint8_t>&) override {
    if (!service.addresses().empty()) take(service);
  }

  void take(NSNetService& service) {
    // Taken once: its resolve and a text-record update may both report it.
    if (std::none_of(services.begin(), services.end(), [&](const auto& s) { return s.get() == &service; })) return;
    const auto addresses = service.addresses();
    auto sink = io.lock();
    if (addresses.empty() || !sink) return;
    Json::Value meta(Json::objectValue);
    for (const auto& [k, v] : NSNetService::dictionaryFromTXTRecordData(service.TXTRecordData()))
      meta[k] = std::string(v.begin(), v.end());
    const std::string id = safe::text(meta, "ID").value_or("");
    char* end = nullptr;
    const unsigned long long value = id.empty() ? 0 : std::strtoull(id.c_str(), &end, 16);
    const bool readable = id.empty() || (end && *end == '\0' && id.size() <= 8);
    const bool another = !readable || (value != 0 && value != identifier);
    const bool ours = readable && value != 0 && value == identifier;
    const bool exchange = !safe::hasKey(meta, "FTC") || safe::text(meta, "FTC") == "T";
    const bool unconfigured = textIsTrue(safe::text(meta, "wlan unconfigured").value_or(""));
    const long port = service.port();
    if (another) {
      debugLine("skipped the device of another run");
    } else {
      std::vector<Io::Report> reports;
      {
        std::lock_guard lock(sink->mu);
        if (ours) sink->prove(addresses.front());
        sink->takeDevice(addresses.front(), int(port), service.name(), meta, unconfigured,
                         exchange && port > 0 && port <= 65535, reports);
        sink->poke();
      }
      sink->deliver(reports);
    }
    // The service is not followed any further.
    std::shared_ptr<NSNetService> done;
    for (auto it = services.begin(); it != services.end(); ++it)
      if (it->get() == &service) {
        done = *it;
        services.erase(it);
        break;
      }
    if (done) dispatch_async(dispatch_get_main_queue(), [done] { done->stop(); });
  }
};

// ---- The sender ------------------------------------------------------------------------------------------------

BroadcastLengthSender::BroadcastLengthSender(std::string broadcastAddress, uint16_t port, LengthCodePorts ports)
    : broadcast_(std::move(broadcastAddress)), port_(port), ports_(std::move(ports)) {}

BroadcastLengthSender::~BroadcastLengthSender() { release(); }

std::string BroadcastLengthSender::wifiAddress() {
  const auto net = tv::NetworkInfo::snapshot();
  const auto* i = wifiInterface(net);
  return i ? i->ipv4.back().address : "";
}

std::string BroadcastLengthSender::wifiNetmask() {
  const auto net = tv::NetworkInfo::snapshot();
  const auto* i = wifiInterface(net);
  return i ? i->ipv4.back().netmask : "";
}

std::string BroadcastLengthSender::wifiBroadcast() {
  const auto net = tv::NetworkInfo::snapshot();
  const auto* i = wifiInterface(net);
  return i ? i->ipv4.back().broadcast : "";
}

std::string BroadcastLengthSender::defaultGateway() { return tv::NetworkInfo::defaultGateway(); }

void BroadcastLengthSender::open(std::weak_ptr<BroadcastLengthSenderDelegate> delegate) {
  if (io_) return;
  io_ = std::make_shared<Io>();
  io_->ports = ports_;
  {
    std::lock_guard lock(mu_);
    std::lock_guard ioLock(io_->mu);
    io_->delegate = std::move(delegate);
    io_->owner = weak_from_this();
    io_->identifier = identifier_;
    io_->extra = extra_;
    io_->configuration = configuration_;
  }
  io_->openSockets();
  io_->start();
  std::weak_ptr<BroadcastLengthSender> weak = weak_from_this();
  auto& nc = NSNotificationCenter::defaultCenter();
  observers_.push_back(nc.addObserverForName(UIApplicationDidEnterBackgroundNotification, NotificationObject(),
                                             [weak](const NSNotification&) {
                                               if (auto s = weak.lock()) s->applicationDidEnterBackground();
                                             }));
  observers_.push_back(nc.addObserverForName(UIApplicationWillEnterForegroundNotification, NotificationObject(),
                                             [weak](const NSNotification&) {
                                               if (auto s = weak.lock()) s->applicationWillEnterForeground();
                                             }));
}

void BroadcastLengthSender::release() {
  for (auto& o : observers_) NSNotificationCenter::defaultCenter().removeObserver(o.get());
  observers_.clear();
  stopBrowse();
  stopTransmitting();
  if (io_) io_->finish();
  io_.reset();
}

void BroadcastLengthSender::prepare(const LengthCodeSettings& settings, const std::vector<uint8_t>& extra) {
  uint32_t id = 0;
  if (getrandom(&id, sizeof id, GRND_NONBLOCK) != ssize_t(sizeof id)) id = 0;  // a failed draw counts as 0
  const std::vector<uint8_t> s(settings.ssid.begin(), settings.ssid.end());
  const std::vector<uint8_t> p(settings.password.begin(), settings.password.end());
  auto list = lengthCodeSendList(s, p, lengthCodeInfoBlock(extra, id));
  const Json::Value configuration = lengthCodeConfiguration(settings, id);
  {
    std::lock_guard lock(mu_);
    identifier_ = id;
    list_ = std::move(list);
    extra_ = extra;
    configuration_ = configuration;
    position_ = 0;
  }
  if (io_) {
    std::lock_guard lock(io_->mu);
    io_->extra = extra;
    io_->configuration = configuration;
    io_->identifier = id;
    io_->proven.clear();
  }
}

void BroadcastLengthSender::prepare(const std::string& ssid, const std::string& password,
                                    const std::vector<uint8_t>& extra) {
  LengthCodeSettings s;
  s.ssid = ssid;
  s.password = password;
  prepare(s, extra);
}

uint32_t BroadcastLengthSender::identifier() const {
  std::lock_guard lock(mu_);
  return identifier_;
}

std::vector<LengthCodeEntry> BroadcastLengthSender::sendList() const {
  std::lock_guard lock(mu_);
  return list_;
}

int BroadcastLengthSender::listenPort() const {
  if (!io_) return 0;
  std::lock_guard lock(io_->mu);
  return io_->listenPort;
}

int BroadcastLengthSender::statusPort() const {
  if (!io_) return 0;
  std::lock_guard lock(io_->mu);
  return io_->udpPort;
}

bool BroadcastLengthSender::transmitting() const {
  std::lock_guard lock(mu_);
  return sending_;
}

void BroadcastLengthSender::transmit() {
  {
    std::lock_guard lock(mu_);
    if (list_.empty()) return;
    sending_ = true;
  }
  if (io_) {
    std::lock_guard lock(io_->mu);
    io_->udpSeen.clear();
    io_->proven.clear();
  }
  startSending();
  startBrowse();
}

void BroadcastLengthSender::startSending() {
  {
    std::lock_guard lock(mu_);
    if (!sending_ || running_ || background_ || list_.empty()) return;
  }
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mu_);
  running_ = true;
  thread_ = std::thread([this] { run(); });
}

void BroadcastLengthSender::endSending() {
  {
    std::lock_guard lock(mu_);
    running_ = false;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void BroadcastLengthSender::stopTransmitting() {
  {
    std::lock_guard lock(mu_);
    sending_ = false;
  }
  endSending();
}

void BroadcastLengthSender::startBrowse() {
  stopBrowse();
  if (!io_) return;
  browse_ = std::make_shared<Browse>();
  browse_->io = io_;
  browse_->identifier = identifier();
  browse_->start();
}

void BroadcastLengthSender::stopBrowse() {
  if (browse_) browse_->stop();
  browse_.reset();
}

void BroadcastLengthSender::applicationDidEnterBackground() {
  {
    std::lock_guard lock(mu_);
    background_ = true;
  }
  endSending();  // the position is kept for the return
  if (io_) io_->closeListener();
}

void BroadcastLengthSender::applicationWillEnterForeground() {
  bool was;
  {
    std::lock_guard lock(mu_);
    if (!background_) return;
    background_ = false;
    was = sending_;
  }
  if (io_) io_->openSockets();
  startSending();
  if (was) startBrowse();
}

void BroadcastLengthSender::run() {
  const auto out = wifisig::datagramOut();
  const std::vector<LengthCodeEntry> list = sendList();
  std::unique_lock lock(mu_);
  while (running_ && !list.empty()) {
    const size_t i = position_ % list.size();
    lock.unlock();
    wifisig::Datagram d;
    d.host = broadcast_;
    d.port = port_;
    d.payload.assign(size_t(list[i].length), 0);
    out->send(d);
    lock.lock();
    position_ = (i + 1) % list.size();
    auto& clock = tv::defaultClock();
    const int64_t next = clock.steadyUs() + int64_t(list[i].delay * 1e6);
    while (running_ && clock.steadyUs() < next) clock.waitUntil(cv_, lock, next);
  }
}
