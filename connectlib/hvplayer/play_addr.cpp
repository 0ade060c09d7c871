// A device's play servers: parsed from the look-up's XML text, added by the device's own notices, and
// connected one port per server per 200 ms tick.
#include <arpa/inet.h>
#include <tinyxml2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "connectlib/hv_buf.h"
#include "connectlib/hv_log.h"
#include "connectlib/hvplayer/hv_device.h"

namespace {

struct NetConfig {
  std::string ip;
  std::vector<int> tports, uports;
  std::string op;
  bool local = false;
};

std::vector<int> readPorts(const tinyxml2::XMLElement* parent) {
  std::vector<int> out;
  const tinyxml2::XMLElement* p = parent->FirstChildElement("port");
  for (; p != nullptr; p = p->NextSiblingElement()) {
    const char* t = p->GetText();
    out.push_back(t != nullptr ? atoi(t) : 0);
  }
  return out;
}

const char* const kLocalLetters[] = {"P", "p", "L", "U", "l", "n", "u"};

bool isLocalLetter(const std::string& s) {
  for (const char* l : kLocalLetters)
    if (s == l) return true;
  return false;
}

bool setHasLocal(const std::set<std::string>& letters) {
  for (const auto& s : letters)
    if (isLocalLetter(s)) return true;
  return false;
}

// Hosts a device may name for a new path: a unicast IPv4 address.
bool unicastHost(const std::string& host) {
  uint32_t a = hv_inet_addr(host.c_str());
  if (a == 0xFFFFFFFFu || a == 0) return false;
  return (ntohl(a) >> 24) < 224;
}

}  // namespace

int CHvDevice::parsePlayAddr(const std::string& text) {
  tinyxml2::XMLDocument doc;
  if (doc.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS || doc.RootElement() == nullptr) {
    hv_log(HV_LOG_WARN, "parse relay svr addr failed, not xml");
    return -1;
  }
  std::vector<std::vector<NetConfig>> servers;
  std::string desc;
  const tinyxml2::XMLElement* s = doc.RootElement()->FirstChildElement("server");
  for (; s != nullptr; s = s->NextSiblingElement()) {
    desc += "\nserver";
    std::vector<NetConfig> ncs;
    const tinyxml2::XMLElement* n = s->FirstChildElement("netconfig");
    for (; n != nullptr; n = n->NextSiblingElement()) {
      NetConfig nc;
      const tinyxml2::XMLElement* ip = n->FirstChildElement("ip");
      const tinyxml2::XMLElement* tp = n->FirstChildElement("tports");
      const tinyxml2::XMLElement* up = n->FirstChildElement("uports");
      const tinyxml2::XMLElement* op = n->FirstChildElement("op");
      nc.local = n->FirstChildElement("local") != nullptr;
      if (ip == nullptr) {
        hv_log(HV_LOG_WARN, "netconfig ip no exist");
        return -1;
      }
      if (tp == nullptr) {
        hv_log(HV_LOG_WARN, "netconfig tports no exist");
        return -1;
      }
      if (up == nullptr) {
        hv_log(HV_LOG_WARN, "netconfig uports no exist");
        return -1;
      }
      if (op == nullptr && !nc.local) {
        hv_log(HV_LOG_WARN, "netconfig net operator type no exist");
        return -1;
      }
      nc.ip = ip->GetText() != nullptr ? ip->GetText() : "";
      nc.tports = readPorts(tp);
      nc.uports = readPorts(up);
      nc.op = op != nullptr ? (op->GetText() != nullptr ? op->GetText() : "") : "l";
      desc += "\n\tnetconfig\n\t\tip=" + nc.ip + ", tports=";
      for (int p : nc.tports) desc += std::to_string(p) + ", ";
      desc += ", uports=";
      for (int p : nc.uports) desc += std::to_string(p) + ", ";
      desc += ", op=" + nc.op;
      ncs.push_back(nc);
    }
    servers.push_back(ncs);
  }
  hv_log(HV_LOG_TRACE, "parse relay svr addr ok. addr=%s", desc.c_str());
  tcpPlayServers.clear();
  udpPlayServers.clear();
  for (const auto& ncs : servers) {
    if (ncs.size() == 1) {
      const NetConfig& nc = ncs[0];
      if (nc.local) continue;
      tcpPlayServers.push_back({nc.ip, {nc.tports.begin(), nc.tports.end()}, nc.op});
      udpPlayServers.push_back({nc.ip, {nc.uports.begin(), nc.uports.end()}, nc.op});
    } else {
      for (const auto& nc : ncs) {
        if (!nc.tports.empty()) tcpPlayServers.push_back({nc.ip, {nc.tports.begin(), nc.tports.end()}, nc.op});
        if (!nc.uports.empty()) udpPlayServers.push_back({nc.ip, {nc.uports.begin(), nc.uports.end()}, nc.op});
      }
    }
  }
  printPlayAddr();
  return 0;
}

