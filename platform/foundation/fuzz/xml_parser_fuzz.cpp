// Hostile XML through the event-driven parser, with and without namespace processing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/xml_parser.h"
#include "testkit/fuzz/fuzz_driver.h"

namespace {
// Adds up the sizes of what the parser reports, which shows whether any name or text came through.
struct Sink : NSXMLParserDelegate {
  size_t bytes = 0;
  void parserDidStartElement(NSXMLParser&, const std::string& n, const std::string& u, const std::string& q,
                             const std::map<std::string, std::string>& a) override {
    // `a.size()` is the number of attributes, not their length.
    bytes += n.size() + u.size() + q.size() + a.size();
  }
  void parserFoundCharacters(NSXMLParser& p, const std::string& s) override {
    bytes += s.size();
    // Stops the parse once the total passes 1048576. Element names count towards it, but the test
    // is made only when text arrives.
    if (bytes > (1u << 20)) p.abortParsing();
  }
};
}  // namespace

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  for (std::string s : {"<root><retcode>0</retcode><domainlist><domain name=\"a\"><ip>1.2.3.4</ip></domain>"
                        "</domainlist></root>",
                        "<a:r xmlns:a=\"urn:x\"><a:b c=\"d\">t&amp;</a:b></a:r>"})
    seeds.emplace_back(s.begin(), s.end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool ns : {false, true}) {
    // A new sink for each pass keeps the first pass's count out of the second.
    auto sink = std::make_shared<Sink>();
    NSXMLParser p(std::vector<uint8_t>(data, data + size));
    p.delegate = sink;
    p.shouldProcessNamespaces = ns;
    p.parse();
    if (sink->bytes > 0) TollivaneFuzzReached(ns ? "namespaced elements" : "elements");
  }
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  // The same names that LLVMFuzzerTestOneInput passes to TollivaneFuzzReached.
  decoders = {"elements", "namespaced elements"};
}
