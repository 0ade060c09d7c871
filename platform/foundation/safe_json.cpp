/*
 * Turns outside text into a Json::Value, and reads or edits such values without calling a jsoncpp
 * accessor on a type it would throw for. parse walks the bytes itself first, so size, nesting,
 * stray bytes and UTF-8 are settled before the reader starts. The reading functions switch on the
 * value's type, and texts go through small scanners that stop at the first character that does not
 * fit. The array edits build a new array and swap it in at the end, so a refused call leaves its
 * input as it was.
 */
#include "platform/foundation/safe_json.h"

#include <json/reader.h>

#include <charconv>
#include <cmath>
#include <exception>
#include <memory>

namespace safe {
namespace {

// 2^64 needs 65 bits, hence the 128-bit type, which also holds the whole signed and unsigned
// 64-bit ranges side by side.
constexpr __int128 kTwo64 = static_cast<__int128>(1) << 64;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The leading whole number of a text (blanks, a sign, digits), as the platform's intValue reads it: 0 when no
// digit follows; nothing when it lies beyond 2^64 either way.
std::optional<__int128> leadingWhole(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && isBlank(s[i])) ++i;
  bool negative = false;
  // Takes one sign of either kind; a second one ends the number before any digit, so "--5" reads
  // 0.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  __int128 n = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    n = n * 10 + (s[i] - '0');
    // Checked after each digit, so n is at most 2^64 before the next multiplication and cannot
    // overflow 128 bits, however many digits follow. 2^64 itself passes here and is left to the
    // caller's range check.
    if (n > kTwo64) return std::nullopt;
  }
  return negative ? -n : n;
}

// Whether a decimal number text (digits, a point, an exponent; no sign) lies below 1 in size: its digits before
// the point (leading zeros aside), or minus the zeros after the point, plus its exponent, are not above 0.
bool magnitudeBelowOne(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == '0') ++i;
  // The power of ten of the first non-zero digit, counted from the point: "123.4" gives 3, "0.001"
  // gives -2. With "0.00012e3" it is -3, the exponent adds 3, and the sum 0 means below 1 (the
  // value is 0.12).
  long order = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++order, ++i;
  if (order == 0 && i < s.size() && s[i] == '.')
    for (++i; i < s.size() && s[i] == '0'; ++i) --order;
  const size_t e = s.find_first_of("eE");
  long exponent = 0;
  if (e != std::string_view::npos) {
    size_t j = e + 1;
    const bool negative = j < s.size() && s[j] == '-';
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    // The bound keeps exponent under a million, so a long run of digits cannot overflow it. No
    // digit test is needed, because the caller cuts the text right after the exponent's digits.
    for (; j < s.size() && exponent < 100000; ++j) exponent = exponent * 10 + (s[j] - '0');
    if (negative) exponent = -exponent;
  }
  return order + exponent <= 0;
}

// The leading decimal number of a text (blanks, a sign, digits with a point, an exponent), as the platform's
// doubleValue reads it: 0 when there is none; nothing beyond a double's range.
std::optional<double> leadingNumber(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && isBlank(s[i])) ++i;
  const size_t start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++digits;
  if (i < s.size() && s[i] == '.')
    for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++digits;
  // Words such as "inf" and "nan" stop here and read 0, so from_chars, which would accept them,
  // does not see them.
  if (digits == 0) return 0.0;
  size_t end = i;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    const size_t expStart = j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    // An exponent counts only with a digit of its own: "2e" and "2e+x" keep end before the 'e' and
    // read 2.
    if (j > expStart) end = j;
  }
  // from_chars takes no leading '+'.
  const size_t from = s[start] == '+' ? start + 1 : start;
  double d = 0;
  const auto r = std::from_chars(s.data() + from, s.data() + end, d, std::chars_format::general);
  // from_chars gives the same error for too small and too large and leaves d unset, so the text
  // itself must tell them apart: "1e-400" gives 0, "1e400" gives nothing.
  if (r.ec == std::errc::result_out_of_range) {
    // Too small for a double reads 0, as the platform reads it; too large is beyond the range.
    return magnitudeBelowOne(s.substr(from, end - from)) ? std::optional<double>(0.0) : std::nullopt;
  }
  if (r.ec != std::errc() || !std::isfinite(d)) return std::nullopt;
  return d;
}

