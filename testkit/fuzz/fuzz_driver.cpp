// Bounded mutation driver: feeds the target random mutations of its seeds for a number of seconds or
// iterations, under the sanitizers of the test build.
// Usage: <target> [--seconds N] [--runs N] [--seed N] [--input FILE] [--artifact-dir DIR] [--corpus DIR]
//                 [--timeout S] [--no-seeds] [--check-seeds] [--write-seeds DIR [--max-bytes N]] [--byte-mutations]
// The seed defaults to TOLLIVANE_FUZZ_SEED from the environment, else 12345. Every file of --corpus joins
// the target's own seeds. An input that runs longer than --timeout seconds (default 10) is a hang: it is kept
// like a crashing input (<target>-hang-<seed>.bin) and the run fails.
// Input i of a run is made from the seed N + i alone, so `--seed S --runs 1` makes the same input again.
// When an input brings the process down (sanitizer report or fatal signal), the driver writes it to
// DIR/<target>-failure-<seed>.bin and prints the command that replays it; `--input FILE` runs one file.
// The run reports how many inputs reached a decoder (TollivaneFuzzReached). `--no-seeds` starts from the
// empty input alone (to compare against the seeded run); `--check-seeds` runs the seeds only and fails when
// a decoder the target names (TollivaneFuzzDecoders) is reached by none of them (exit 77: it names none).
// `--write-seeds DIR` writes the target's own seeds into DIR as files named by their contents, to start a
// corpus kept in the tree: the seeds in their order while they fit in --max-bytes (4096) together, and the
// smallest one cut to that size when none fits; then it ends.
// Inputs that are the same bytes as an earlier seed or corpus file run once. A target that defines
// LLVMFuzzerCustomMutator mutates its own inputs (a structure-aware target; `--byte-mutations` uses the driver's
// byte mutations instead, to compare); the run's last line gives the inputs per second and the share that reached
// a decoder.
#include "testkit/fuzz/fuzz_driver.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <unordered_set>

#include "testkit/fuzz/fuzz_reach.h"

extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {

// What the failure report needs, set before each input runs; read from the death callback or a signal
// handler, so only plain data and async-signal-safe calls there.
struct Current {
  const uint8_t* data = nullptr;
  size_t size = 0;
  uint64_t seed = 0;
  bool mutated = false;  // false: one of the target's own seeds or a given file
  char dir[512] = ".";
  char target[128] = "fuzz";
} g_current;
volatile sig_atomic_t g_reported = 0;

void put(int fd, const char* s) { [[maybe_unused]] ssize_t n = ::write(fd, s, strlen(s)); }

// Decimal text of v into buf (at least 21 bytes).
const char* decimal(uint64_t v, char* buf) {
  char* p = buf + 20;
  *p = 0;
  do {
    *--p = char('0' + v % 10);
    v /= 10;
  } while (v);
  return p;
}

void reportFailure() {
  if (g_reported) return;
  g_reported = 1;
  char num[21];
  char path[800];
  path[0] = 0;
  strncat(path, g_current.dir, sizeof path - 1);
  strncat(path, "/", sizeof path - strlen(path) - 1);
  strncat(path, g_current.target, sizeof path - strlen(path) - 1);
  strncat(path, g_current.mutated ? "-failure-" : "-failure-seed-input", sizeof path - strlen(path) - 1);
  if (g_current.mutated) strncat(path, decimal(g_current.seed, num), sizeof path - strlen(path) - 1);
  strncat(path, ".bin", sizeof path - strlen(path) - 1);
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) put(2, "\nfuzz: could not write the failing input");
  if (fd >= 0) {
    if (g_current.size) [[maybe_unused]]
      ssize_t n = ::write(fd, g_current.data, g_current.size);
    ::close(fd);
  }
  put(2, "\nfuzz: the failing input (");
  put(2, decimal(g_current.size, num));
  put(2, " bytes) is kept in ");
  put(2, path);
  put(2, "\nfuzz: replay it with: ");
  put(2, g_current.target);
  if (g_current.mutated) {
    put(2, " --seed ");
    put(2, decimal(g_current.seed, num));
    put(2, " --runs 1   (or --input ");
  } else {
    put(2, " --input ");
  }
  put(2, path);
  put(2, g_current.mutated ? ")\n" : "\n");
}

