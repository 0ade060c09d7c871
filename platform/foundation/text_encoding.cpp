/*
 * Turns bytes in a given encoding into UTF-8 and back. Both directions map the encoding constant
 * to an iconv name and then share one conversion loop that grows its output as needed. An unmapped
 * encoding, a failed open or malformed input gives nullopt, with no partial result. Two helpers
 * work without iconv: one writes a single code point, the other resolves one-letter escapes.
 */
#include "platform/foundation/text_encoding.h"

#include <errno.h>
#include <iconv.h>

namespace tv {
namespace {

const char* iconvName(NSStringEncoding e) {
  switch (e) {
    case NSASCIIStringEncoding:
      return "ASCII";
    case NSUTF8StringEncoding:
      return "UTF-8";
    case NSISOLatin1StringEncoding:
      return "ISO-8859-1";
    case NSUnicodeStringEncoding:
      return "UTF-16";
    case NSUTF16BigEndianStringEncoding:
      return "UTF-16BE";
    case NSUTF16LittleEndianStringEncoding:
      return "UTF-16LE";
    case CFStringConvertEncodingToNSStringEncoding(kCFStringEncodingGB_18030_2000):
      return "GB18030";
    case CFStringConvertEncodingToNSStringEncoding(kCFStringEncodingGBK_95):
      return "GBK";
    default:
      return nullptr;
  }
}

}  // namespace

std::optional<std::vector<uint8_t>> iconvConvert(const void* bytes, size_t length, const char* from, const char* to) {
  // One descriptor per call: an iconv_t keeps shift state and may not be shared between threads.
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // Ten input bytes get 36 bytes of room; the fixed 16 leaves space for a byte-order mark even
  // when the input is tiny.
  std::vector<uint8_t> out(length * 2 + 16);
  char* in = const_cast<char*>(static_cast<const char*>(bytes));
  size_t inLeft = length;
  size_t used = 0;
  bool ok = true;
  for (;;) {
    // Worked out anew on each pass, because a resize may move the buffer.
    char* dst = reinterpret_cast<char*>(out.data()) + used;
    size_t outLeft = out.size() - used;
    size_t r = inLeft ? iconv(cd, &in, &inLeft, &dst, &outLeft) : iconv(cd, nullptr, nullptr, &dst, &outLeft);
    used = out.size() - outLeft;
    if (r != static_cast<size_t>(-1)) {
      if (inLeft == 0) {
        // Flush any final shift sequence once the input is consumed.
        dst = reinterpret_cast<char*>(out.data()) + used;
        outLeft = out.size() - used;
        if (iconv(cd, nullptr, nullptr, &dst, &outLeft) == static_cast<size_t>(-1)) ok = false;
        used = out.size() - outLeft;
        break;
      }
      continue;
    }
    if (errno == E2BIG) {
      // iconv has already moved in and inLeft past what it converted, so the next pass resumes
      // there and appends after used.
      out.resize(out.size() * 2);
      continue;
    }
    ok = false;  // EILSEQ or EINVAL: not valid text
    break;
  }
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(used);
  return out;
}

std::optional<std::string> stringWithData(const void* bytes, size_t length, NSStringEncoding encoding) {
  const char* name = iconvName(encoding);
  if (!name) return std::nullopt;
  // Tested after the name, so an unknown encoding fails even for empty input.
  if (length == 0) return std::string();
  auto out = iconvConvert(bytes, length, name, "UTF-8");
  if (!out) return std::nullopt;
  return std::string(out->begin(), out->end());
}

std::optional<std::vector<uint8_t>> dataUsingEncoding(const std::string& text, NSStringEncoding encoding) {
  const char* name = iconvName(encoding);
  if (!name) return std::nullopt;
  // The name "UTF-16" would leave the mark and byte order to iconv, so both are fixed here: "A"
  // gives FF FE 41 00, and empty text gives the mark alone.
  if (encoding == NSUnicodeStringEncoding) {
    auto units = iconvConvert(text.data(), text.size(), "UTF-8", "UTF-16LE");
    if (!units) return std::nullopt;
    units->insert(units->begin(), {0xFF, 0xFE});
    return units;
  }
  return iconvConvert(text.data(), text.size(), "UTF-8", name);
}

bool canBeConvertedToEncoding(const std::string& text, NSStringEncoding encoding) {
  return dataUsingEncoding(text, encoding).has_value();
}

void appendUtf8(std::string& out, uint32_t cp) {
  // Replaced before the length is chosen, so a bad value takes the three-byte branch and comes out
  // as EF BF BD.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+4E2D becomes E4 B8 AD: the top 4 bits, then two groups of 6.
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Numeric escapes are not decoded: 'u' or 'x' comes back as itself, so a caller must handle those
// first.
char unescapeLetter(char e) {
  switch (e) {
    case 'n':
      return '\n';
    case 't':
      return '\t';
    case 'r':
      return '\r';
    case 'a':
      return '\a';
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'v':
      return '\v';
    default:
      return e;
  }
}

}  // namespace tv
