#include "testkit/channel/fake_punch_gateway.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace tk {

namespace {

constexpr const char* kService = "urn:schemas-upnp-org:service:WANIPConnection:1";

std::string Description() {
  return std::string(
             "<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
             "<specVersion><major>1</major><minor>0</minor></specVersion><device>"
             "<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>"
             "<friendlyName>fake router</friendlyName><UDN>uuid:fake-igd</UDN><deviceList><device>"
             "<deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType><UDN>uuid:fake-wan</UDN>"
             "<serviceList><service>"
             "<serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>"
             "<serviceId>urn:upnp-org:serviceId:WANCommonIFC1</serviceId><controlURL>/ctl/CmnIfCfg</controlURL>"
             "<eventSubURL>/evt/CmnIfCfg</eventSubURL><SCPDURL>/WANCfg.xml</SCPDURL></service></serviceList>"
             "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>"
             "<UDN>uuid:fake-wanconn</UDN><serviceList><service><serviceType>") +
         kService +
         "</serviceType><serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId>"
         "<controlURL>/ctl/IPConn</controlURL><eventSubURL>/evt/IPConn</eventSubURL>"
         "<SCPDURL>/WANIPCn.xml</SCPDURL></service></serviceList></device></deviceList>"
         "</device></deviceList></device></root>\r\n";
}

std::string Envelope(const std::string& action, const std::string& inner) {
  return "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:" +
         action + "Response xmlns:u=\"" + kService + "\">" + inner + "</u:" + action +
         "Response></s:Body></s:Envelope>\r\n";
}

std::string Fault() {
  return "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
         "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
         "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>714</errorCode>"
         "<errorDescription>NoSuchEntryInArray</errorDescription></UPnPError></detail></s:Fault></s:Body>"
         "</s:Envelope>\r\n";
}

std::string Header(const std::string& head, const std::string& name) {
  std::string lower = head;
  for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  std::string key = "\n" + name + ":";
  size_t at = lower.find(key);
  if (at == std::string::npos) return "";
  size_t from = at + key.size(), end = head.find("\r\n", from);
  std::string v = head.substr(from, end == std::string::npos ? std::string::npos : end - from);
  while (!v.empty() && (v.front() == ' ' || v.front() == '"')) v.erase(v.begin());
  while (!v.empty() && (v.back() == ' ' || v.back() == '"')) v.pop_back();
  return v;
}

void SendAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += size_t(n);
  }
}

}  // namespace

FakeUpnpGateway::FakeUpnpGateway(const std::string& lanIp) : lanIp_(lanIp) {
  ssdp_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(ssdp_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(1900);
  ip_mreq m{};
  inet_pton(AF_INET, "239.255.255.250", &m.imr_multiaddr);
  inet_pton(AF_INET, lanIp.c_str(), &m.imr_interface);
  if (::bind(ssdp_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      setsockopt(ssdp_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0) {
    ::close(ssdp_);
    ssdp_ = -1;
  }
  http_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in h{};
  h.sin_family = AF_INET;
  inet_pton(AF_INET, lanIp.c_str(), &h.sin_addr);
  socklen_t len = sizeof h;
  setsockopt(http_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(http_, reinterpret_cast<sockaddr*>(&h), sizeof h) != 0 || ::listen(http_, 8) != 0 ||
      ::getsockname(http_, reinterpret_cast<sockaddr*>(&h), &len) != 0) {
    ::close(http_);
    http_ = -1;
  } else {
    httpPort_ = ntohs(h.sin_port);
  }
  if (ok()) {
    ssdpThread_ = std::thread([this] { ssdpLoop(); });
    httpThread_ = std::thread([this] { httpLoop(); });
  }
}

FakeUpnpGateway::~FakeUpnpGateway() {
  stop_ = true;
  if (ssdpThread_.joinable()) ssdpThread_.join();
  if (httpThread_.joinable()) httpThread_.join();
  if (ssdp_ >= 0) ::close(ssdp_);
  if (http_ >= 0) ::close(http_);
}

std::vector<FakeUpnpGateway::Action> FakeUpnpGateway::actions() {
  std::lock_guard<std::mutex> lk(mu_);
  return actions_;
}

void FakeUpnpGateway::ssdpLoop() {
  char buf[2048];
  while (!stop_) {
    pollfd p{ssdp_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    sockaddr_in from{};
    socklen_t l = sizeof from;
    ssize_t n = ::recvfrom(ssdp_, buf, sizeof buf - 1, 0, reinterpret_cast<sockaddr*>(&from), &l);
    if (n <= 0) continue;
    buf[n] = 0;
    std::string req(buf, size_t(n));
    if (req.rfind("M-SEARCH", 0) != 0) continue;
    ++searches_;
    std::string st = Header(req, "st");
    if (st.empty()) st = "upnp:rootdevice";
    std::string reply = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: " + st + "\r\nUSN: uuid:fake-igd::" + st +
                        "\r\nEXT:\r\nSERVER: Linux UPnP/1.1 fake/1.0\r\nLOCATION: http://" + lanIp_ + ":" +
                        std::to_string(httpPort_) + "/rootDesc.xml\r\n\r\n";
    ::sendto(ssdp_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), l);
  }
}

void FakeUpnpGateway::httpLoop() {
  while (!stop_) {
    pollfd p{http_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    int fd = ::accept4(http_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    serve(fd);
    ::close(fd);
  }
}

void FakeUpnpGateway::serve(int fd) {
  std::string in;
  char buf[4096];
  size_t headEnd = std::string::npos;
  size_t want = 0;
  for (int rounds = 0; rounds < 200 && !stop_; ++rounds) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    in.append(buf, size_t(n));
    if (headEnd == std::string::npos) {
      headEnd = in.find("\r\n\r\n");
      if (headEnd != std::string::npos) want = headEnd + 4 + size_t(std::atoi(Header(in, "content-length").c_str()));
    }
    if (headEnd != std::string::npos && in.size() >= want) break;
  }
  if (headEnd == std::string::npos) return;
  const std::string head = in.substr(0, headEnd);
  std::string status = "200 OK", body;
  if (head.rfind("GET ", 0) == 0) {
    body = head.find(" /rootDesc.xml ") != std::string::npos ? Description() : std::string();
    if (body.empty()) status = "404 Not Found";
  } else if (head.rfind("POST ", 0) == 0) {
    std::string action = Header(head, "soapaction");
    size_t hash = action.rfind('#');
    action = hash == std::string::npos ? action : action.substr(hash + 1);
    {
      std::lock_guard<std::mutex> lk(mu_);
      actions_.push_back({action, in.substr(headEnd + 4)});
    }
    if (action == "GetStatusInfo") {
      body = Envelope(action,
                      "<NewConnectionStatus>Connected</NewConnectionStatus><NewLastConnectionError>ERROR_NONE"
                      "</NewLastConnectionError><NewUptime>1000</NewUptime>");
    } else if (action == "GetExternalIPAddress") {
      body = Envelope(action, "<NewExternalIPAddress>203.0.113.7</NewExternalIPAddress>");
    } else if (action == "DeletePortMapping" && faultOnDelete) {
      status = "500 Internal Server Error";
      body = Fault();
    } else {
      body = Envelope(action, "");
    }
  }
  SendAll(fd, "HTTP/1.1 " + status + "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

}  // namespace tk
