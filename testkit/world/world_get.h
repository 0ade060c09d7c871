// A plain GET of the simulated world's web services from a test: the reply's "root" ("host:port", path and
// query), or null when nothing or no JSON came within the five seconds a read may wait.
#pragma once

#include <arpa/inet.h>
#include <json/json.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/foundation/safe_json.h"
#include "testkit/foundation/json_text.h"

namespace tk {

inline Json::Value worldWebRoot(const std::string& hostPort, const std::string& target) {
  const size_t colon = hostPort.rfind(':');
  if (colon == std::string::npos) return Json::Value();
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(std::stoi(hostPort.substr(colon + 1))));
  inet_pton(AF_INET, hostPort.substr(0, colon).c_str(), &a.sin_addr);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Json::Value();
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const std::string req = "GET " + target + " HTTP/1.1\r\nHost: " + hostPort + "\r\nConnection: close\r\n\r\n";
    if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) == ssize_t(req.size())) {
      // Until the body of its announced length is in (the server may keep the connection).
      char buf[4096];
      for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) {
        reply.append(buf, size_t(n));
        const size_t end = reply.find("\r\n\r\n"), at = reply.find("Content-Length: ");
        if (end != std::string::npos && at != std::string::npos && at < end &&
            reply.size() >= end + 4 + std::stoul(reply.substr(at + 16)))
          break;
      }
    }
  }
  ::close(fd);
  const size_t body = reply.find("\r\n\r\n");
  return safe::objectForKey(parsedJsonText(body == std::string::npos ? "" : reply.substr(body + 4)), "root");
}

}  // namespace tk
