/*
 * Decodes string-table text and parses it into a map, finds the placeholders in format texts, and
 * keeps a process-wide set of look-ups that had no text. Parsing first brings the bytes to UTF-8,
 * then a one-pass parser reads key, separator, value and semicolon, storing each entry as soon as
 * it is complete. The set of missing look-ups is shared between threads: an atomic switch decides
 * whether to record, and a mutex guards the set itself.
 */
#include "platform/foundation/localization.h"

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/foundation/text_encoding.h"

namespace tv {
namespace {

// UTF-16 code units to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(const std::vector<uint16_t>& units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t u = units[i];
    // A high surrogate followed by a low one makes one code point: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600. The extra increment then skips the low half.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      appendUtf8(out, 0xFFFD);
    } else {
      appendUtf8(out, u);
    }
  }
  return out;
}

std::string toUtf8(const std::string& raw) {
  if (raw.size() >= 2) {
    auto b0 = static_cast<uint8_t>(raw[0]), b1 = static_cast<uint8_t>(raw[1]);
    bool le = b0 == 0xFF && b1 == 0xFE, be = b0 == 0xFE && b1 == 0xFF;
    if (le || be) {
      std::vector<uint16_t> units;
      // Starts past the mark and takes whole pairs, so an odd last byte is dropped. The bytes 41
      // 00 in little-endian and 00 41 in big-endian both give 0x0041.
      for (size_t i = 2; i + 1 < raw.size(); i += 2) {
        auto lo = static_cast<uint8_t>(raw[i + (le ? 0 : 1)]), hi = static_cast<uint8_t>(raw[i + (le ? 1 : 0)]);
        units.push_back(static_cast<uint16_t>(lo | (hi << 8)));
      }
      return utf16ToUtf8(units);
    }
  }
  if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) return raw.substr(3);
  return raw;
}

class Parser {
 public:
  explicit Parser(const std::string& s) : s_(s) {}

  bool run(std::map<std::string, std::string>& entries, std::string* error) {
    for (;;) {
      if (!skipSpace()) return failAt(error, "unterminated comment");
      if (pos_ >= s_.size()) return true;
      std::string key, value;
      if (!token(key)) return failAt(error, "expected a key");
      if (!skipSpace()) return failAt(error, "unterminated comment");
      if (peek() == ';') {  // "key"; stands for "key" = "key";
        ++pos_;
        std::string same = key;
        entries.insert_or_assign(std::move(key), std::move(same));
        continue;
      }
      if (peek() != '=') return failAt(error, "expected '='");
      ++pos_;
      if (!skipSpace()) return failAt(error, "unterminated comment");
      if (!token(value)) return failAt(error, "expected a value");
      if (!skipSpace()) return failAt(error, "unterminated comment");
      if (peek() != ';') return failAt(error, "expected ';'");
      ++pos_;
      // Stored only once the semicolon is seen, so an entry that breaks off leaves nothing behind.
      entries.insert_or_assign(std::move(key), std::move(value));
    }
  }

