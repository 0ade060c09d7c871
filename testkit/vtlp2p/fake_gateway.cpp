/*
 * Plays a UPnP internet gateway with two threads. ssdpLoop() answers multicast searches with the
 * address of the description, and httpLoop() accepts connections and passes each to serve(), which
 * returns that description for a GET and otherwise hands the SOAP action to control(). control()
 * keeps the port mapping table and a log of calls, both shared with the test's thread under mu_.
 * start() must succeed before anything is answered, and stop() joins the threads before closing
 * their sockets.
 */
#include "testkit/vtlp2p/fake_gateway.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace tk::vtlp2p {

namespace {

// The description in serve() spells out this same service type. Keep the two equal, since clients
// use the type to find the service and to name its actions.
constexpr const char* kService = "urn:schemas-upnp-org:service:WANIPConnection:1";

std::string lower(std::string s) {
  // The cast matters because tolower() is undefined for negative char values.
  for (auto& c : s) c = char(tolower(static_cast<unsigned char>(c)));
  return s;
}

// The value of header `name` (case-insensitive) in an HTTP-style head, or "".
std::string header(const std::string& head, const std::string& name) {
  std::string l = lower(head);
  // The leading line break ties the match to the start of a header line; without it, a search for
  // ST would also hit the end of HOST. The request line itself can never match.
  std::string key = "\r\n" + lower(name) + ":";
  size_t at = l.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  size_t end = head.find("\r\n", at);
  // The position was found in the lower-cased copy, but lowering keeps the length, so it is valid
  // in the original too, and the value keeps its case.
  std::string v = head.substr(at, end == std::string::npos ? std::string::npos : end - at);
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.erase(v.begin());
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
  return v;
}

// The text of the first element named `tag` (any namespace prefix), or "".
std::string element(const std::string& xml, const std::string& tag) {
  size_t at = 0;
  while ((at = xml.find(tag, at)) != std::string::npos) {
    size_t open = xml.rfind('<', at);
    size_t close = xml.find('>', at);
    // Skips a match in a closing or self-closing tag, or one not enclosed by angle brackets, and
    // searches on behind it.
    if (open == std::string::npos || close == std::string::npos || xml[close - 1] == '/' ||
        xml.compare(open + 1, 1, "/") == 0) {
      at += tag.size();
      continue;
    }
    size_t end = xml.find("</", close);
    if (end == std::string::npos) return "";
    // In <NewEnabled>1</NewEnabled> `close` is 11 and `end` is 13, so one character from index 12
    // is returned. An empty element gives "", the same as a missing one. Entities are not decoded.
    return xml.substr(close + 1, end - close - 1);
  }
  return "";
}

std::string envelope(const std::string& body) {
  return "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>" +
         body + "</s:Body></s:Envelope>\r\n";
}

// Builds only the body; the caller must also set the HTTP status to 500.
std::string fault(int code, const char* text) {
  return envelope(
      "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
      "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
      std::to_string(code) + "</errorCode><errorDescription>" + text +
      "</errorDescription></UPnPError></detail></s:Fault>");
}

std::string response(const std::string& action, const std::string& fields) {
  return envelope("<u:" + action + "Response xmlns:u=\"" + kService + "\">" + fields + "</u:" + action + "Response>");
}

bool sendAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a peer that has
    // hung up into an error return instead of a SIGPIPE that would end the process.
    ssize_t n = send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

FakeGateway::FakeGateway(std::string ip, std::string publicIp) : ip_(std::move(ip)), publicIp_(std::move(publicIp)) {}

FakeGateway::~FakeGateway() { stop(); }

// Returns false at the first bind, join or listen that fails, before any thread exists.
// Descriptors opened by then stay in their fields, and stop() closes them.
bool FakeGateway::start() {
  ssdp_ = socket(AF_INET, SOCK_DGRAM, 0);
  int one = 1;
  setsockopt(ssdp_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(1900);
  // On Linux a socket bound to one unicast address would not receive datagrams sent to the
  // multicast group, so this binds to any address and the membership below selects the interface
  // by ip_.
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(ssdp_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
  ip_mreq m{};
  inet_pton(AF_INET, "239.255.255.250", &m.imr_multiaddr);
  inet_pton(AF_INET, ip_.c_str(), &m.imr_interface);
  if (setsockopt(ssdp_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0) return false;

  http_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in h{};
  h.sin_family = AF_INET;
  inet_pton(AF_INET, ip_.c_str(), &h.sin_addr);
  if (bind(http_, reinterpret_cast<sockaddr*>(&h), sizeof h) != 0 || listen(http_, 16) != 0) return false;
  socklen_t l = sizeof h;
  getsockname(http_, reinterpret_cast<sockaddr*>(&h), &l);
  // Must be known before the search thread starts, because every search reply carries this port in
  // its LOCATION.
  httpPort_ = ntohs(h.sin_port);
  ssdpThread_ = std::thread([this] { ssdpLoop(); });
  httpThread_ = std::thread([this] { httpLoop(); });
  return true;
}

void FakeGateway::stop() {
  stop_ = true;
  // The search loop notices stop_ within about 20 ms. The HTTP join can take longer while serve()
  // is waiting for a silent client, up to two seconds per read.
  if (ssdpThread_.joinable()) ssdpThread_.join();
  if (httpThread_.joinable()) httpThread_.join();
  if (ssdp_ >= 0) close(ssdp_);
  if (http_ >= 0) close(http_);
  // Together with the joinable() checks this makes a second call harmless, as when the destructor
  // follows an explicit stop().
  ssdp_ = http_ = -1;
}

void FakeGateway::addMapping(const GatewayMapping& m) {
  std::lock_guard<std::mutex> g(mu_);
  // Goes straight into the table: no conflict check, no refusal, and no entry in the call log. A
  // test can thus set up mappings that exist before the client asks.
  table_.push_back(m);
}

std::vector<GatewayMapping> FakeGateway::mappings() {
  std::lock_guard<std::mutex> g(mu_);
  return table_;
}

std::vector<GatewayCall> FakeGateway::calls() {
  std::lock_guard<std::mutex> g(mu_);
  return calls_;
}

void FakeGateway::ssdpLoop() {
  while (!stop_) {
    pollfd p{ssdp_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buf[2048];
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    ssize_t n = recvfrom(ssdp_, buf, sizeof buf - 1, 0, reinterpret_cast<sockaddr*>(&from), &fl);
    if (n <= 0) continue;
    std::string msg(buf, size_t(n));
    if (msg.rfind("M-SEARCH", 0) != 0) continue;
    // Counted before the ST header is checked, so a search without one shows in the count but gets
    // no reply.
    ++searches_;
    std::string st = header(msg, "ST");
    if (st.empty()) continue;
    // The requested target is echoed in ST and USN, so a search for any type is answered as if the
    // gateway were of that type. The reply goes out at once, straight to the sender, without the
    // random delay that searches allow for.
    std::string reply = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: " + st +
                        "\r\nUSN: uuid:7e57ab1e-0000-4000-8000-00000000a001::" + st +
                        "\r\nEXT:\r\nSERVER: Linux/6 UPnP/1.0 tkgw/1.0\r\nLOCATION: http://" + ip_ + ":" +
                        std::to_string(httpPort_) + "/rootDesc.xml\r\n\r\n";
    sendto(ssdp_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fl);
  }
}

void FakeGateway::httpLoop() {
  while (!stop_) {
    pollfd p{http_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    int fd = accept(http_, nullptr, nullptr);
    if (fd < 0) continue;
    // One connection is served at a time, so calls_ holds the actions in the order they were
    // handled.
    serve(fd);
    close(fd);
  }
}

void FakeGateway::serve(int fd) {
  std::string in;
  char buf[4096];
  size_t headEnd = std::string::npos;
  size_t want = 0;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // The two seconds apply to each wait, not to the whole request. On timeout, error or early
    // close the client gets no response, only the closed connection.
    if (poll(&p, 1, 2000) <= 0) return;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    in.append(buf, size_t(n));
    // The search covers everything received so far, so a blank line split across two reads is
    // still found. Once headEnd is set, the length is not parsed again.
    if (headEnd == std::string::npos && (headEnd = in.find("\r\n\r\n")) != std::string::npos) {
      std::string len = header(in.substr(0, headEnd + 2), "Content-Length");
      // With the blank line at 200 and a Content-Length of 300, reading goes on until 504 bytes
      // are in. Without that header the request counts as complete at the end of its head.
      want = headEnd + 4 + (len.empty() ? 0 : size_t(std::stoul(len)));
    }
    if (headEnd != std::string::npos && in.size() >= want) break;
  }
  std::string head = in.substr(0, headEnd + 2), body = in.substr(headEnd + 4);
  std::string out;
  int status = 200;
  // The path is not looked at: every GET receives the device description, including one for the
  // service description URLs it lists.
  if (in.rfind("GET ", 0) == 0) {
    // The connection service sits two device levels down, under WANDevice and WANConnectionDevice,
    // the nesting UPnP defines for an internet gateway. A client walks it to find the control URL.
    out =
        "<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><specVersion><major>1</major>"
        "<minor>0</minor></specVersion><device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1"
        "</deviceType><friendlyName>test gateway</friendlyName><manufacturer>tk</manufacturer><modelName>tkgw"
        "</modelName><UDN>uuid:7e57ab1e-0000-4000-8000-00000000a001</UDN><deviceList><device><deviceType>"
        "urn:schemas-upnp-org:device:WANDevice:1</deviceType><friendlyName>WAN</friendlyName><UDN>"
        "uuid:7e57ab1e-0000-4000-8000-00000000a002</UDN><serviceList><service><serviceType>"
        "urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType><serviceId>"
        "urn:upnp-org:serviceId:WANCommonIFC1</serviceId><controlURL>/ctl/CmnIfCfg</controlURL><eventSubURL>"
        "/evt/CmnIfCfg</eventSubURL><SCPDURL>/WANCfg.xml</SCPDURL></service></serviceList><deviceList><device>"
        "<deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType><friendlyName>WAN connection"
        "</friendlyName><UDN>uuid:7e57ab1e-0000-4000-8000-00000000a003</UDN><serviceList><service><serviceType>"
        "urn:schemas-upnp-org:service:WANIPConnection:1</serviceType><serviceId>urn:upnp-org:serviceId:WANIPConn1"
        "</serviceId><controlURL>/ctl/IPConn</controlURL><eventSubURL>/evt/IPConn</eventSubURL><SCPDURL>"
        "/WANIPCn.xml</SCPDURL></service></serviceList></device></deviceList></device></deviceList></device>"
        "</root>\r\n";
  } else {
    std::string action = header(head, "SOAPAction");
    size_t hash = action.find('#');
    // The header reads like "urn:...:1#AddPortMapping", and the part after the hash, less its
    // closing quote, is the action. Without a hash the action is empty and control() answers with
    // fault 401.
    action = hash == std::string::npos ? "" : action.substr(hash + 1);
    while (!action.empty() && (action.back() == '"' || action.back() == ' ')) action.pop_back();
    out = control(action, body, &status);
  }
  std::string reply = "HTTP/1.1 " + std::string(status == 200 ? "200 OK" : "500 Internal Server Error") +
                      "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nContent-Length: " + std::to_string(out.size()) +
                      "\r\nConnection: close\r\n\r\n" + out;
  sendAll(fd, reply);
}

// Writes `status` only on a fault; the caller must preset it to 200.
std::string FakeGateway::control(const std::string& action, const std::string& body, int* status) {
  GatewayCall call;
  call.action = action;
  for (const char* arg : {"NewRemoteHost", "NewExternalPort", "NewProtocol", "NewInternalPort", "NewInternalClient",
                          "NewEnabled", "NewPortMappingDescription", "NewLeaseDuration", "NewPortMappingIndex",
                          "NewStartPort", "NewEndPort", "NewNumberOfPorts"}) {
    std::string v = element(body, arg);
    // Empty and absent arguments look alike to element(), so neither gets a key in the logged
    // call.
    if (!v.empty()) call.args[arg] = v;
  }
  // Held to the end of the method, so the conflict check and the insertion in AddPortMapping are
  // one step for other threads using the table.
  std::lock_guard<std::mutex> g(mu_);
  // Logged before the action is examined, so refused and unknown actions appear too. It is a copy,
  // so the empty keys that args[...] creates further down do not reach the log.
  calls_.push_back(call);
  if (action == "GetStatusInfo")
    return response(action,
                    "<NewConnectionStatus>Connected</NewConnectionStatus><NewLastConnectionError>ERROR_NONE"
                    "</NewLastConnectionError><NewUptime>1000</NewUptime>");
  if (action == "GetExternalIPAddress")
    return response(action, "<NewExternalIPAddress>" + publicIp_ + "</NewExternalIPAddress>");
  // Always an empty list, whatever table_ holds. The listing is an XML document carried as text
  // inside the response, which is why its brackets are escaped.
  if (action == "GetListOfPortMappings")
    return response(action,
                    "<NewPortListing>&lt;?xml version=&quot;1.0&quot; encoding=&quot;UTF-8&quot;?&gt;&lt;"
                    "p:PortMappingList xmlns:p=&quot;urn:schemas-upnp-org:gw:WANIPConnection&quot;&gt;&lt;/"
                    "p:PortMappingList&gt;</NewPortListing>");
  if (action == "GetGenericPortMappingEntry") {
    // A missing index reads as 0 and so returns the first entry. A negative one becomes a huge
    // unsigned value and fails the range check.
    size_t i = size_t(atoi(call.args["NewPortMappingIndex"].c_str()));
    if (i >= table_.size()) {
      *status = 500;
      // Clients list mappings by counting up until this fault: with two entries, indexes 0 and 1
      // succeed and 2 ends the walk.
      return fault(713, "SpecifiedArrayIndexInvalid");
    }
    const auto& m = table_[i];
    return response(
        action, "<NewRemoteHost></NewRemoteHost><NewExternalPort>" + std::to_string(m.externalPort) +
                    "</NewExternalPort><NewProtocol>" + m.protocol + "</NewProtocol><NewInternalPort>" +
                    std::to_string(m.internalPort) + "</NewInternalPort><NewInternalClient>" + m.internalClient +
                    "</NewInternalClient><NewEnabled>1</NewEnabled>"
                    "<NewPortMappingDescription>" +
                    m.description + "</NewPortMappingDescription><NewLeaseDuration>" + m.lease + "</NewLeaseDuration>");
  }
  if (action == "AddPortMapping") {
    GatewayMapping m;
    m.externalPort = atoi(call.args["NewExternalPort"].c_str());
    m.internalPort = atoi(call.args["NewInternalPort"].c_str());
    m.internalClient = call.args["NewInternalClient"];
    m.protocol = call.args["NewProtocol"];
    m.description = call.args["NewPortMappingDescription"];
    m.lease = call.args["NewLeaseDuration"];
    // Tested before the conflict check, so while adds are refused even a duplicate gets 501 and
    // the table stays unchanged.
    if (refuseAdds_) {
      *status = 500;
      return fault(501, "ActionFailed");
    }
    for (const auto& e : table_)
      if (e.externalPort == m.externalPort && e.protocol == m.protocol) {
        *status = 500;
        return fault(718, "ConflictInMappingEntry");
      }
    table_.push_back(m);
    return response(action, "");
  }
  *status = 500;
  // Any action not handled above ends here, DeletePortMapping included, so entries are never
  // removed.
  return fault(401, "Invalid Action");
}

}  // namespace tk::vtlp2p
