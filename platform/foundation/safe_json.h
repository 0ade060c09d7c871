// The one way to take apart a JSON value that came from outside: web-service and device replies, pushes,
// cached records and settings files. Nothing here throws, whatever JSON type or number a peer sent.
//
// jsoncpp's own accessors throw Json::LogicError on a value of the wrong type or out of range (`asInt()` of
// 2^63, `asString()` of an array, `v["key"]` or `isMember()` on an array, `v[0]` on a dictionary), and
// nothing above them catches it: one reply would end the application. So:
//  - navigate with objectForKey / objectAtIndex / at / elements / keys / hasKey (null or empty where the
//    value is missing or of another type), never with `v["key"]`, `isMember`, `getMemberNames` or `get`;
//  - read with text / integer / boolean / number, never with `asString()`, `asInt()`, ... Each gives nothing
//    (std::nullopt) for a missing value, a value of a type it cannot read or a number outside the range asked
//    for, so the caller's `value_or(...)` is the missing-key path of the page; nothing wraps or is cut.
// The reading rules are the platform's: a number given as text reads as that number, a text's leading number
// counts ("12abc" is 12, "" and "abc" are 0), true reads 1, a real's fraction is cut when an integer is asked for.
// The guarded forms of the collections (the platform's array and dictionary methods that ignore bad indices
// and nil) are here too, for Json::Value; app/uikit/safe_collections.h adds those of texts and vectors.
// Outside text becomes a value only through parse / parseObject: bounded in size and nesting, never throwing.
// Nothing is logged. `scripts/json_check` keeps jsoncpp's throwing accessors and its other readers out of the code.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/foundation/range.h"

namespace safe {

// --- outside text to a value ---

// What a text must keep to, beyond being one whole JSON value (no comments, no trailing commas, nothing after
// the value but blanks; a leading UTF-8 byte-order mark is skipped). The defaults fit a reply or a push; a caller
// whose text is larger by its nature (a settings file, a list page) states its own bound.
struct ParseRules {
  // A longer text is refused unread.
  size_t maxBytes = 1 << 20;
  // Containers inside containers ("[[1]]" is 2 deep); a deeper text is refused before the reader recurses.
  unsigned maxDepth = 100;
  // Whether the top-level value may be other than a dictionary or an array.
  bool fragments = true;
  // A repeated key keeps its last value unless it makes the text refused.
  bool rejectDuplicateKeys = false;
  // Bytes that are no UTF-8 become U+FFFD (the rest of the reply is still good), or refuse the text.
  bool refuseInvalidUtf8 = false;
};

// Why a text was refused.
enum class ParseFailure { TooLarge, TooDeep, NotJson };

// The value the text holds, or nothing (with the reason in `failure` and a line for a log in `why`). Never throws,
// whatever the bytes.
std::optional<Json::Value> parse(std::string_view text, const ParseRules& rules = {}, ParseFailure* failure = nullptr,
                                 std::string* why = nullptr);
// The same, of bytes.
std::optional<Json::Value> parse(const std::vector<uint8_t>& bytes, const ParseRules& rules = {},
                                 ParseFailure* failure = nullptr, std::string* why = nullptr);
// A dictionary the text holds, or nothing (any other value counts as no JSON).
std::optional<Json::Value> parseObject(std::string_view text, const ParseRules& rules = {},
                                       ParseFailure* failure = nullptr, std::string* why = nullptr);
std::optional<Json::Value> parseObject(const std::vector<uint8_t>& bytes, const ParseRules& rules = {},
                                       ParseFailure* failure = nullptr, std::string* why = nullptr);

// --- where a value sits ---

// objectForKey: — the member `key` of a dictionary; null when `dictionary` is no dictionary or lacks the key.
// The answer refers into `dictionary` (or to a shared null): valid while the dictionary is unchanged.
const Json::Value& objectForKey(const Json::Value& dictionary, std::string_view key);
// objectAtIndex: / objectAtIndexedSubscript: — element `index`; null outside the array or when it is no array.
const Json::Value& objectAtIndex(const Json::Value& array, unsigned long index);
inline const Json::Value& objectAtIndexedSubscript(const Json::Value& array, unsigned long index) {
  return objectAtIndex(array, index);
}
// Whether `dictionary` is a dictionary holding `key` (a member that is JSON null counts as held).
bool hasKey(const Json::Value& dictionary, std::string_view key);
// The keys of a dictionary, sorted; none for anything else.
std::vector<std::string> keys(const Json::Value& dictionary);

// A path of keys and indices: at(reply, "root", "data", 0, "name"); null where a step does not hold.
template <class... Steps>
const Json::Value& at(const Json::Value& value, const Steps&... steps);

// The elements of an array, for a range-for; none when `array` is no array (a dictionary's members are not
// its elements).
class Elements {
 public:
  explicit Elements(const Json::Value& array);
  Json::Value::const_iterator begin() const { return begin_; }
  Json::Value::const_iterator end() const { return end_; }