 private:
  // Gives NUL at the end of the text, which matches none of the expected characters, so a text
  // that breaks off ends in an error rather than a read past the end.
  char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }

  bool failAt(std::string* error, const char* what) {
    if (error) {
      size_t line = 1;
      for (size_t i = 0; i < pos_ && i < s_.size(); ++i)
        if (s_[i] == '\n') ++line;
      *error = "line " + std::to_string(line) + ": " + what;
    }
    return false;
  }

  // Skips blanks and comments; false on a comment that never ends.
  bool skipSpace() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
        size_t end = s_.find("*/", pos_ + 2);
        if (end == std::string::npos) return false;
        pos_ = end + 2;
      } else {
        break;
      }
    }
    return true;
  }

  static bool bareChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '$' || c == ':' || c == '/' || c == '-' || static_cast<unsigned char>(c) >= 0x80;
  }

  // An unquoted word ends at the first character outside bareChar; an empty one is an error, while
  // a quoted "" is accepted.
  bool token(std::string& out) {
    if (peek() == '"') return quoted(out);
    size_t start = pos_;
    while (pos_ < s_.size() && bareChar(s_[pos_])) ++pos_;
    out = s_.substr(start, pos_ - start);
    return !out.empty();
  }

  bool quoted(std::string& out) {
    ++pos_;                         // opening quote
    std::vector<uint16_t> pending;  // \U escapes, joined so surrogate pairs combine
    auto flush = [&] {
      if (!pending.empty()) out += utf16ToUtf8(pending);
      pending.clear();
    };
    while (pos_ < s_.size()) {
      // A run of plain characters goes in at once: most texts have no escape at all.
      size_t plain = pos_;
      while (plain < s_.size() && s_[plain] != '"' && s_[plain] != '\\') ++plain;
      if (plain > pos_) {
        flush();
        out.append(s_, pos_, plain - pos_);
        pos_ = plain;
        continue;
      }
      char c = s_[pos_++];
      if (c == '"') {
        flush();
        return true;
      }
      if (c != '\\') {
        flush();
        out += c;
        continue;
      }
      if (pos_ >= s_.size()) return false;
      char e = s_[pos_++];
      if (e == 'U' || e == 'u') {
        uint16_t unit = 0;
        int digits = 0;
        // One to four hex digits are taken: 00e9 builds 0, 0, 0xE, 0xE9. The | 0x20 folds A-F to
        // lower case.
        while (digits < 4 && pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_]))) {
          char h = s_[pos_++];
          unit = static_cast<uint16_t>(unit * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10));
          ++digits;
        }
        if (digits == 0) return false;
        // Held back until a character that is no such escape arrives, so \Ud83d\Ude00 joins into
        // one code point instead of two replacement characters.
        pending.push_back(unit);
        continue;
      }
      flush();
      // \0 ends a C text; the other letters are the common escapes, and \" \\ \' and anything else stand
      // for themselves.
      out += e == '0' ? '\0' : tv::unescapeLetter(e);
    }
    return false;  // no closing quote
  }

  // Held by reference: the text must outlive the parser, which is why parseStringsTable keeps the
  // decoded copy in a local of its own.
  const std::string& s_;
  size_t pos_ = 0;
};

}  // namespace

std::vector<FormatPlaceholder> formatPlaceholders(const std::string& text) {
  std::vector<FormatPlaceholder> out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 < text.size() && text[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    // strchr also finds the terminating NUL of its set, so a NUL in the text is ruled out first.
    auto oneOf = [&](const char* set) { return j < text.size() && text[j] && std::strchr(set, text[j]); };
    while (oneOf("-+#0123456789.$*")) ++j;  // not the space flag: "5% off" is text
    while (oneOf("hlqzjtL")) ++j;
    if (oneOf("@dDiuUxXoOfFeEgGaAcCsSp")) {
      // For "%1$@" at 0 the scan passes 1 and $, stops at @ with j = 3 and records length 4.
      // Without a conversion letter i stays put and the search goes on with the next character.
      out.push_back({i, j - i + 1});
      i = j;
    }
  }
  return out;
}

bool parseStringsTable(const std::string& text, std::map<std::string, std::string>& entries, std::string* error) {
  std::string utf8 = toUtf8(text);
  Parser p(utf8);
  return p.run(entries, error);
}

namespace {
std::atomic<bool> gRecordMissing{false};
std::mutex gMissingMu;
std::set<std::string> gMissing;  // guarded by gMissingMu
}  // namespace

void setRecordsMissingStrings(bool on) { gRecordMissing = on; }

std::set<std::string> missingStrings() {
  std::lock_guard<std::mutex> g(gMissingMu);
  return gMissing;
}

void clearMissingStrings() {
  std::lock_guard<std::mutex> g(gMissingMu);
  gMissing.clear();
}

void noteMissingString(const std::string& language, const std::string& table, const std::string& key) {
  // Tested before the lock, so look-ups cost no locking while recording is off. Switching it off
  // keeps what was recorded.
  if (!gRecordMissing) return;
  std::lock_guard<std::mutex> g(gMissingMu);
  gMissing.insert(language + "/" + table + ": " + key);
}

}  // namespace tv
