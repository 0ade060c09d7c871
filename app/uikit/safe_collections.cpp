#include "app/uikit/safe_collections.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace safe {
namespace {

std::string utf8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

// Simple per-unit case folding: the folded text keeps the indices of the original.
icu::UnicodeString folded(const icu::UnicodeString& u) {
  icu::UnicodeString out(u);
  for (int32_t i = 0; i < out.length(); ++i) {
    UChar c = out.charAt(i);
    UChar32 f = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    if (f <= 0xFFFF) out.setCharAt(i, static_cast<UChar>(f));
  }
  return out;
}

}  // namespace

const Json::Value& objectAtIndex(const Json::Value& array, unsigned long index) {
  if (!array.isArray() || index >= array.size()) return Json::Value::nullSingleton();
  return array[static_cast<Json::ArrayIndex>(index)];
}

void removeObjectsInRange(Json::Value& array, NSRange range) {
  if (!array.isArray() || !rangeFits(range, array.size())) return;
  Json::Value kept(Json::arrayValue);
  for (Json::ArrayIndex i = 0; i < array.size(); ++i)
    if (i < range.location || i >= range.location + range.length) kept.append(array[i]);
  array.swap(kept);
}

void insertObjectAtIndex(Json::Value& array, const Json::Value& object, unsigned long index) {
  if (object.isNull() || index > array.size()) return;
  if (!array.isArray() && !array.isNull()) return;
  Json::Value out(Json::arrayValue);
  for (Json::ArrayIndex i = 0; i < array.size(); ++i) {
    if (i == index) out.append(object);
    out.append(array[i]);
  }
  if (index == array.size()) out.append(object);
  array.swap(out);
}

void removeObjectInRange(Json::Value& array, const Json::Value& object, NSRange range) {
  if (object.isNull() || !array.isArray() || !rangeFits(range, array.size())) return;
  Json::Value kept(Json::arrayValue);
  for (Json::ArrayIndex i = 0; i < array.size(); ++i) {
    bool inside = i >= range.location && i < range.location + range.length;
    if (!(inside && array[i] == object)) kept.append(array[i]);
  }
  array.swap(kept);
}

const Json::Value& objectForKey(const Json::Value& dictionary, const std::string& key) {
  if (!dictionary.isObject()) return Json::Value::nullSingleton();
  const Json::Value* v = dictionary.find(key.data(), key.data() + key.size());
  return v ? *v : Json::Value::nullSingleton();
}

Json::Value dictionaryWithObjectsForKeys(const std::vector<Json::Value>& objects, const std::vector<Json::Value>& keys,
                                         unsigned long count) {
  Json::Value out(Json::objectValue);
  for (unsigned long i = 0; i < count && i < objects.size() && i < keys.size(); ++i) {
    if (objects[i].isNull() || keys[i].isNull()) break;
    if (!keys[i].isString()) break;  // a JSON dictionary holds text keys only
    out[keys[i].asString()] = objects[i];
  }
  return out;
}

void setObjectForKey(Json::Value& dictionary, const Json::Value& object, const Json::Value& key) {
  if (object.isNull() || !key.isString()) return;
  if (!dictionary.isObject() && !dictionary.isNull()) return;
  dictionary[key.asString()] = object;
}

void removeObjectForKey(Json::Value& dictionary, const Json::Value& key) {
  if (!key.isString() || !dictionary.isObject()) return;
  dictionary.removeMember(key.asString());
}

void safe_removeObjectForKey(Json::Value& dictionary, const std::string& key) {
  if (!dictionary.isObject() || !dictionary.isMember(key)) return;
  dictionary.removeMember(key);
}

std::optional<std::string> substringFromIndex(const std::string& text, unsigned long index) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  if (index > static_cast<unsigned long>(u.length())) return std::nullopt;
  return utf8(u.tempSubString(static_cast<int32_t>(index)));
}

std::optional<std::string> substringToIndex(const std::string& text, unsigned long index) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  if (index > static_cast<unsigned long>(u.length())) return std::nullopt;
  return utf8(u.tempSubString(0, static_cast<int32_t>(index)));
}

std::optional<std::string> substringWithRange(const std::string& text, NSRange range) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  if (!rangeFits(range, static_cast<unsigned long>(u.length()))) return std::nullopt;
  return utf8(u.tempSubString(static_cast<int32_t>(range.location), static_cast<int32_t>(range.length)));
}

NSRange rangeOfString(const std::string& text, const std::optional<std::string>& search, unsigned long options,
                      NSRange range) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(search ? *search : text);
  unsigned long length = static_cast<unsigned long>(u.length());
  if (range.location > length) range = {0, length};
  if (range.length > length) range = {0, length};
  if (range.length > length - range.location) range = {0, length};
  const NSRange notFound{NSNotFound, 0};
  if (s.isEmpty() || static_cast<unsigned long>(s.length()) > range.length) return notFound;
  if (options & NSCaseInsensitiveSearch) {
    u = folded(u);
    s = folded(s);
  }
  auto start = static_cast<int32_t>(range.location);
  auto span = static_cast<int32_t>(range.length);
  int32_t found;
  if (options & NSAnchoredSearch) {
    int32_t at = (options & NSBackwardsSearch) ? start + span - s.length() : start;
    found = u.compare(at, s.length(), s) == 0 ? at : -1;
  } else if (options & NSBackwardsSearch) {
    found = u.lastIndexOf(s, start, span);
  } else {
    found = u.indexOf(s, start, span);
  }
  if (found < 0) return notFound;
  return NSRange{static_cast<unsigned long>(found), static_cast<unsigned long>(s.length())};
}

void appendString(std::string& text, const std::optional<std::string>& more) {
  if (more) text += *more;
}

}  // namespace safe
