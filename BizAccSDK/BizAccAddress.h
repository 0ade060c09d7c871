// Checks on service addresses that come from the downloaded address file.
#pragma once
#include <string>

std::string BizAccTrim(const std::string& text);
// True for a host name (letters, digits, '-', dot-separated labels), a dotted IPv4 address or an IPv6
// address; with `allowPort`, optionally followed by ":port" (1 to 65535; IPv6 then in brackets).
bool BizAccIsHostAddress(const std::string& text, bool allowPort);
