// Host-name look-ups that never hold the calling thread on the system resolver: look-ups run on a small pool
// of threads fed by one queue (a name asked again while its look-up is in flight shares it), and the caller
// either gets the answer through a callback or waits for it with a bound. Numeric addresses are answered at
// once without a thread, names under "invalid." (which never resolve) with nothing. A look-up that hangs gives
// its thread's place in the pool up after a few seconds and goes on in a bounded allowance of its own, so fresh
// names go on; its callers hear nothing after 20 s. The process's exit never waits on a look-up.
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
// numeric address or a name under "invalid.", else on a look-up thread (or the pool's watcher, for a look-up past
// its bound), with no lock of the resolver held. False, with `done` not called, when the queue of look-ups waiting
// for a thread is full or the name's last look-up still hangs past its bound.
bool resolveAsync(const std::string& host, int family, int socktype, std::function<void(ResolvedAddresses)> done);

// The same, waiting at most `timeoutMs` on the process clock, and no longer once `cancelFd` (if not -1) is
// readable; empty on failure, time-out or cancel. A wait that gives up takes itself off the look-up, which
// leaves the queue when no other caller waits for it.
ResolvedAddresses resolveHost(const std::string& host, int family, int socktype, int timeoutMs, int cancelFd = -1);

// Whether `host` lies under "invalid." (RFC 6761: it never resolves; the defaults a deployment replaces), so that
// no look-up of it reaches the system's resolver.
bool reservedInvalidHost(const std::string& host);

// The system look-up behind both, getaddrinfo's shape (tests hold it to stand for a resolver that hangs);
// null puts getaddrinfo back.
using ResolveFunction = int (*)(const char* host, const addrinfo* hints, addrinfo** result);
void setResolveFunction(ResolveFunction fn);
// Look-ups queued, running or still answering their callers (tests wait for 0 before they leave).
size_t resolvesInFlight();
// Look-up threads alive now (a few, however many look-ups wait; more only while look-ups hang, at most 64).
size_t resolveThreads();
// Ends the look-ups, as the process's end does: queued ones are dropped and no caller of any of them is called
// any more; idle threads are joined, and a thread inside a system look-up that does not return is left to end
// on its own. Later look-ups start afresh.
void endResolves();

}  // namespace tv
