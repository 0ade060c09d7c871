#include "testkit/fuzz/json_hostile.h"

#include <json/reader.h>
#include <json/writer.h>

#include <exception>
#include <limits>
#include <memory>

namespace tk::fuzz {
namespace {

// A node of the tree: where it sits (its parent and its key or index) and its path for the log.
struct Node {
  Json::Value* value = nullptr;
  Json::Value* parent = nullptr;
  std::string key;  // member name, when the parent is a dictionary
  Json::ArrayIndex index = 0;
  std::string path;
};

void collect(Json::Value& v, Json::Value* parent, const std::string& key, Json::ArrayIndex index,
             const std::string& path, std::vector<Node>& out) {
  out.push_back({&v, parent, key, index, path.empty() ? "/" : path});
  if (v.isObject()) {
    for (const auto& name : v.getMemberNames()) collect(v[name], &v, name, 0, path + "/" + name, out);
  } else if (v.isArray()) {
    for (Json::ArrayIndex i = 0; i < v.size(); ++i) collect(v[i], &v, "", i, path + "/" + std::to_string(i), out);
  }
}

std::string shown(const Json::Value& v) {
  std::string s = compactJson(v);
  if (s.size() > 60) s = s.substr(0, 57) + "...";
  return s;
}

// The same number as a text, or the number a text holds; other values as they are.
Json::Value twisted(const Json::Value& v) {
  if (v.isNumeric() || v.isBool()) {
    std::string s = compactJson(v);
    return Json::Value(s);
  }
  if (v.isString()) {
    Json::Value n;
    if (parseJson(v.asString(), n) && (n.isNumeric() || n.isBool())) return n;
    return Json::Value(0);
  }
  return Json::Value("0");
}

void removeNode(const Node& n) {
  if (n.parent == nullptr) {
    *n.value = Json::Value();
  } else if (n.parent->isObject()) {
    n.parent->removeMember(n.key);
  } else {
    Json::Value removed;
    n.parent->removeIndex(n.index, &removed);
  }
}

}  // namespace

const std::vector<Json::Value>& hostileValues() {
  static const std::vector<Json::Value> values = [] {
    std::vector<Json::Value> v;
    v.emplace_back();  // null
    v.emplace_back(true);
    v.emplace_back(false);
    for (Json::Int64 n : {Json::Int64(0), Json::Int64(1), Json::Int64(-1), Json::Int64(255), Json::Int64(65536),
                          Json::Int64(2147483647), Json::Int64(2147483648), Json::Int64(-2147483648LL),
                          Json::Int64(-2147483649LL), Json::Int64(4294967295LL), Json::Int64(4294967296LL),
                          std::numeric_limits<Json::Int64>::max(), std::numeric_limits<Json::Int64>::min()})
      v.emplace_back(n);
    v.emplace_back(Json::UInt64(9223372036854775808ULL));
    v.emplace_back(std::numeric_limits<Json::UInt64>::max());
    for (double d : {1e19, -1e19, 1.8446744073709552e19, 1e300, -1e300, 0.5, -2.5, 3.0, 2147483648.0, 1e-300})
      v.emplace_back(d);
    for (const char* s : {"",
                          "0",
                          "1",
                          "-1",
                          "abc",
                          "true",
                          "false",
                          "null",
                          "NULL",
                          "2147483648",
                          "4294967296",
                          "18446744073709551615",
                          "99999999999999999999",
                          "1e19",
                          "-1e400",
                          " 12 ",
                          "0x10",
                          "1.5.6",
                          "\xE4\xB8\xAD\xE6\x96\x87",
                          "[]",
                          "{}",
                          "a=1;b=2;",
                          "%s%n",
                          "../../etc/passwd"})
      v.emplace_back(s);
    v.emplace_back(std::string("a\0b", 3));
    v.emplace_back(std::string(2000, 'x'));
    v.emplace_back(Json::arrayValue);
    v.emplace_back(Json::objectValue);
    Json::Value mixed(Json::arrayValue);
    mixed.append(Json::Value());
    mixed.append(1);
    mixed.append("a");
    mixed.append(Json::Value(Json::objectValue));
    mixed.append(Json::Value(Json::arrayValue));
    v.push_back(mixed);
    Json::Value junk(Json::objectValue);
    junk["list"] = mixed;
    junk["data"] = Json::UInt64(18446744073709551615ULL);
    junk[""] = "empty key";
    v.push_back(junk);
    Json::Value deep(Json::arrayValue);
    for (int i = 0; i < 40; ++i) {
      Json::Value outer(Json::arrayValue);
      outer.append(deep);
      deep = outer;
    }
    v.push_back(deep);
    return v;
  }();
  return values;
}

std::string mutateJson(Json::Value& root, std::mt19937_64& rng) {
  std::vector<Node> nodes;
  collect(root, nullptr, "", 0, "", nodes);
  const Node& n = nodes[rng() % nodes.size()];
  const auto& table = hostileValues();
  switch (rng() % 8) {
    case 0:
    case 1:
    case 2: {  // a hostile value in its place
      *n.value = table[rng() % table.size()];
      return n.path + " = " + shown(*n.value);
    }
    case 3: {  // the number as a text, the text's number
      *n.value = twisted(*n.value);
      return n.path + " = " + shown(*n.value);
    }
    case 4: {  // missing
      if (n.parent == nullptr) return "/ kept";
      const std::string path = n.path;
      removeNode(n);
      return path + " removed";
    }
    case 5: {  // wrapped in a container
      Json::Value inner = *n.value;
      if (rng() & 1) {
        *n.value = Json::Value(Json::arrayValue);
        n.value->append(inner);
      } else {
        *n.value = Json::Value(Json::objectValue);
        (*n.value)[n.key.empty() ? "value" : n.key] = inner;
      }
      return n.path + " wrapped";
    }
    case 6: {  // a dictionary's member copied under a sibling's key: the real key with the wrong value
      if (n.parent == nullptr || !n.parent->isObject()) {
        *n.value = table[rng() % table.size()];
        return n.path + " = " + shown(*n.value);
      }
      const auto names = n.parent->getMemberNames();
      const std::string& other = names[rng() % names.size()];
      const Json::Value copy = (*n.parent)[other];
      *n.value = copy;
      return n.path + " = the value of " + other;
    }
    default: {  // every element or member of a container made hostile, or the leaf nested deep
      if (n.value->isArray() || n.value->isObject()) {
        for (auto& child : *n.value) child = table[rng() % table.size()];
        return n.path + " children hostile";
      }
      *n.value = table.back();
      return n.path + " = deep nesting";
    }
  }
}

std::vector<std::string> replaceInTurn(Json::Value& root, uint64_t turn, uint64_t pick, unsigned every) {
  std::vector<Node> all;
  collect(root, nullptr, "", 0, "", all);
  // The root, and an envelope's one container member ({"root": {...}}), would take the whole reply with them; the
  // envelope's verdict ("result") would turn every reply into a refusal before its values are read.
  const bool envelope = root.isObject() && root.size() == 1 && (root.begin()->isObject() || root.begin()->isArray());
  const Json::Value* inner = envelope ? &*root.begin() : nullptr;
  std::vector<Node> nodes;
  for (size_t i = 1; i < all.size(); ++i)
    if (!(envelope && all[i].parent == &root) && !(all[i].parent == inner && all[i].key == "result"))
      nodes.push_back(all[i]);
  std::vector<std::string> done;
  if (nodes.empty()) return done;
  if (every == 0) every = 1;
  const auto& table = hostileValues();
  // Every `every`-th value from the turn's offset, at least one; the deepest first, so a container replaced later
  // does not leave a change of its own members pointing nowhere.
  std::vector<size_t> chosen;
  for (size_t i = turn % every; i < nodes.size(); i += every) chosen.push_back(i);
  if (chosen.empty()) chosen.push_back(turn % nodes.size());
  for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
    const Node& n = nodes[*it];
    uint64_t h = pick;
    for (int k = 0; k < 8; ++k) h = (h ^ ((uint64_t(*it) >> (8 * k)) & 0xff)) * 1099511628211ull;
    *n.value = table[h % table.size()];
    done.push_back(n.path + " = " + shown(*n.value));
  }
  return done;
}

std::string compactJson(const Json::Value& value) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  w["emitUTF8"] = true;
  return Json::writeString(w, value);
}

bool parseJson(const std::string& text, Json::Value& out) {
  // What the application's checked reader refuses (nested past its bound, where jsoncpp's reader would throw) is
  // no JSON here either.
  Json::CharReaderBuilder b;
  b["stackLimit"] = 100;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  std::string errors;
  try {
    return r->parse(text.data(), text.data() + text.size(), &out, &errors);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace tk::fuzz