// The length of the UTF-8 sequence at `p` (at most `left` bytes there), or 0 when it is none: overlong forms,
// surrogates and code points past U+10FFFF are none, as the platform's decoder has them.
size_t utf8Sequence(const unsigned char* p, size_t left) {
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  size_t n;
  uint32_t cp;
  // C0 and C1 are left out because they could only begin overlong two-byte forms, which is why the
  // check at the end has no case for n == 2.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, cp = c & 0x07;
  } else {
    return 0;
  }
  // Must come before the loop, which would otherwise read past the end when the text stops in the
  // middle of a sequence.
  if (left < n) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 0x02, 0x82, 0x20AC.
    cp = (cp << 6) | (p[k] & 0x3F);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// One pass over the text before the reader sees it: the nesting (outside strings), what no JSON holds outside a
// string (a comment, a NUL, which the reader would take as the text's end) and whether every byte is UTF-8.
struct Scan {
  // The deepest level reached, while the local depth in scan is the current one.
  unsigned depth = 0;
  bool foreign = false;
  bool utf8 = true;
};

Scan scan(std::string_view t, unsigned stopPast) {
  Scan out;
  unsigned depth = 0;
  bool inString = false;
  const auto* p = reinterpret_cast<const unsigned char*>(t.data());
  for (size_t i = 0; i < t.size();) {
    const unsigned char c = p[i];
    if (c >= 0x80) {
      const size_t n = utf8Sequence(p + i, t.size() - i);
      if (n == 0) {
        out.utf8 = false;
        // Moves on by one byte only, so a cut-off sequence just before a closing quote does not
        // swallow the quote and upset the string tracking.
        ++i;
      } else {
        i += n;
      }
      continue;
    }
    ++i;
    if (inString) {
      // Skipping the next character keeps an escaped quote from ending the string. A backslash as
      // the last byte leaves i one past the size, which the loop's < test also ends on.
      if (c == '\\')
        ++i;  // the escaped character, whatever it is (a backslash before a byte past 0x7F is no JSON anyway)
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > out.depth) out.depth = depth;
      // After this early return foreign and utf8 cover just the part read so far, so the caller
      // must test depth first.
      if (out.depth > stopPast) return out;
    } else if (c == '}' || c == ']') {
      // A stray closing bracket must not wrap the unsigned counter; the reader refuses such a text
      // later.
      if (depth > 0) --depth;
    } else if (c == '/' || c == 0) {
      out.foreign = true;
    }
  }
  return out;
}

// The text with every byte that starts no UTF-8 sequence replaced by U+FFFD.
std::string replaceInvalidUtf8(std::string_view t) {
  std::string out;
  out.reserve(t.size() + 16);
  const auto* p = reinterpret_cast<const unsigned char*>(t.data());
  for (size_t i = 0; i < t.size();) {
    const size_t n = utf8Sequence(p + i, t.size() - i);
    if (n == 0) {
      // One mark per bad byte: E2 82 followed by a quote becomes two marks and the quote.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(t.data() + i, n);
      i += n;
    }
  }
  return out;
}

// Both out-pointers may be null. On success parse clears why but does not touch failure, so
// failure means something only when the result is empty.
std::optional<Json::Value> refuse(ParseFailure kind, std::string reason, ParseFailure* failure, std::string* why) {
  if (failure) *failure = kind;
  if (why) *why = std::move(reason);
  return std::nullopt;
}

}  // namespace

