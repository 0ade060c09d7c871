#include "platform/foundation/safe_json.h"

#include <charconv>
#include <cmath>

namespace safe {
namespace {

constexpr __int128 kTwo64 = static_cast<__int128>(1) << 64;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The leading whole number of a text (blanks, a sign, digits), as the platform's intValue reads it: 0 when no
// digit follows; nothing when it lies beyond 2^64 either way.
std::optional<__int128> leadingWhole(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && isBlank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  __int128 n = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    n = n * 10 + (s[i] - '0');
    if (n > kTwo64) return std::nullopt;
  }
  return negative ? -n : n;
}

// Whether a decimal number text (digits, a point, an exponent; no sign) lies below 1 in size: its digits before
// the point (leading zeros aside), or minus the zeros after the point, plus its exponent, are not above 0.
bool magnitudeBelowOne(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == '0') ++i;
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
  if (digits == 0) return 0.0;
  size_t end = i;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    const size_t expStart = j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    if (j > expStart) end = j;
  }
  // from_chars takes no leading '+'.
  const size_t from = s[start] == '+' ? start + 1 : start;
  double d = 0;
  const auto r = std::from_chars(s.data() + from, s.data() + end, d, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Too small for a double reads 0, as the platform reads it; too large is beyond the range.
    return magnitudeBelowOne(s.substr(from, end - from)) ? std::optional<double>(0.0) : std::nullopt;
  }
  if (r.ec != std::errc() || !std::isfinite(d)) return std::nullopt;
  return d;
}

}  // namespace

namespace detail {

std::optional<__int128> wholeNumber(const Json::Value& value) {
  switch (value.type()) {
    case Json::intValue:
      return static_cast<__int128>(value.asLargestInt());
    case Json::uintValue:
      return static_cast<__int128>(value.asLargestUInt());
    case Json::realValue: {
      const double d = std::trunc(value.asDouble());
      if (!(d > -18446744073709551616.0 && d < 18446744073709551616.0)) return std::nullopt;
      return static_cast<__int128>(d);
    }
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      value.getString(&begin, &end);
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
  const Json::Value* v = dictionary.find(key.data(), key.data() + key.size());
  return v ? *v : Json::Value::nullSingleton();
}

const Json::Value& objectAtIndex(const Json::Value& array, unsigned long index) {
  if (!array.isArray() || index >= array.size()) return Json::Value::nullSingleton();
  return array[static_cast<Json::ArrayIndex>(index)];
}

bool hasKey(const Json::Value& dictionary, std::string_view key) {
  return dictionary.isObject() && dictionary.find(key.data(), key.data() + key.size()) != nullptr;
}

std::vector<std::string> keys(const Json::Value& dictionary) {
  if (!dictionary.isObject()) return {};
  return dictionary.getMemberNames();
}

Elements::Elements(const Json::Value& array) {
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
      if (std::trunc(d) == d && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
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
      if (i == s.size()) return false;
      const char c = s[i];
      return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    default:
      return std::nullopt;
  }
}

std::optional<double> number(const Json::Value& value) {
  switch (value.type()) {
    case Json::intValue:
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

Json::Value dictionaryWithObjectsForKeys(const std::vector<Json::Value>& objects, const std::vector<Json::Value>& keys,
                                         unsigned long count) {
  Json::Value out(Json::objectValue);
  for (unsigned long i = 0; i < count && i < objects.size() && i < keys.size(); ++i) {
    if (objects[i].isNull() || keys[i].isNull()) break;
    if (!keys[i].isString()) break;  // a JSON dictionary holds text keys only
    out[*text(keys[i])] = objects[i];
  }
  return out;
}

void setObjectForKey(Json::Value& dictionary, const Json::Value& object, const Json::Value& key) {
  if (object.isNull() || !key.isString()) return;
  if (!dictionary.isObject() && !dictionary.isNull()) return;
  dictionary[*text(key)] = object;
}

void removeObjectForKey(Json::Value& dictionary, const Json::Value& key) {
  if (!key.isString() || !dictionary.isObject()) return;
  dictionary.removeMember(*text(key));
}

void safe_removeObjectForKey(Json::Value& dictionary, std::string_view key) {
  if (!hasKey(dictionary, key)) return;
  dictionary.removeMember(key.data(), key.data() + key.size(), nullptr);
}

}  // namespace safe
