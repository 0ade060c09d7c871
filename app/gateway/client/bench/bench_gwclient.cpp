// The gateway client's cost while it waits: the CPU its writer and receiver threads take over an idle connected
// stretch (60 s, or the seconds given), against one thread blocked in poll() on a connection to the same server
// for the same stretch. Both against the test kit's fake gateway server on loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "app/gateway/client/GatewayClient.h"
#include "testkit/bench/bench_args.h"
#include "testkit/gateway/fake_gateway.h"

namespace {

double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace

TK_BENCH_USAGE("[SECONDS]", "  SECONDS  the idle stretch measured, in seconds (default 60)\n");

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  tk::gw::FakeGatewayServer server;
  if (!server.ok()) return 1;

  // The client, logged in and left alone (its events go nowhere).
  auto client = std::make_shared<gwclient::GatewayClient>(server.host(), server.port(), gwclient::ClientSettings(),
                                                          [](std::function<void()>) {});
  if (client->remoteLogin("user", "pass") != 1) return 1;
  const double before = processCpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double clientCpu = processCpuSeconds() - before;
  client->release();

  // The anchor: one thread blocked in poll() on a connection to the same server.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(server.port());
  inet_pton(AF_INET, server.host().c_str(), &a.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 1;
  // Process time on both sides, so that the fake server's own thread is counted in each.
  const double anchorBefore = processCpuSeconds();
  double waiterCpu = 0;
  std::thread waiter([&] {
    const double t0 = threadCpuSeconds();
    pollfd p{fd, POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (poll(&p, 1, int(left.count())) > 0) {
        char buf[256];
        if (recv(fd, buf, sizeof buf, 0) <= 0) break;
      }
    }
    waiterCpu = threadCpuSeconds() - t0;
  });
  waiter.join();
  const double anchorCpu = processCpuSeconds() - anchorBefore;
  close(fd);

  std::printf(
      "%-44s cpu=%8.4f s over %d s (%.3f%% of one core)   anchor cpu=%8.4f s (its thread %.4f s)   ratio=%7.1fx\n",
      "client idle, connected", clientCpu, seconds, 100 * clientCpu / seconds, anchorCpu, waiterCpu,
      anchorCpu > 0 ? clientCpu / anchorCpu : 0.0);
  return 0;
}
