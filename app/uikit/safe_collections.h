// Guarded collections: the one set of collection helpers the kit and every screen use over Json::Value
// (arrays and dictionaries from JSON, plists and user defaults), vectors and UTF-8 strings. Reading outside
// the bounds gives nil (null / nullptr / nothing), inserting or storing nil is ignored, a bad range removes
// nothing, and nothing here throws. Reads take the collection by const reference, so a read never grows an
// array (jsoncpp's non-const operator[] would). Indices and lengths of strings are UTF-16 units, as the
// platform counts them; all comparisons are unsigned. Silent by design: nothing is logged.
#pragma once

#include <json/value.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/calendar.h"  // NSRange, NSNotFound

namespace safe {

// Whether `range` lies within `count` elements: location <= count, length <= count and
// location + length <= count (the last written so it cannot wrap).
inline bool rangeFits(NSRange range, unsigned long count) {
  return range.location <= count && range.length <= count && range.length <= count - range.location;
}

// --- arrays (Json::Value) ---
// objectAtIndex: / objectAtIndexedSubscript: — null outside the array or when `array` is no array.
// The answer refers into `array` (or to a shared null), so it is valid while the array is unchanged.
const Json::Value& objectAtIndex(const Json::Value& array, unsigned long index);
inline const Json::Value& objectAtIndexedSubscript(const Json::Value& array, unsigned long index) {
  return objectAtIndex(array, index);
}
// removeObjectsInRange: — nothing removed unless the range fits.
void removeObjectsInRange(Json::Value& array, NSRange range);
// insertObject:atIndex: — a null object or an index above the count inserts nothing; index == count appends.
void insertObjectAtIndex(Json::Value& array, const Json::Value& object, unsigned long index);
// removeObject:inRange: — removes every element equal to `object` inside the range, when the object is not
// null and the range fits.
void removeObjectInRange(Json::Value& array, const Json::Value& object, NSRange range);

// --- dictionaries (Json::Value) ---
// objectForKey: — null for a missing key or when `dictionary` is no dictionary.
const Json::Value& objectForKey(const Json::Value& dictionary, const std::string& key);
// dictionaryWithObjects:forKeys:count: — the pairs before the first null key or object (keys must be texts).
Json::Value dictionaryWithObjectsForKeys(const std::vector<Json::Value>& objects, const std::vector<Json::Value>& keys,
                                         unsigned long count);
// setObject:forKey: — a null object or a null (or non-text) key stores nothing.
void setObjectForKey(Json::Value& dictionary, const Json::Value& object, const Json::Value& key);
// removeObjectForKey: — a null key is ignored.
void removeObjectForKey(Json::Value& dictionary, const Json::Value& key);
// safe_removeObjectForKey: — removes the entry when there is one.
void safe_removeObjectForKey(Json::Value& dictionary, const std::string& key);

// --- strings (UTF-8 text, UTF-16 indices) ---
std::optional<std::string> substringFromIndex(const std::string& text, unsigned long index);
std::optional<std::string> substringToIndex(const std::string& text, unsigned long index);
std::optional<std::string> substringWithRange(const std::string& text, NSRange range);
// Search options the platform defines.
enum NSStringCompareOptions : unsigned long {
  NSCaseInsensitiveSearch = 1,
  NSLiteralSearch = 2,
  NSBackwardsSearch = 4,
  NSAnchoredSearch = 8,
};
// rangeOfString:options:range:locale: — a null search text searches for the text itself, a range that does
// not fit becomes the whole text; the search always runs. {NSNotFound, 0} when not found.
NSRange rangeOfString(const std::string& text, const std::optional<std::string>& search, unsigned long options,
                      NSRange range);
// appendString: — nil is ignored.
void appendString(std::string& text, const std::optional<std::string>& more);

// --- vectors ---
// objectAtIndex: on a vector of objects: nullptr outside.
template <typename T>
std::shared_ptr<T> objectAtIndex(const std::vector<std::shared_ptr<T>>& v, unsigned long index) {
  return index < v.size() ? v[index] : nullptr;
}
// objectAtIndex: on a vector of values: a pointer to the element, nullptr outside.
template <typename T>
const T* objectAtIndex(const std::vector<T>& v, unsigned long index) {
  return index < v.size() ? &v[index] : nullptr;
}
template <typename T>
void removeObjectsInRange(std::vector<T>& v, NSRange range) {
  if (!rangeFits(range, v.size())) return;
  v.erase(v.begin() + range.location, v.begin() + range.location + range.length);
}
template <typename T>
void insertObjectAtIndex(std::vector<std::shared_ptr<T>>& v, std::shared_ptr<T> object, unsigned long index) {
  if (!object || index > v.size()) return;
  v.insert(v.begin() + index, std::move(object));
}
template <typename T>
void insertObjectAtIndex(std::vector<T>& v, T object, unsigned long index) {
  if (index > v.size()) return;
  v.insert(v.begin() + index, std::move(object));
}
template <typename T>
void removeObjectInRange(std::vector<std::shared_ptr<T>>& v, const std::shared_ptr<T>& object, NSRange range) {
  if (!object || !rangeFits(range, v.size())) return;
  auto first = v.begin() + range.location, last = first + range.length;
  v.erase(std::remove(first, last, object), last);
}
template <typename T>
void removeObjectInRange(std::vector<T>& v, const T& object, NSRange range) {
  if (!rangeFits(range, v.size())) return;
  auto first = v.begin() + range.location, last = first + range.length;
  v.erase(std::remove(first, last, object), last);
}

}  // namespace safe
