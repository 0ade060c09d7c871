// Guarded collections: the one set of collection helpers the kit and every screen use. Those over Json::Value
// (arrays and dictionaries from JSON, plists and user defaults) and the reads of outside values live in
// platform/foundation/safe_json.h, below the device SDK facade, which uses them too; this header adds the
// forms over vectors and UTF-8 strings. Reading outside the bounds gives nil (null / nullptr / nothing),
// inserting or storing nil is ignored, a bad range removes nothing, and nothing here throws. Indices and
// lengths of strings are UTF-16 units, as the platform counts them; all comparisons are unsigned. Silent by
// design: nothing is logged.
#pragma once

#include <json/value.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/calendar.h"  // NSRange, NSNotFound
#include "platform/foundation/safe_json.h"

namespace safe {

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
