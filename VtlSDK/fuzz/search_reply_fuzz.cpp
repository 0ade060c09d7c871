// The search service reads whatever arrives on its ports from any host on the network: any bytes must be
// dropped or give a found-device record whose texts are readable.
#include <netinet/in.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "VtlSDK/src/client/vtl_search.h"
#include "VtlSDK/src/kernel/vtl_log.h"
#include "testkit/fuzz/fuzz_driver.h"

namespace {

vtl_serv* g_set = nullptr;
const vtl_search_worker kWorker{[]() { return g_set; }, [](int, vtl_search_tick_fn) {}, [](int, vtl_search_addr_fn) {}};

std::vector<vtl_ifaddr_entry> noAddresses() { return {}; }

volatile size_t g_sink = 0;
void onResult(int, const vtlc_search_dev_info* d) {
  if (!d || !d->eid || !d->name || !d->props || !d->ip) abort();
  TollivaneFuzzReached("found device");
  g_sink = g_sink + strlen(d->eid) + strlen(d->name) + strlen(d->props) + strlen(d->ip) + d->dev_type + d->trans_port;
}

// A service with a search that never ends, so every reply reaches the message reader.
void setUp() {
  static bool done = false;
  if (done) return;
  done = true;
  vtl_log_disable_side(1);
  vtl_set_ifaddr_source(&noAddresses);
  g_set = vtl_serv_create(1);
  vtl_search_set_worker(&kWorker);
  if (vtlc_start_search_device_service(0, 29999, nullptr, onResult) != 0) abort();
  if (vtlc_scan_device(0, "127.0.0.1", "127.0.0.1", INT_MAX) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUp();
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(0x0A000001);
  // Half the inputs get a well-formed head in front, so the message bodies are explored too.
  std::vector<uint8_t> buf;
  // The second byte picks the message number; the body follows it.
  if (size > 1 && (data[0] & 1)) {
    uint32_t body = uint32_t(size - 2);
    uint8_t number = uint8_t(data[1] % 6);
    buf = {1, 7, number, 2, uint8_t(body >> 24), uint8_t(body >> 16), uint8_t(body >> 8), uint8_t(body)};
    buf.insert(buf.end(), data + 2, data + size);
  } else {
    buf.assign(data, data + size);
  }
  vtl_search_handle_packet(buf.data(), int(buf.size()), reinterpret_cast<sockaddr*>(&from), sizeof from);
  return 0;
}

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  // A reply: eid "E1", dev_info {name "n", dev_type 3, uoid_eid "U"}, trans_port 34000, encrypt_type 1.
  std::vector<uint8_t> body = {0x0A, 0x02, 'E',  '1', 0x12, 0x08, 0x0A, 0x01, 'n',  0x10,
                               0x03, 0x3A, 0x01, 'U', 0x18, 0xD0, 0x89, 0x02, 0x20, 0x01};
  std::vector<uint8_t> reply = {1, 7, 1, 2, 0, 0, 0, uint8_t(body.size())};
  reply.insert(reply.end(), body.begin(), body.end());
  seeds.push_back(reply);
  std::vector<uint8_t> wrapped = {1, 1};
  wrapped.insert(wrapped.end(), body.begin(), body.end());
  seeds.push_back(wrapped);
  // A configuration list answer: code 0, one entry {host "h", port 1}, trans_mode 2.
  // The same answer with a code no enum holds (-1).
  seeds.push_back({1, 5, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
  seeds.push_back({1, 5, 0x08, 0x00, 0x12, 0x05, 0x12, 0x01, 'h', 0x18, 0x01, 0x18, 0x02});
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"found device"}; }