std::optional<Json::Value> parse(std::string_view text, const ParseRules& rules, ParseFailure* failure,
                                 std::string* why) {
  if (text.size() > rules.maxBytes)
    return refuse(ParseFailure::TooLarge,
                  std::to_string(text.size()) + " bytes, more than the " + std::to_string(rules.maxBytes) + " taken",
                  failure, why);
  // Done after the size check, so the mark's three bytes count towards maxBytes.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const Scan s = scan(text, rules.maxDepth);
  if (s.depth > rules.maxDepth)
    return refuse(ParseFailure::TooDeep, "nested deeper than " + std::to_string(rules.maxDepth), failure, why);
  if (s.foreign) return refuse(ParseFailure::NotJson, "a comment or a NUL outside a string", failure, why);
  if (!s.utf8 && rules.refuseInvalidUtf8) return refuse(ParseFailure::NotJson, "bytes that are no UTF-8", failure, why);
  // Lives at function level because text points into it until the reader is done.
  std::string mended;
  if (!s.utf8) {
    mended = replaceInvalidUtf8(text);
    text = mended;
  }
  Json::CharReaderBuilder b;
  b["collectComments"] = false;
  b["allowComments"] = false;
  b["allowTrailingCommas"] = false;
  // Refuses a bare number, text, true, false or null at the top; an array still passes, which is
  // why parseObject has its own check.
  b["strictRoot"] = !rules.fragments;
  b["allowDroppedNullPlaceholders"] = false;
  b["allowNumericKeys"] = false;
  b["allowSingleQuotes"] = false;
  b["stackLimit"] = static_cast<int>(rules.maxDepth) + 2;  // the scan above decides; this only backs it
  b["failIfExtra"] = true;
  b["rejectDupKeys"] = rules.rejectDuplicateKeys;
  b["allowSpecialFloats"] = false;
  b["skipBom"] = false;
  Json::Value v;
  std::string errors;
  try {
    std::unique_ptr<Json::CharReader> reader(b.newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &v, &errors))
      return refuse(ParseFailure::NotJson, errors.empty() ? "not JSON" : errors, failure, why);
  } catch (const std::exception& e) {  // past the reader's own limits, or out of memory
    return refuse(ParseFailure::NotJson, e.what(), failure, why);
  }
  if (why) why->clear();
  return v;
}

std::optional<Json::Value> parse(const std::vector<uint8_t>& bytes, const ParseRules& rules, ParseFailure* failure,
                                 std::string* why) {
  return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), rules, failure, why);
}

std::optional<Json::Value> parseObject(std::string_view text, const ParseRules& rules, ParseFailure* failure,
                                       std::string* why) {
  auto v = parse(text, rules, failure, why);
  // Testing v first keeps the reason parse gave; a valid text such as "[1]" gets its reason here.
  if (v && !v->isObject()) return refuse(ParseFailure::NotJson, "not a dictionary", failure, why);
  return v;
}

std::optional<Json::Value> parseObject(const std::vector<uint8_t>& bytes, const ParseRules& rules,
                                       ParseFailure* failure, std::string* why) {
  return parseObject(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), rules, failure, why);
}

namespace detail {

std::optional<__int128> wholeNumber(const Json::Value& value) {
  switch (value.type()) {
    case Json::intValue:
      return static_cast<__int128>(value.asLargestInt());
    case Json::uintValue:
      return static_cast<__int128>(value.asLargestUInt());
    case Json::realValue: {
      // Cuts towards zero: 2.9 gives 2, -2.9 gives -2 and -0.5 gives 0.
      const double d = std::trunc(value.asDouble());
      // Written as a negated "inside" test so that NaN, for which both comparisons are false, is
      // refused too; casting it to an integer would be undefined.
      if (!(d > -18446744073709551616.0 && d < 18446744073709551616.0)) return std::nullopt;
      return static_cast<__int128>(d);
    }
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      value.getString(&begin, &end);
      // A null begin stands for an empty text and so reads 0.
      return leadingWhole(begin ? std::string_view(begin, size_t(end - begin)) : std::string_view());
    }
    case Json::booleanValue:
      return value.asBool() ? 1 : 0;
    default:
      return std::nullopt;
  }
}

}  // namespace detail

