// Reply headers and error bodies from the object store, any bytes.
#include <string>

#include "libObss/src/obss.h"
#include "testkit/fuzz/fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OBSS_HttpPDU pdu;
  if (size > 0) pdu.appendData(data, static_cast<long>(size));
  if (pdu.parseData() == 0) {
    TollivaneFuzzReached("reply header");
    pdu.getResult();
    pdu.getHeader("Content-Length");
    pdu.getHeader("ETag");
    pdu.isKeepalive();
    pdu.isBodyClose();
    OBSS_Operation::__parseErrorCode(404, pdu.body(), pdu.bodyLength());
  }
  OBSS_Operation::__parseErrorCode(403, reinterpret_cast<const char*>(data), size);
  return 0;
}

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  std::string r =
      "HTTP/1.1 404 Not Found\r\nConnection: keep-alive\r\nETag: \"abc\"\r\nContent-Length: 40\r\n\r\n"
      "<?xml version=\"1.0\"?><Error><Code>NoSuchKey</Code></Error>";
  seeds.emplace_back(r.begin(), r.end());
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"reply header"}; }