// Watches the input that is running: one that runs past its limit is kept and ends the run. Starting times
// are steady-clock nanoseconds; 0 while no input runs.
std::atomic<int64_t> g_inputStartNs{0};

int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void keepHang(double limitSeconds) {
  if (g_reported) return;
  g_reported = 1;
  char num[21];
  std::string path = std::string(g_current.dir) + "/" + g_current.target +
                     (g_current.mutated ? std::string("-hang-") + decimal(g_current.seed, num) : "-hang-seed-input") +
                     ".bin";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(g_current.data), long(g_current.size));
  std::fprintf(stderr, "\nfuzz: an input (%zu bytes) ran longer than %g s; it is kept in %s\n", g_current.size,
               limitSeconds, path.c_str());
  if (g_current.mutated)
    std::fprintf(stderr, "fuzz: replay it with: %s --seed %llu --runs 1   (or --input %s)\n", g_current.target,
                 (unsigned long long)g_current.seed, path.c_str());
  else
    std::fprintf(stderr, "fuzz: replay it with: %s --input %s\n", g_current.target, path.c_str());
  std::fflush(stderr);
  std::_Exit(3);
}

void startWatchdog(double limitSeconds) {
  std::thread([limitSeconds] {
    const int64_t limitNs = int64_t(limitSeconds * 1e9);
    while (true) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const int64_t start = g_inputStartNs.load();
      if (start != 0 && steadyNs() - start > limitNs) keepHang(limitSeconds);
    }
  }).detach();  // lives as long as the process; it only ever ends the process
}

void onSignal(int sig) {
  reportFailure();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// The corpus file name of an input: its FNV-1a hash, so the same bytes always get the same name.
std::string contentName(const std::vector<uint8_t>& d) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : d) h = (h ^ b) * 1099511628211ull;
  char name[32];
  std::snprintf(name, sizeof name, "seed-%016llx", (unsigned long long)h);
  return name;
}

// Writes the seeds that fit in `budget` bytes together (the smallest cut to it when none fits) into `dir`.
int writeSeeds(const std::vector<std::vector<uint8_t>>& seeds, const std::string& dir, size_t budget) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "fuzz: cannot make %s\n", dir.c_str());
    return 2;
  }
  std::vector<std::vector<uint8_t>> chosen;
  size_t used = 0;
  for (const auto& s : seeds)
    if (used + s.size() <= budget) {
      chosen.push_back(s);
      used += s.size();
    }
  if (chosen.empty() && !seeds.empty()) {
    auto smallest =
        std::min_element(seeds.begin(), seeds.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    chosen.emplace_back(smallest->begin(), smallest->begin() + long(std::min(smallest->size(), budget)));
    used = chosen.back().size();
  }
  for (const auto& c : chosen) {
    const std::string path = dir + "/" + contentName(c);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(c.data()), std::streamsize(c.size()));
    if (!out) {
      std::fprintf(stderr, "fuzz: cannot write %s\n", path.c_str());
      return 2;
    }
  }
  std::printf("fuzz: %zu of %zu seeds (%zu bytes) written to %s\n", chosen.size(), seeds.size(), used, dir.c_str());
  return 0;
}

void run(const uint8_t* data, size_t size, bool mutated, uint64_t seed) {
  g_current.data = data;
  g_current.size = size;
  g_current.mutated = mutated;
  g_current.seed = seed;
  tk::fuzz::resetInputReach();
  g_inputStartNs.store(steadyNs());
  LLVMFuzzerTestOneInput(data, size);
  g_inputStartNs.store(0);
}

