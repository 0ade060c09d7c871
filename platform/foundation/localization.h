// The phone's string-table text format: `"key" = "value";` entries with C-style comments, backslash escapes
// (\" \\ \n \t \r \0 and \Uxxxx for a UTF-16 code unit) and bare words allowed for keys and values.
// Files are UTF-8 (a byte-order mark is skipped) or UTF-16 with a byte-order mark.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace tv {

// Parses `text` into `entries` (a later duplicate wins). On a syntax error the entries before it are kept,
// `error` tells the line, and false is returned.
bool parseStringsTable(const std::string& text, std::map<std::string, std::string>& entries,
                       std::string* error = nullptr);

// A placeholder of a format text ("%@", "%d", "%ld", "%.2f", "%1$@"): where it starts and how long it is.
struct FormatPlaceholder {
  size_t at = 0;
  size_t length = 0;
};
// The placeholders of `text` in order; "%%" is a literal "%", and a "%" that starts no placeholder is text.
std::vector<FormatPlaceholder> formatPlaceholders(const std::string& text);

// Keys looked up with no text in the current language's table, as "<language>/<table>: <key>": the test
// build's check that every text a built screen shows has one. Recording is off until switched on. Any thread.
void setRecordsMissingStrings(bool on);
std::set<std::string> missingStrings();
void clearMissingStrings();
// Called by the bundle for each look-up that found no text.
void noteMissingString(const std::string& language, const std::string& table, const std::string& key);

}  // namespace tv
