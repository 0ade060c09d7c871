#include "testkit/fuzz/json_fuzz.h"

#include <cstring>
#include <random>

namespace tk::fuzz {

size_t mutateJsonInput(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  std::mt19937_64 rng(seed);
  Json::Value v;
  if (rng() % 8 != 0 && jsonInput(data, size, v)) {
    const int changes = 1 + int(rng() % 3);
    for (int i = 0; i < changes; ++i) mutateJson(v, rng);
    const std::string text = compactJson(v);
    if (text.size() <= maxSize) {
      std::memcpy(data, text.data(), text.size());
      return text.size();
    }
  }
  return LLVMFuzzerMutate(data, size, maxSize);
}

bool jsonInput(const uint8_t* data, size_t size, Json::Value& out) {
  return size > 0 && parseJson(textInput(data, size), out);
}

std::string textInput(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace tk::fuzz
