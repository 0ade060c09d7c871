// The harness for fuzz targets over JSON reply handlers (the facade's device replies, the shell's web replies and
// pushes, each screen folder's handlers). A target's inputs are JSON texts; its seeds are real replies captured
// from the simulated world (docs/DEVELOPING.md, "Reading outside values"), kept in its corpus folder. With
// TK_FUZZ_JSON_MUTATOR() in the target, each input is a seed reply with one to three hostile changes to its
// values (json_hostile.h: every JSON type, extreme numbers, missing keys, nested junk, its own keys with other
// keys' values); one input in eight has its bytes changed instead, so the parsers see broken text too. The same
// target builds with libFuzzer, which calls the same mutator.
//
//   #include "testkit/fuzz/json_fuzz.h"
//   TK_FUZZ_JSON_MUTATOR()
//   extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
//     Json::Value reply;
//     if (!tk::fuzz::jsonInput(data, size, reply)) return 0;
//     TollivaneFuzzReached("my handler");
//     handler(reply);
//     return 0;
//   }
#pragma once

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/fuzz/fuzz_driver.h"
#include "testkit/fuzz/json_hostile.h"

namespace tk::fuzz {

// The mutator behind TK_FUZZ_JSON_MUTATOR (libFuzzer's LLVMFuzzerCustomMutator contract).
size_t mutateJsonInput(uint8_t* data, size_t size, size_t maxSize, unsigned int seed);
// The input as a JSON value (any top-level value); false when the bytes are no JSON text.
bool jsonInput(const uint8_t* data, size_t size, Json::Value& out);
// The input's bytes as a text.
std::string textInput(const uint8_t* data, size_t size);
// A seed's text as input bytes.
inline std::vector<uint8_t> seedBytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
// The fixture a target builds on its first input and keeps for the run: it is never released, as the process ends
// with the driver.
template <class Rig>
Rig& runRig() {
  static Rig* r = new Rig;
  return *r;
}

}  // namespace tk::fuzz

#define TK_FUZZ_JSON_MUTATOR()                                                                               \
  extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) { \
    return tk::fuzz::mutateJsonInput(data, size, maxSize, seed);                                             \
  }
