// Host-name look-ups that never hold the calling thread on the system resolver: the look-up runs on a
// thread of its own, and the caller either gets the answer through a callback or waits for it with a bound.
// Numeric addresses are answered at once without a thread.
#pragma once

#include <netdb.h>
#include <sys/socket.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tv {

struct ResolvedAddress {
  sockaddr_storage addr{};  // port 0
  socklen_t length = 0;
  int family = AF_UNSPEC;
};
using ResolvedAddresses = std::vector<ResolvedAddress>;

// Looks `host` up (`family` AF_INET, AF_INET6 or AF_UNSPEC; `socktype` as getaddrinfo's hint). `done` gets the
// addresses, in the resolver's order (empty when there is none): at once on the calling thread for a
// numeric address, else on the look-up's own thread. False, with `done` not called, when no thread could be
// started.
bool resolveAsync(const std::string& host, int family, int socktype, std::function<void(ResolvedAddresses)> done);

// The same, waiting at most `timeoutMs` on the process clock, and no longer once `cancelFd` (if not -1) is
// readable; empty on failure, time-out or cancel. A look-up left behind ends on its own thread.
ResolvedAddresses resolveHost(const std::string& host, int family, int socktype, int timeoutMs, int cancelFd = -1);

// The system look-up behind both, getaddrinfo's shape (tests hold it to stand for a resolver that hangs);
// null puts getaddrinfo back.
using ResolveFunction = int (*)(const char* host, const addrinfo* hints, addrinfo** result);
void setResolveFunction(ResolveFunction fn);
// Look-ups whose thread has not ended yet (tests wait for 0 before they leave).
size_t resolvesInFlight();

}  // namespace tv
