// Page bytes from any web server reach the title reader.
#include <string>

#include "platform/media/web_view.h"
#include "testkit/fuzz/fuzz_driver.h"

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  for (const char* s : {"<html><head><title>A &amp; B</title></head></html>", "<TITLE lang=x>&#x4e2d;&#20013;</TITLE>",
                        "<title>&#99999999; &bogus; &", "<titles><title"})
    seeds.emplace_back(s, s + std::char_traits<char>::length(s));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string title = tv::media::htmlTitle(std::string(reinterpret_cast<const char*>(data), size));
  // The title never holds white space at its ends and never grows beyond the page's size times the longest
  // expansion of an entity (a 3-byte replacement for a 4-byte reference).
  if (!title.empty() && (title.front() == ' ' || title.back() == ' ')) __builtin_trap();
  if (title.size() > size) __builtin_trap();
  if (!title.empty()) TollivaneFuzzReached("title");
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"title"}; }