void mutate(std::vector<uint8_t>& d, std::mt19937_64& rng, const std::vector<std::vector<uint8_t>>& pool) {
  static const uint32_t interesting[] = {0,          1,           0x7F,        0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF,
                                         0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 16,   64,   1024,   4096};
  int rounds = 1 + int(rng() % 4);
  for (int r = 0; r < rounds; ++r) {
    switch (rng() % 8) {
      case 0:  // flip a bit
        if (!d.empty()) d[rng() % d.size()] ^= uint8_t(1u << (rng() % 8));
        break;
      case 1:  // random byte
        if (!d.empty()) d[rng() % d.size()] = uint8_t(rng());
        break;
      case 2: {  // interesting 32-bit value, either byte order
        if (d.size() >= 4) {
          uint32_t v = interesting[rng() % (sizeof interesting / sizeof interesting[0])];
          size_t at = rng() % (d.size() - 3);
          bool be = rng() & 1;
          for (int i = 0; i < 4; ++i) d[at + i] = uint8_t(v >> (be ? 24 - 8 * i : 8 * i));
        }
        break;
      }
      case 3:  // truncate
        if (!d.empty()) d.resize(rng() % d.size());
        break;
      case 4: {  // insert random bytes
        size_t at = d.empty() ? 0 : rng() % (d.size() + 1);
        size_t n = 1 + rng() % 16;
        std::vector<uint8_t> ins(n);
        for (auto& b : ins) b = uint8_t(rng());
        d.insert(d.begin() + long(at), ins.begin(), ins.end());
        break;
      }
      case 5: {  // erase a range
        if (d.size() > 1) {
          size_t at = rng() % d.size();
          size_t n = 1 + rng() % (d.size() - at);
          d.erase(d.begin() + long(at), d.begin() + long(at + n));
        }
        break;
      }
      case 6: {  // splice with another seed
        if (!pool.empty()) {
          const auto& o = pool[rng() % pool.size()];
          if (!o.empty()) {
            size_t from = rng() % o.size();
            size_t n = 1 + rng() % (o.size() - from);
            size_t at = d.empty() ? 0 : rng() % (d.size() + 1);
            d.insert(d.begin() + long(at), o.begin() + long(from), o.begin() + long(from + n));
          }
        }
        break;
      }
      default: {  // duplicate a chunk
        if (!d.empty() && d.size() < 1 << 20) {
          size_t from = rng() % d.size();
          size_t n = 1 + rng() % std::min<size_t>(64, d.size() - from);
          std::vector<uint8_t> chunk(d.begin() + long(from), d.begin() + long(from + n));
          d.insert(d.begin() + long(from), chunk.begin(), chunk.end());
        }
        break;
      }
    }
  }
}

// What LLVMFuzzerMutate works with while a custom mutator runs: the input's own generator and the seeds.
std::mt19937_64* g_mutateRng = nullptr;
const std::vector<std::vector<uint8_t>>* g_mutatePool = nullptr;

}  // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize) {
  static std::mt19937_64 fallback(1);
  std::vector<uint8_t> d(data, data + size);
  static const std::vector<std::vector<uint8_t>> none;
  mutate(d, g_mutateRng ? *g_mutateRng : fallback, g_mutatePool ? *g_mutatePool : none);
  if (d.size() > maxSize) d.resize(maxSize);
  if (!d.empty()) std::memcpy(data, d.data(), d.size());
  return d.size();
}

const char kUsage[] =
    "usage: <target> [OPTION]...\n"
    "Feeds the fuzz target mutations of its seeds (and of --corpus's files) for a bounded time or number of inputs.\n"
    "\n"
    "options:\n"
    "  --seconds N         run for N seconds (default 10)\n"
    "  --runs N            run N inputs instead (input i is made from the seed + i alone)\n"
    "  --seed N            the first input's seed (default TOLLIVANE_FUZZ_SEED, else 12345)\n"
    "  --input FILE        run this one file and end\n"
    "  --artifact-dir DIR  where a failing or hanging input is kept (default .)\n"
    "  --corpus DIR        every file of DIR joins the target's own seeds\n"
    "  --timeout S         an input that runs longer is a hang (default 10)\n"
    "  --no-seeds          start from the empty input alone\n"
    "  --check-seeds       run the seeds only; fail when a decoder the target names is reached by none\n"
    "  --write-seeds DIR   write the target's seeds into DIR (at most --max-bytes together, default 4096) and end\n"
    "  --max-bytes N       with --write-seeds: the bound on their bytes\n"
    "  --byte-mutations    the driver's byte mutations even where the target mutates its own inputs\n"
    "  --help              print this and end\n";

