/*
 * Answers a resolver's look-ups from a static table. The installed hook is a plain function
 * pointer without a context argument, so the table, the counts and the held names are static and
 * shared by all instances. Constructing one empties the table and the counts before the hook goes
 * in; destroying one lets held look-ups go before the hook comes out.
 */
#include "testkit/vtl/fake_names.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <cstring>

namespace tk {

std::mutex FakeNames::mu_;
std::map<std::string, std::pair<std::string, std::string>> FakeNames::table_;
std::map<std::string, int> FakeNames::counts_;
std::set<std::string> FakeNames::held_;
std::condition_variable FakeNames::heldCv_;

FakeNames::FakeNames(Installer install) : install_(install) {
  std::lock_guard<std::mutex> g(mu_);
  table_.clear();
  counts_.clear();
  install_(answer);
}

FakeNames::~FakeNames() {
  letGo();
  install_(nullptr);
}

void FakeNames::hold(const std::string& host) {
  std::lock_guard<std::mutex> g(mu_);
  held_.insert(host);
}

void FakeNames::letGo() {
  {
    std::lock_guard<std::mutex> g(mu_);
    held_.clear();
  }
  heldCv_.notify_all();
}

void FakeNames::add(const std::string& host, const std::string& ipv4, const std::string& ipv6) {
  std::lock_guard<std::mutex> g(mu_);
  table_[host] = {ipv4, ipv6};
}

int FakeNames::lookups(const std::string& host) {
  std::lock_guard<std::mutex> g(mu_);
  // Indexing creates a zero entry, so a name that was not looked up reads as 0.
  return counts_[host];
}

int FakeNames::answer(const char* host, int family, sockaddr_storage* out, socklen_t* len) {
  std::unique_lock<std::mutex> g(mu_);
  counts_[host]++;
  // The wait gives up mu_, so add() and letGo() can run meanwhile; after 10 s the look-up goes on
  // and answers from the table.
  heldCv_.wait_for(g, std::chrono::seconds(10), [&] { return held_.count(host) == 0; });
  auto it = table_.find(host);
  if (it == table_.end()) return -1;
  const auto& [v4, v6] = it->second;
  memset(out, 0, sizeof *out);
  // With AF_UNSPEC an IPv4 address wins over an IPv6 one.
  if ((family == AF_INET || family == AF_UNSPEC) && !v4.empty()) {
    auto* a = reinterpret_cast<sockaddr_in*>(out);
    a->sin_family = AF_INET;
    inet_pton(AF_INET, v4.c_str(), &a->sin_addr);
    *len = sizeof *a;
    return 0;
  }
  if ((family == AF_INET6 || family == AF_UNSPEC) && !v6.empty()) {
    auto* a = reinterpret_cast<sockaddr_in6*>(out);
    a->sin6_family = AF_INET6;
    inet_pton(AF_INET6, v6.c_str(), &a->sin6_addr);
    *len = sizeof *a;
    return 0;
  }
  return -1;
}

}  // namespace tk
