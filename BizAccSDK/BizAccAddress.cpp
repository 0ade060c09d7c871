#include "BizAccSDK/BizAccAddress.h"

#include <arpa/inet.h>

#include <cctype>

std::string BizAccTrim(const std::string& text) {
  size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = text.find_last_not_of(" \t\r\n");
  return text.substr(b, e - b + 1);
}

namespace {
bool IsHostName(const std::string& h) {
  if (h.empty() || h.size() > 253) return false;
  size_t label = 0;
  for (size_t i = 0; i < h.size(); ++i) {
    char c = h[i];
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
      continue;
    }
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
    if ((c == '-' && label == 0) || ++label > 63) return false;
  }
  return label > 0 && h.back() != '-';
}

bool IsPort(const std::string& p) {
  if (p.empty() || p.size() > 5) return false;
  for (char c : p)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  long v = std::stol(p);
  return v >= 1 && v <= 65535;
}

bool IsV6(const std::string& h) {
  in6_addr a;
  return inet_pton(AF_INET6, h.c_str(), &a) == 1;
}
}  // namespace

bool BizAccIsHostAddress(const std::string& text, bool allowPort) {
  if (IsV6(text)) return true;
  if (text.empty()) return false;
  if (text[0] == '[') {
    size_t close = text.find(']');
    if (!allowPort || close == std::string::npos || !IsV6(text.substr(1, close - 1))) return false;
    if (close + 1 == text.size()) return true;
    return text[close + 1] == ':' && IsPort(text.substr(close + 2));
  }
  size_t colon = text.find(':');
  if (colon == std::string::npos) return IsHostName(text);
  return allowPort && IsHostName(text.substr(0, colon)) && IsPort(text.substr(colon + 1));
}