int main(int argc, char** argv) {
  double seconds = 10;
  long runs = -1;
  // CI sets the seed per run (and prints it) so runs explore different inputs; a run replays with --seed.
  uint64_t seed = 12345;
  if (const char* env = std::getenv("TOLLIVANE_FUZZ_SEED"); env && *env) seed = std::strtoull(env, nullptr, 10);
  std::string input;
  std::string dir = ".";
  std::string corpus;
  std::string writeTo;
  size_t maxBytes = 4096;
  double timeout = 10;
  bool useSeeds = true;
  bool checkSeeds = false;
  bool byteMutations = false;
  // Every option is known by name; a value must be whole and in range, and an unknown word ends the run before
  // anything is fuzzed (it would otherwise be taken for the value of the next option).
  auto bad = [&](const std::string& why) {
    std::fprintf(stderr, "fuzz: %s (%s --help lists the options)\n", why.c_str(), argv[0]);
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--no-seeds") {
      useSeeds = false;
      continue;
    }
    if (a == "--check-seeds") {
      checkSeeds = true;
      continue;
    }
    if (a == "--byte-mutations") {
      byteMutations = true;
      continue;
    }
    static const char* const kWithValue[] = {"--seconds", "--runs",    "--seed",        "--input",    "--artifact-dir",
                                             "--corpus",  "--timeout", "--write-seeds", "--max-bytes"};
    if (std::find(std::begin(kWithValue), std::end(kWithValue), a) == std::end(kWithValue))
      return bad("unknown option " + a);
    if (i + 1 >= argc) return bad(a + " needs a value");
    const std::string v = argv[++i];
    char* end = nullptr;
    errno = 0;
    if (a == "--seconds" || a == "--timeout") {
      const double d = std::strtod(v.c_str(), &end);
      if (v.empty() || *end || errno || !(d >= 0) || d > 1e7) return bad(a + " wants a number of seconds, not " + v);
      (a == "--seconds" ? seconds : timeout) = d;
    } else if (a == "--runs" || a == "--seed" || a == "--max-bytes") {
      const unsigned long long n = std::strtoull(v.c_str(), &end, 10);
      if (v.empty() || *end || errno || v[0] == '-' || (a == "--runs" && n > uint64_t(LONG_MAX)))
        return bad(a + " wants a whole number, not " + v);
      if (a == "--runs")
        runs = long(n);
      else if (a == "--seed")
        seed = n;
      else
        maxBytes = size_t(n);
    } else if (a == "--input") {
      input = v;
    } else if (a == "--artifact-dir") {
      dir = v;
    } else if (a == "--corpus") {
      corpus = v;
    } else {
      writeTo = v;
    }
  }
  std::snprintf(g_current.dir, sizeof g_current.dir, "%s", dir.c_str());
  const char* base = std::strrchr(argv[0], '/');
  std::snprintf(g_current.target, sizeof g_current.target, "%s", base ? base + 1 : argv[0]);
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(reportFailure);
  for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS}) std::signal(sig, onSignal);
  if (timeout > 0) startWatchdog(timeout);

  if (!input.empty()) {
    // A folder opens as a stream does a file, and reading it throws: only a plain file is read.
    std::error_code ec;
    std::ifstream f(input, std::ios::binary);
    if (!std::filesystem::is_regular_file(input, ec) || !f) {
      std::fprintf(stderr, "fuzz: cannot read %s%s\n", input.c_str(),
                   std::filesystem::is_directory(input, ec) ? ": it is a folder" : "");
      return 2;
    }
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    run(data.data(), data.size(), false, 0);
    std::printf("fuzz: %s ran, no fault\n", input.c_str());
    return 0;
  }

  std::vector<std::vector<uint8_t>> seeds;
  if (TollivaneFuzzSeeds && useSeeds) TollivaneFuzzSeeds(seeds);
  if (!writeTo.empty()) return writeSeeds(seeds, writeTo, maxBytes);
  size_t fromCorpus = 0;
  if (!corpus.empty() && !std::filesystem::is_directory(corpus)) {
    std::fprintf(stderr, "fuzz: no corpus folder %s (start one with --write-seeds %s)\n", corpus.c_str(),
                 corpus.c_str());
    return 2;
  }
  if (!corpus.empty() && useSeeds) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(corpus, ec))
      if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());  // the same order every run, so a seed replays the same input
    // A corpus file with the same bytes as a seed (a corpus starts as the seeds written out) runs once.
    // Kept as strings: GCC 12 at -O3 reports a false over-read in the byte-vector ordering.
    std::unordered_set<std::string> known;
    for (const auto& s : seeds) known.emplace(s.begin(), s.end());
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!known.emplace(bytes.begin(), bytes.end()).second) continue;
      seeds.push_back(std::move(bytes));
      ++fromCorpus;
    }
  }
  if (seeds.empty()) seeds.push_back({});
  std::printf("fuzz: %zu seed inputs (%zu from the corpus), seed %llu\n", seeds.size(), fromCorpus,
              (unsigned long long)seed);
  std::fflush(stdout);
  size_t seedsReaching = 0;
  std::map<std::string, size_t> seedsPerDecoder;
  for (const auto& s : seeds) {
    run(s.data(), s.size(), false, 0);
    if (tk::fuzz::inputReached()) ++seedsReaching;
    for (const auto& name : tk::fuzz::inputReachedNames()) ++seedsPerDecoder[name];
  }
  std::printf("fuzz: %zu of %zu seeds reach a decoder\n", seedsReaching, seeds.size());
  if (checkSeeds) {
    std::vector<const char*> named;
    if (TollivaneFuzzDecoders) TollivaneFuzzDecoders(named);
    if (named.empty()) {
      std::printf("fuzz: the target names no decoders; nothing to check\n");
      return 77;
    }
    int missing = 0;
    for (const char* name : named) {
      const size_t n = seedsPerDecoder[name];
      std::printf("fuzz: %-40s reached by %zu seeds\n", name, n);
      if (n == 0) ++missing;
    }
    if (missing) std::fprintf(stderr, "fuzz: %d named decoders are reached by no seed\n", missing);
    return missing ? 1 : 0;
  }

  const auto began = std::chrono::steady_clock::now();
  auto end = began + std::chrono::duration<double>(seconds);
  long n = 0;
  long reaching = 0;
  std::vector<uint8_t> data;
  while ((runs < 0 || n < runs) && std::chrono::steady_clock::now() < end) {
    const uint64_t inputSeed = seed + uint64_t(n);
    std::mt19937_64 rng(inputSeed);
    data = seeds[rng() % seeds.size()];
    if (LLVMFuzzerCustomMutator && !byteMutations) {
      // Room to grow: a structure-aware mutation may lengthen a text.
      const size_t size = data.size(), room = std::max<size_t>(4096, 2 * size + 64);
      data.resize(room);
      g_mutateRng = &rng;
      g_mutatePool = &seeds;
      data.resize(std::min(room, LLVMFuzzerCustomMutator(data.data(), size, room, unsigned(rng()))));
      g_mutateRng = nullptr;
    } else {
      mutate(data, rng, seeds);
    }
    run(data.data(), data.size(), true, inputSeed);
    if (tk::fuzz::inputReached()) ++reaching;
    ++n;
  }
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::printf("fuzz: %ld inputs from seed %llu, no fault; %ld reached a decoder (%.4f); %.0f inputs per second\n", n,
              (unsigned long long)seed, reaching, n ? double(reaching) / double(n) : 0.0,
              took > 0 ? double(n) / took : 0.0);
  return 0;
}
