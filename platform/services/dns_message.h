// DNS messages as multicast DNS carries them: the queries our DNS-SD querier sends and the answers it reads.
// Reading checks every length, count and name (compression pointers only backwards, at most 255 bytes a
// name), so a damaged or hostile answer is dropped whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tv::dnssd {

enum RecordType : uint16_t { kTypeA = 1, kTypePTR = 12, kTypeTXT = 16, kTypeAAAA = 28, kTypeSRV = 33, kTypeANY = 255 };

// A name as its labels ("Lamp 1", "_easylink", "_tcp", "local"); a label may hold dots.
using Name = std::vector<std::string>;
// Compares names as DNS does (ASCII letters without case).
bool sameName(const Name& a, const Name& b);
// "_easylink._tcp" + "local." -> {"_easylink", "_tcp", "local"}; empty labels dropped.
Name nameFromDotted(const std::string& dotted);

struct Record {
  Name name;
  uint16_t type = 0;
  uint32_t ttl = 0;
  // PTR target or SRV target.
  Name target;
  uint16_t port = 0, priority = 0, weight = 0;
  std::string address;         // A: dotted IPv4
  std::vector<uint8_t> rdata;  // TXT and anything else, as sent
};

struct Message {
  uint16_t id = 0;
  bool response = false;
  std::vector<Record> answers;  // answers, authorities and additionals together
};

// A query for `name` of each type, asking for unicast answers (the QU bit) when `unicast`.
std::vector<uint8_t> encodeQuery(const Name& name, const std::vector<uint16_t>& types, bool unicast);
// Nothing when the bytes are not a well-formed message.
std::optional<Message> parseMessage(const uint8_t* data, size_t size);

}  // namespace tv::dnssd