 private:
  Json::Value::const_iterator begin_, end_;
};
inline Elements elements(const Json::Value& array) { return Elements(array); }

// --- what a value says ---

// A text: a JSON text as it is; a number in decimal (integers exactly, others in their shortest form:
// 1.5, 1e+19); true "1", false "0". Nothing for null, arrays and dictionaries.
std::optional<std::string> text(const Json::Value& value);

// An integer within the range of T (or within [low, high]): integral numbers, reals with the fraction cut,
// texts by their leading whole number (blanks, a sign, digits; "" reads 0), true 1 and false 0. Nothing for
// null, arrays, dictionaries and any value outside the range (2^63, 1e19, "99999999999" for an int).
template <class T>
std::optional<T> integer(const Json::Value& value);
template <class T>
std::optional<T> integer(const Json::Value& value, T low, T high);

// A truth value: true and false; numbers: not 0; texts by the platform's rule (after blanks, a sign and
// zeros, "Y", "y", "T", "t" or a digit 1-9 is true: "true", "YES", "1" are true; "false", "no", "0", "" false).
// Nothing for null, arrays and dictionaries.
std::optional<bool> boolean(const Json::Value& value);

// A finite number: any JSON number; texts by their leading decimal number (" 1.5", "-2e3"; "" reads 0); true 1,
// false 0. Nothing for null, arrays, dictionaries and texts beyond a double's range.
std::optional<double> number(const Json::Value& value);

// The same reads of a dictionary's member: text(d, "name") is text(objectForKey(d, "name")).
inline std::optional<std::string> text(const Json::Value& dictionary, std::string_view key) {
  return text(objectForKey(dictionary, key));
}
template <class T>
std::optional<T> integer(const Json::Value& dictionary, std::string_view key) {
  return integer<T>(objectForKey(dictionary, key));
}
template <class T>
std::optional<T> integer(const Json::Value& dictionary, std::string_view key, T low, T high) {
  return integer<T>(objectForKey(dictionary, key), low, high);
}
inline std::optional<bool> boolean(const Json::Value& dictionary, std::string_view key) {
  return boolean(objectForKey(dictionary, key));
}
inline std::optional<double> number(const Json::Value& dictionary, std::string_view key) {
  return number(objectForKey(dictionary, key));
}

// --- guarded changes (the platform's collection methods that ignore a bad index, range or nil) ---

// Whether `range` lies within `count` elements: location <= count, length <= count and
// location + length <= count (the last written so it cannot wrap).
inline bool rangeFits(NSRange range, unsigned long count) {
  return range.location <= count && range.length <= count && range.length <= count - range.location;
}
// removeObjectsInRange: — nothing removed unless the range fits.
void removeObjectsInRange(Json::Value& array, NSRange range);
// insertObject:atIndex: — a null object or an index above the count inserts nothing; index == count appends.
void insertObjectAtIndex(Json::Value& array, const Json::Value& object, unsigned long index);
// removeObject:inRange: — removes every element equal to `object` inside the range, when the object is not
// null and the range fits.
void removeObjectInRange(Json::Value& array, const Json::Value& object, NSRange range);
// dictionaryWithObjects:forKeys:count: — the pairs before the first null key or object (keys must be texts).
Json::Value dictionaryWithObjectsForKeys(const std::vector<Json::Value>& objects, const std::vector<Json::Value>& keys,
                                         unsigned long count);
// setObject:forKey: — a null object, a null (or non-text) key or a `dictionary` that is neither a dictionary nor
// null stores nothing.
void setObjectForKey(Json::Value& dictionary, const Json::Value& object, const Json::Value& key);
// removeObjectForKey: — a null key, or a `dictionary` that is no dictionary, is ignored.
void removeObjectForKey(Json::Value& dictionary, const Json::Value& key);
// safe_removeObjectForKey: — removes the entry when there is one.
void safe_removeObjectForKey(Json::Value& dictionary, std::string_view key);

// --- implementation ---

namespace detail {
// The integer a value reads as, exactly, when it lies within [-2^64, 2^64]; else nothing.
std::optional<__int128> wholeNumber(const Json::Value& value);
inline const Json::Value& step(const Json::Value& value, std::string_view key) { return objectForKey(value, key); }
inline const Json::Value& step(const Json::Value& value, const char* key) { return objectForKey(value, key); }
inline const Json::Value& step(const Json::Value& value, const std::string& key) { return objectForKey(value, key); }
template <class I, std::enable_if_t<std::is_integral_v<I>, int> = 0>
const Json::Value& step(const Json::Value& value, I index) {
  if constexpr (std::is_signed_v<I>)
    if (index < 0) return Json::Value::nullSingleton();
  return objectAtIndex(value, static_cast<unsigned long>(index));
}
}  // namespace detail

template <class... Steps>
const Json::Value& at(const Json::Value& value, const Steps&... steps) {
  const Json::Value* v = &value;
  ((v = &detail::step(*v, steps)), ...);
  return *v;
}

template <class T>
std::optional<T> integer(const Json::Value& value, T low, T high) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>, "integer<T> reads whole numbers");
  const std::optional<__int128> n = detail::wholeNumber(value);
  if (!n || *n < static_cast<__int128>(low) || *n > static_cast<__int128>(high)) return std::nullopt;
  return static_cast<T>(*n);
}

template <class T>
std::optional<T> integer(const Json::Value& value) {
  return integer<T>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
}

}  // namespace safe
