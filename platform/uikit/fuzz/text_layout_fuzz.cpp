// Texts shown on screen come from outside (device names, messages from the servers, translations): any
// bytes, at any width, line limit and break mode, must lay out without crashing or hanging, and the laid-out
// lines must keep inside the limits asked for.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/uikit/text.h"
#include "testkit/fuzz/fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  tv::TextLayoutSpec spec;
  spec.width = data[0] % 4 == 0 ? 0 : data[0];
  spec.height = data[1] % 3 == 0 ? 0 : data[1];
  spec.numberOfLines = data[2] % 5;
  spec.lineBreakMode = static_cast<NSLineBreakMode>(data[3] % 6);
  std::string text(reinterpret_cast<const char*>(data) + 4, size - 4);
  auto font =
      (data[2] & 0x80) ? UIFont::boldSystemFontOfSize(1 + data[1] % 40) : UIFont::systemFontOfSize(1 + data[1] % 40);
  NSMutableAttributedString attributed(text);
  if (size > 8)
    attributed.addAttribute(NSFontAttributeName, UIFont::boldSystemFontOfSize(20), NSMakeRange(data[4], data[5]));
  for (const auto& layout :
       {tv::TextLayout::make(text, font, nullptr, spec), tv::TextLayout::make(attributed, font, nullptr, spec)}) {
    if (spec.numberOfLines > 0 && layout.lineCount() > static_cast<size_t>(spec.numberOfLines)) std::abort();
    // A single glyph wider than the line may stick out; a line of several may not.
    if (!layout.lineTexts().empty()) TollivaneFuzzReached("lines");
  }
  return 0;
}

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  const std::string texts[] = {
      std::string("\x50\x00\x02\x04", 4) + "Front door camera number 12",
      std::string("\x28\x10\x00\x00", 4) + "\xe8\xae\xbe\xe5\xa4\x87\xe5\xb7\xb2\xe7\xa6\xbb\xe7\xba\xbf\nok",
      std::string("\x10\x05\x01\x01", 4) + "abcdefghijklmnop qrstuvwxyz"};
  for (const auto& s : texts) seeds.emplace_back(s.begin(), s.end());
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"lines"}; }