const Json::Value& objectForKey(const Json::Value& dictionary, std::string_view key) {
  if (!dictionary.isObject()) return Json::Value::nullSingleton();
  // The key goes in as a pointer pair, since a string_view need not end in a NUL.
  const Json::Value* v = dictionary.find(key.data(), key.data() + key.size());
  return v ? *v : Json::Value::nullSingleton();
}

const Json::Value& objectAtIndex(const Json::Value& array, unsigned long index) {
  // The index is compared at full width before the cast below; where unsigned long has 64 bits,
  // 4294967296 would otherwise narrow to 0 and return the first element.
  if (!array.isArray() || index >= array.size()) return Json::Value::nullSingleton();
  return array[static_cast<Json::ArrayIndex>(index)];
}

bool hasKey(const Json::Value& dictionary, std::string_view key) {
  // Tests the pointer and not the value, which tells a null member from a missing one;
  // objectForKey gives null for both.
  return dictionary.isObject() && dictionary.find(key.data(), key.data() + key.size()) != nullptr;
}

std::vector<std::string> keys(const Json::Value& dictionary) {
  if (!dictionary.isObject()) return {};
  return dictionary.getMemberNames();
}

Elements::Elements(const Json::Value& array) {
  // Static because the iterators outlive the constructor. For the same reason the caller's array
  // must outlive this object and stay unchanged while it is walked.
  static const Json::Value kNone(Json::arrayValue);
  const Json::Value& a = array.isArray() ? array : kNone;
  begin_ = a.begin();
  end_ = a.end();
}

std::optional<std::string> text(const Json::Value& value) {
  switch (value.type()) {
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      value.getString(&begin, &end);
      return begin ? std::string(begin, end) : std::string();
    }
    case Json::intValue:
      return std::to_string(value.asLargestInt());
    case Json::uintValue:
      return std::to_string(value.asLargestUInt());
    case Json::realValue: {
      const double d = value.asDouble();
      // Whole reals print as integers, so 100000.0 gives "100000" where to_chars would give
      // "1e+05". Below 1e15 the cast fits and the digits are exact.
      if (std::trunc(d) == d && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
      // The shortest form of a double takes at most 24 characters, so to_chars cannot run out of
      // room and r.ec needs no check.
      char buf[32];
      const auto r = std::to_chars(buf, buf + sizeof buf, d);
      return std::string(buf, r.ptr);
    }
    case Json::booleanValue:
      return std::string(value.asBool() ? "1" : "0");
    default:
      return std::nullopt;
  }
}

std::optional<bool> boolean(const Json::Value& value) {
  switch (value.type()) {
    case Json::booleanValue:
      return value.asBool();
    case Json::intValue:
      return value.asLargestInt() != 0;
    case Json::uintValue:
      return value.asLargestUInt() != 0;
    case Json::realValue:
      // A fraction counts as true here: 0.5 is true, although integer reads it as 0.
      return value.asDouble() != 0;
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      value.getString(&begin, &end);
      const std::string_view s = begin ? std::string_view(begin, size_t(end - begin)) : std::string_view();
      size_t i = 0;
      while (i < s.size() && isBlank(s[i])) ++i;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
      while (i < s.size() && s[i] == '0') ++i;
      // Nothing left after blanks, sign and zeros: "", "-" and "000" are false.
      if (i == s.size()) return false;
      const char c = s[i];
      // Looks at one character only: " +01" is true by its 1, while "0.5" stops at the point and
      // is false, unlike the number 0.5.
      return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    default:
      return std::nullopt;
  }
}

