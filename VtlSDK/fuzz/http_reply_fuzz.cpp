// The HTTP reply reader takes whatever a server sends: any bytes must give refuse, need-more or a reply
// whose body lies inside the received bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "VtlSDK/src/net/vtl_serv.h"
#include "testkit/fuzz/fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Copy into an exact-size buffer so that any read past the end is caught.
  std::vector<char> buf(data, data + size);
  int status = -7, off = -7, len = -7;
  int r = vtl_http_parse_reply(buf.data(), int(buf.size()), &status, &off, &len);
  if (r > 0) {
    TollivaneFuzzReached("reply");
    if (off < 0 || len < 0 || off + len != r || r > int(size)) abort();
  }
  return 0;
}

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  for (std::string s : {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", "HTTP/1.0 204 No\r\n\r\n",
                        "http/1.1 500 x\r\ncontent-length: 12\r\nX: y\r\n\r\n0123"})
    seeds.emplace_back(s.begin(), s.end());
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"reply"}; }
