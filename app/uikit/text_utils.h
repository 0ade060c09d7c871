// Text helpers the kit shares: lengths and indices in UTF-16 units (the platform's string length), ICU
// whole-text regular-expression matching, the platform's numeric readings of a text, and the filling of a
// string-table format.
#pragma once

#include <cstdint>
#include <string>

namespace tv::uikit {

// Length of UTF-8 `text` in UTF-16 units.
unsigned long utf16Length(const std::string& text);

// Whether the whole of `text` matches the ICU regular expression `pattern` (the predicate MATCHES).
// A pattern ICU cannot compile matches nothing. Compiled patterns are kept, so repeated rules are cheap.
bool matchesWhole(const std::string& pattern, const std::string& text);

// intValue / integerValue / doubleValue of a text: leading blanks skipped, an optional sign, the digits
// that follow; 0 when there are none. Out-of-range integers saturate.
int32_t intValue(const std::string& text);
int64_t integerValue(const std::string& text);
double doubleValue(const std::string& text);

// Removes white space and line breaks (Unicode's sets) from both ends.
std::string trimWhitespaceAndNewlines(const std::string& text);

// A string-table format with its first "%@" filled with `arg`. A format without one stays as it is, or, when
// `joinWhenMissing` is given, is followed by it and `arg`.
std::string fillFirst(const std::string& format, const std::string& arg, const char* joinWhenMissing = nullptr);

// A field's name and its value as the phone's language writes them ("field_format"): "Card number: VC-0001",
// "卡号：VC-0001".
std::string fieldText(const std::string& name, const std::string& value);

// A size as a person reads it on a phone: the number, a space and the largest unit it reaches (1 KB = 1024
// bytes), with at most two decimals and no trailing zeros: "0 B", "512 B", "1.5 KB", "29.11 GB", "30 GB".
// A negative or unreadable size reads as 0 B.
std::string byteSizeText(double bytes);
// The same for a size counted in megabytes, as the devices report their cards.
inline std::string megabyteSizeText(double megabytes) { return byteSizeText(megabytes * 1048576.0); }

// UTF-8 `text` percent-encoded as a URL component: letters, digits and "-._~" (and "/" with `keepSlash`) stay,
// every other byte becomes %XX in upper-case hex.
std::string percentEncode(const std::string& text, bool keepSlash = false);

}  // namespace tv::uikit