std::optional<double> number(const Json::Value& value) {
  switch (value.type()) {
    case Json::intValue:
      // Integers beyond 2^53 are rounded: 9007199254740993 becomes 9007199254740992.
      return static_cast<double>(value.asLargestInt());
    case Json::uintValue:
      return static_cast<double>(value.asLargestUInt());
    case Json::realValue: {
      const double d = value.asDouble();
      if (!std::isfinite(d)) return std::nullopt;
      return d;
    }
    case Json::booleanValue:
      return value.asBool() ? 1.0 : 0.0;
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      value.getString(&begin, &end);
      return leadingNumber(begin ? std::string_view(begin, size_t(end - begin)) : std::string_view());
    }
    default:
      return std::nullopt;
  }
}

void removeObjectsInRange(Json::Value& array, NSRange range) {
  // The array test comes first because size() also counts a dictionary's members. Once the range
  // fits, location + length below cannot wrap.
  if (!array.isArray() || !rangeFits(range, array.size())) return;
  // With four elements and the range {1, 2}, indices 0 and 3 are kept.
  Json::Value kept(Json::arrayValue);
  for (Json::ArrayIndex i = 0; i < array.size(); ++i)
    if (i < range.location || i >= range.location + range.length) kept.append(array[i]);
  array.swap(kept);
}

void insertObjectAtIndex(Json::Value& array, const Json::Value& object, unsigned long index) {
  if (object.isNull() || index > array.size()) return;
  // A null value has size 0, so it accepts index 0 and becomes a one-element array.
  if (!array.isArray() && !array.isNull()) return;
  // The input stays unchanged until the swap, so object may refer to one of its own elements.
  Json::Value out(Json::arrayValue);
  for (Json::ArrayIndex i = 0; i < array.size(); ++i) {
    if (i == index) out.append(object);
    out.append(array[i]);
  }
  // The loop ends before index == size, so appending needs its own step.
  if (index == array.size()) out.append(object);
  array.swap(out);
}

void removeObjectInRange(Json::Value& array, const Json::Value& object, NSRange range) {
  if (object.isNull() || !array.isArray() || !rangeFits(range, array.size())) return;
  Json::Value kept(Json::arrayValue);
  for (Json::ArrayIndex i = 0; i < array.size(); ++i) {
    bool inside = i >= range.location && i < range.location + range.length;
    // jsoncpp compares types before contents, so an integer 1 does not match a real 1.0.
    if (!(inside && array[i] == object)) kept.append(array[i]);
  }
  array.swap(kept);
}

Json::Value dictionaryWithObjectsForKeys(const std::vector<Json::Value>& objects, const std::vector<Json::Value>& keys,
                                         unsigned long count) {
  Json::Value out(Json::objectValue);
  // Bounded by both vectors as well as count: a count of 5 with 3 objects and 2 keys gives at most
  // 2 pairs.
  for (unsigned long i = 0; i < count && i < objects.size() && i < keys.size(); ++i) {
    if (objects[i].isNull() || keys[i].isNull()) break;
    if (!keys[i].isString()) break;  // a JSON dictionary holds text keys only
    // A repeated key keeps the later object. The dereference holds because a string value always
    // yields a text.
    out[*text(keys[i])] = objects[i];
  }
  return out;
}

void setObjectForKey(Json::Value& dictionary, const Json::Value& object, const Json::Value& key) {
  if (object.isNull() || !key.isString()) return;
  // A null dictionary is let through and becomes one on the assignment below; an array must stop
  // here, since jsoncpp throws on a text key there.
  if (!dictionary.isObject() && !dictionary.isNull()) return;
  dictionary[*text(key)] = object;
}

void removeObjectForKey(Json::Value& dictionary, const Json::Value& key) {
  if (!key.isString() || !dictionary.isObject()) return;
  dictionary.removeMember(*text(key));
}

void safe_removeObjectForKey(Json::Value& dictionary, std::string_view key) {
  if (!hasKey(dictionary, key)) return;
  // The null last argument means that the removed value is not wanted back.
  dictionary.removeMember(key.data(), key.data() + key.size(), nullptr);
}

}  // namespace safe