void CHvDevice::printPlayAddr() {
  std::string out = "tcp play svr\n";
  for (const auto& e : tcpPlayServers) {
    out += "\n\tip=" + e.host;
    for (int p : e.ports) out += ", " + std::to_string(p);
  }
  out += "\nudp play svr\n";
  for (const auto& e : udpPlayServers) {
    out += "\n\tip=" + e.host;
    for (int p : e.ports) out += ", " + std::to_string(p);
  }
  hv_log(HV_LOG_TRACE, "print=%s", out.c_str());
}

bool CHvDevice::isServerSkipped(const std::string& host, const std::string& l) const {
  if (l == "P" && (dct & (0x04 | 0x100))) return true;
  if (l == "u" && (dct & 0x20)) return true;
  if (l == "l" && (dct & 0x80)) return true;
  if (l == "U" || l == "p" || l == "L") return true;
  if (l == "g" && (dct & 0x02)) return true;
  if (l.size() == 1 && l[0] >= 'a' && l[0] <= 'f' && (dct & 0x01)) return true;
  for (auto& [c, cd] : connections)
    if (cd != nullptr && cd->serverHost == host) return true;
  return false;
}

void CHvDevice::connectPlayServers() {
  for (auto it = tcpPlayServers.begin(); it != tcpPlayServers.end();) {
    if (isServerSkipped(it->host, it->letters)) {
      ++it;
      continue;
    }
    if (it->ports.empty()) {
      it = tcpPlayServers.erase(it);
      continue;
    }
    int port = it->ports.front();
    auto* c = new CTcpConnector;
    if (c->ConnectOne(it->host, static_cast<uint16_t>(port), it->letters, this) != 0)
      hv_log(HV_LOG_WARN, "connector connect failed");
    else
      connectors.insert(c);
    it->ports.pop_front();
    if (it->ports.empty())
      it = tcpPlayServers.erase(it);
    else
      ++it;
  }
}

bool CHvDevice::needsLookup() const {
  for (CConnector* c : connectors)
    if (!c->options.empty() && !setHasLocal(c->options)) return false;
  for (const auto& e : tcpPlayServers)
    if (!isLocalLetter(e.letters)) return false;
  for (auto& [c, cd] : connections)
    if (cd != nullptr && !cd->letters.empty() && !setHasLocal(cd->letters)) return false;
  return true;
}

bool CHvDevice::addressKnown(const std::string& host) const {
  for (CConnector* c : connectors)
    if (c->host == host) return true;
  for (auto& [c, cd] : connections)
    if (cd != nullptr && cd->serverHost == host) return true;
  for (const auto& e : tcpPlayServers)
    if (e.host == host) return true;
  return false;
}

void CHvDevice::onNewRelayServers(const std::vector<hv_relay_entry>& records) {
  for (const auto& r : records) {
    if (!unicastHost(r.host)) continue;
    if (addressKnown(r.host)) {
      printf("device notify new ip=%s, has exist\n", r.host.c_str());
      continue;
    }
    PlayServer ps{r.host, {}, r.letter};
    for (const auto& p : r.ports) ps.ports.push_back(atoi(p.c_str()));
    tcpPlayServers.push_back(ps);
    printf("device notify client new relay svr addr: ip=%s\n", r.host.c_str());
  }
}

void CHvDevice::onUpnpAddr(uint32_t address, uint16_t port) {
  std::string host = hv_ip_to_string(address);
  if (addressKnown(host)) {
    hv_log(HV_LOG_TRACE, "device notify new ip=%s, has exist", host.c_str());
    return;
  }
  tcpPlayServers.push_back({host, {port}, "u"});
  hv_log(HV_LOG_TRACE, "device notify client new relay svr addr: ip=%s", host.c_str());
}

void CHvDevice::requeueAddresses() {
  for (auto& [c, cd] : connections)
    if (cd != nullptr)
      tcpPlayServers.push_back({cd->serverHost, {static_cast<int>(cd->serverPort)}, joinLetters(cd->letters)});
  for (CConnector* c : connectors) tcpPlayServers.push_back({c->host, {c->port}, joinLetters(c->options)});
}
