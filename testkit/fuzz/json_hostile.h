// Hostile JSON: the values a server, a device or a push may send where the application expects others, and
// the changes that put them into a real reply. Shared by the JSON fuzz targets (json_fuzz.h) and the hostile
// world (`tollivane_demo --hostile SEED`, testkit/world/world_hostile.h).
#pragma once

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tk::fuzz {

// Every JSON type, the numbers at the edges of 32 and 64 bits and beyond them (2^31, 2^32, 2^63, 2^64 - 1,
// integral reals such as 1e19 and 1e300, fractions), numbers given as texts, empty and odd texts, and nested
// junk (empty and mixed containers, nesting 40 deep). Built once; the order never changes, so an index replays.
const std::vector<Json::Value>& hostileValues();

// One hostile change to `root`, chosen by `rng`: a value of the tree (the root included) replaced by a hostile
// value, by the same number as a text or the text's number, or wrapped in a container; a member or an element
// removed; a member of a dictionary copied under another member's key. Returns what it did, for a log line
// ("/root/data/0/id = 18446744073709551615").
std::string mutateJson(Json::Value& root, std::mt19937_64& rng);

// The hostile world's change: every `every`-th value of the tree (in document order; the root, an envelope's only
// container member and that member's "result" verdict left out), starting at `turn` modulo `every`, and at least
// one, replaced by a hostile value drawn from `pick` and the value's place. Returns what it did, a line per value
// (as mutateJson's).
std::vector<std::string> replaceInTurn(Json::Value& root, uint64_t turn, uint64_t pick, unsigned every);

// A JSON text of `value` without blanks, as services write it.
std::string compactJson(const Json::Value& value);
// `text` parsed as JSON (any top-level value); false when it is no JSON.
bool parseJson(const std::string& text, Json::Value& out);

}  // namespace tk::fuzz
