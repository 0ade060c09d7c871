// Text encodings of device replies and files: GBK (GB 18030), UTF-8 and UTF-16, through iconv.
// Strings are UTF-8 std::string throughout the system; these convert bytes in another encoding to and
// from them, failing (nullopt) where the phone's initWithData:encoding: / dataUsingEncoding: give nil.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

typedef unsigned long NSStringEncoding;
constexpr NSStringEncoding NSASCIIStringEncoding = 1;
constexpr NSStringEncoding NSUTF8StringEncoding = 4;
constexpr NSStringEncoding NSISOLatin1StringEncoding = 5;
constexpr NSStringEncoding NSUnicodeStringEncoding = 10;  // UTF-16 with a byte-order mark
constexpr NSStringEncoding NSUTF16StringEncoding = NSUnicodeStringEncoding;
constexpr NSStringEncoding NSUTF16BigEndianStringEncoding = 0x90000100;
constexpr NSStringEncoding NSUTF16LittleEndianStringEncoding = 0x94000100;

// Core Foundation encodings the system's code names, and their bridge.
typedef uint32_t CFStringEncoding;
constexpr CFStringEncoding kCFStringEncodingGBK_95 = 0x0631;
constexpr CFStringEncoding kCFStringEncodingGB_18030_2000 = 0x0632;
constexpr NSStringEncoding CFStringConvertEncodingToNSStringEncoding(CFStringEncoding e) { return 0x80000000UL | e; }
// The Chinese encoding device replies use (GB 18030, a superset of GBK and GB 2312).
constexpr NSStringEncoding kGBKStringEncoding =
    CFStringConvertEncodingToNSStringEncoding(kCFStringEncodingGB_18030_2000);

namespace tv {

// initWithData:encoding: — the bytes read in `encoding` as UTF-8, nullopt when they are not valid text in it
// (or the encoding is unknown).
std::optional<std::string> stringWithData(const void* bytes, size_t length, NSStringEncoding encoding);
inline std::optional<std::string> stringWithData(const std::vector<uint8_t>& data, NSStringEncoding encoding) {
  return stringWithData(data.data(), data.size(), encoding);
}
// dataUsingEncoding: — UTF-8 text in `encoding`, nullopt when the text is not valid UTF-8 or a character has
// no form in the encoding. NSUnicodeStringEncoding writes a byte-order mark and little-endian units.
std::optional<std::vector<uint8_t>> dataUsingEncoding(const std::string& text, NSStringEncoding encoding);
bool canBeConvertedToEncoding(const std::string& text, NSStringEncoding encoding);

// Any conversion iconv knows, by its names ("GBK", "UTF-16LE", ...); nullopt on an invalid or incomplete
// sequence or an unknown name.
std::optional<std::vector<uint8_t>> iconvConvert(const void* bytes, size_t length, const char* from, const char* to);

// Appends one code point as UTF-8; surrogates and values above U+10FFFF are written as U+FFFD.
void appendUtf8(std::string& out, uint32_t codePoint);
// The character a one-letter backslash escape stands for (n, t, r, a, b, f, v); any other letter, among them
// the backslash and the quotes, stands for itself.
char unescapeLetter(char e);

}  // namespace tv
