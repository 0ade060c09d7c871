// A form-encoded query (or POST body) as the fake services in the screen tests read it: each pair split at its
// first '=', both sides plus- and percent-decoded, a later key winning.
#pragma once

#include <map>
#include <string>

namespace tk {

// '+' as a space and "%hh" as its byte; a '%' without two characters after it stays as it is.
inline std::string formDecoded(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i] == '+' ? ' ' : s[i];
    }
  }
  return out;
}

// The query's pairs, each side decoded by `decode`.
template <typename Decode = std::string (*)(const std::string&)>
std::map<std::string, std::string> formQuery(const std::string& query, Decode decode = formDecoded) {
  std::map<std::string, std::string> out;
  size_t at = 0;
  while (at <= query.size()) {
    const size_t amp = query.find('&', at);
    const std::string part = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
    const size_t eq = part.find('=');
    if (!part.empty()) out[decode(part.substr(0, eq))] = eq == std::string::npos ? "" : decode(part.substr(eq + 1));
    if (amp == std::string::npos) break;
    at = amp + 1;
  }
  return out;
}

}  // namespace tk
