// How long a fresh push takes, its sender's connect not blocking, from the connect to the answer "ok", while
// clients that trickle and reconnect the moment they are dropped flood the push socket (256 by default), beside
// the same push with no flood (the anchor) in the same run; both on the real clock, with the worst of the runs
// (a push must get in within a second under the flood). Pushes the flood kept out altogether are counted apart.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/services/remote_push.h"
#include "testkit/bench/bench_args.h"
#include "testkit/core/temp_dir.h"
#include "testkit/platform3/bench_stats.h"
#include "testkit/platform3/push_injector.h"

TK_BENCH_USAGE("[CLIENTS]", "  CLIENTS  the clients of the flood (default 256)\n");

namespace {

constexpr int kRuns = 60;

// Fresh pushes one after another, each sent again for up to 10 s while the socket takes nothing of it (its queue
// full, "busy"); what that took is added up.
struct Sent {
  int refused = 0;    // not answered "ok" even so
  int again = 0;      // pushes sent more than once
  int queueFull = 0;  // connects that found the queue full
};

tk::BenchStats freshPushes(const std::string& path, Sent& sent) {
  int n = 0;
  return tk::benchSample(kRuns, [&] {
    const std::string payload = "{\"n\":" + std::to_string(n++) + "}";
    const tk::PushSent push = tk::sendPush(path, payload, tk::PushConnect::NonBlocking, 10000);
    sent.refused += push.answer != "ok";
    sent.again += push.tries > 1;
    sent.queueFull += push.queueFull;
  });
}

}  // namespace

int main(int argc, char** argv) {
  const long clients = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 256;
  if (clients < 1 || clients > 4096) {
    std::fprintf(stderr, "CLIENTS wants 1 to 4096\n");
    return 2;
  }
  tk::TempDir home;
  ::setenv("TOLLIVANE_HOME", home.path().c_str(), 1);
  auto& push = tv::services::RemotePush::shared();
  tv::services::RemotePush::setSocketPath(home.file("push.sock"));
  if (!push.start()) {
    std::fprintf(stderr, "no push socket\n");
    return 1;
  }
  const std::string path = tv::services::RemotePush::socketPath();
  Sent quietSent, floodSent;
  const tk::BenchStats quiet = freshPushes(path, quietSent);
  tk::BenchStats flooded{};
  {
    tk::PushFlood flood(path, size_t(clients), tk::PushFlood::Kind::Trickling);
    if (!flood.settle()) std::fprintf(stderr, "the flood did not start within 10 s\n");
    flooded = freshPushes(path, floodSent);
  }
  push.reset();
  std::printf("%d fresh pushes with no flood, then as many under %ld reconnecting clients\n", kRuns, clients);
  std::printf("  under the flood: %d not answered ok within 10 s, %d sent again, %d connects found the queue full\n",
              floodSent.refused, floodSent.again, floodSent.queueFull);
  if (quietSent.refused) std::printf("  with no flood: %d not answered ok\n", quietSent.refused);
  tk::benchLine("fresh push under the flood (p50)", flooded, quiet);
  std::printf("%-44s worst=%8.3f ms   anchor p50=%8.3f ms   ratio=%7.1fx   (bound: 1000 ms)\n",
              "fresh push under the flood (worst)", flooded.p99, quiet.p50, flooded.p99 / quiet.p50);
  return 0;
}
