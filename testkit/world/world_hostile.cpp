#include "testkit/world/world_hostile.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/safe_json.h"
#include "testkit/core/reply_filter.h"
#include "testkit/fuzz/json_hostile.h"

namespace tk::world {
namespace {

uint64_t mix(uint64_t h, const std::string& s) {
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}
uint64_t mix(uint64_t h, uint64_t v) {
  for (int i = 0; i < 8; ++i) h = (h ^ ((v >> (8 * i)) & 0xff)) * 1099511628211ull;
  return h;
}

// One value in this many of a reply is replaced when a reply's damage is a replacement (at least one): a reply
// read a few times in a journey still has its keys hit by one seed or another, and the rest of it reads as it
// should, so a journey goes on past the page the reply fills.
constexpr unsigned kEvery = 48;

// A JSON reply worth changing: a dictionary or an array, as the services and devices send them.
bool jsonReply(const std::string& text, Json::Value& out) {
  const size_t at = text.find_first_not_of(" \t\r\n");
  if (at == std::string::npos || (text[at] != '{' && text[at] != '[')) return false;
  return fuzz::parseJson(text, out) && (out.isObject() || out.isArray());
}

// A place in the tree a change may take: the value, its parent and its key there, and its path for the log.
struct Place {
  Json::Value* value = nullptr;
  Json::Value* parent = nullptr;
  std::string key;
  std::string path;
};

void collect(Json::Value& v, Json::Value* parent, const std::string& key, const std::string& path,
             std::vector<Place>& out) {
  out.push_back({&v, parent, key, path.empty() ? "/" : path});
  if (v.isObject()) {
    for (const auto& name : safe::keys(v)) collect(v[name], &v, name, path + "/" + name, out);
  } else if (v.isArray()) {
    for (Json::ArrayIndex i = 0; i < v.size(); ++i) collect(v[i], &v, "", path + "/" + std::to_string(i), out);
  }
}

// The places a change may take, as the value replacement has them: not the root, nor an envelope's one container
// member ({"root": {...}}), nor that member's "result" verdict (each would take the whole reply with it).
std::vector<Place> places(Json::Value& root) {
  std::vector<Place> all;
  collect(root, nullptr, "", "", all);
  const bool envelope = root.isObject() && root.size() == 1 && (root.begin()->isObject() || root.begin()->isArray());
  const Json::Value* inner = envelope ? &*root.begin() : nullptr;
  std::vector<Place> out;
  for (size_t i = 1; i < all.size(); ++i)
    if (!(envelope && all[i].parent == &root) && !(all[i].parent == inner && all[i].key == "result"))
      out.push_back(all[i]);
  return out;
}

// The damage one reply takes. Most replace values; the others are the classes of outside input the values alone
// never bring: a member missing, one more, or twice; bytes that are no UTF-8; a text or an array far longer than
// any the world sends; nesting past what any reader takes; the reply cut short; and on the web services' way a
// reply late, never sent or of the wrong status. Per hundred replies:
enum class Damage {
  Replace,    // 70
  Missing,    // 5
  Extra,      // 5
  Duplicate,  // 4
  BadUtf8,    // 3
  LongText,   // 3
  LongArray,  // 2
  Deep,       // 2
  Cut,        // 2
  Slow,       // 2 (the web services only)
  Never,      // 1 (the web services only)
  Status,     // 1 (the web services only)
};

Damage damageFor(uint64_t h, bool http) {
  const unsigned r = static_cast<unsigned>(h % 100);
  struct Band {
    unsigned below;
    Damage damage;
  };
  static const Band bands[] = {{70, Damage::Replace},   {75, Damage::Missing}, {80, Damage::Extra},
                               {84, Damage::Duplicate}, {87, Damage::BadUtf8}, {90, Damage::LongText},
                               {92, Damage::LongArray}, {94, Damage::Deep},    {96, Damage::Cut},
                               {98, Damage::Slow},      {99, Damage::Never},   {100, Damage::Status}};
  for (const auto& b : bands)
    if (r < b.below) {
      if (!http && (b.damage == Damage::Slow || b.damage == Damage::Never || b.damage == Damage::Status))
        return Damage::Replace;
      return b.damage;
    }
  return Damage::Replace;
}

// A text no reply holds, put in a value's place so the serialised reply can be changed there as text.
const std::string kMark = "\x01hostile-mark\x01";

// `text` with the one quoted mark replaced by `with`.
std::string replaceMark(const std::string& text, const std::string& with) {
  const std::string quoted = fuzz::compactJson(Json::Value(kMark));
  const size_t at = text.find(quoted);
  if (at == std::string::npos) return text;
  return text.substr(0, at) + with + text.substr(at + quoted.size());
}

struct Outcome {
  FilteredReply reply;
  std::vector<std::string> log;
};

Outcome damageOnce(Json::Value v, const std::string& original, bool http, uint64_t start, uint64_t turn);

// Pushes and device replies travel in frames of a few KB (the account server's pushes 4 KB): a damage that would
// outgrow one replaces values instead.
constexpr size_t kSmallFrame = 4000;

Outcome damage(const Json::Value& v, const std::string& original, bool http, uint64_t start, uint64_t turn) {
  Outcome out = damageOnce(v, original, http, start, turn);
  if (http || out.reply.body.size() <= kSmallFrame || original.size() > kSmallFrame) return out;
  Json::Value replaced = v;
  out.log = fuzz::replaceInTurn(replaced, start + turn, mix(start, turn), kEvery);
  out.reply = FilteredReply{fuzz::compactJson(replaced)};
  return out;
}

Outcome damageOnce(Json::Value v, const std::string& original, bool http, uint64_t start, uint64_t turn) {
  Outcome out;
  const uint64_t h = mix(mix(start, turn), std::string("damage"));
  const auto& table = fuzz::hostileValues();
  const Json::Value& hostile = table[mix(h, std::string("value")) % table.size()];
  std::vector<Place> at = places(v);
  // Pushes and device replies travel in small frames: their long texts and arrays stay within a few KB.
  const size_t longText = http ? 300000 : 3000, longArray = http ? 20000 : 300;
  Damage d = damageFor(h, http);
  if (at.empty() && d != Damage::Cut && d != Damage::Slow && d != Damage::Never && d != Damage::Status)
    d = Damage::Replace;
  const Place* place = at.empty() ? nullptr : &at[mix(h, std::string("place")) % at.size()];
  // A member of a dictionary, for the changes a dictionary's member takes; the first one after the place drawn.
  const Place* member = nullptr;
  for (size_t i = 0; place && i < at.size() && !member; ++i) {
    const Place& p = at[(size_t(place - at.data()) + i) % at.size()];
    if (p.parent && p.parent->isObject()) member = &p;
  }
  if ((d == Damage::Missing || d == Damage::Duplicate) && !member) d = Damage::Replace;
  switch (d) {
    case Damage::Replace:
      out.log = fuzz::replaceInTurn(v, start + turn, mix(start, turn), kEvery);
      out.reply.body = fuzz::compactJson(v);
      return out;
    case Damage::Missing: {
      out.log.push_back(member->path + " removed");
      safe::safe_removeObjectForKey(*member->parent, member->key);
      out.reply.body = fuzz::compactJson(v);
      return out;
    }
    case Damage::Extra: {
      // The dictionary at the place or above it gets a member the world never sends.
      Json::Value* dict = nullptr;
      std::string path;
      for (const Place& p : at)
        if (p.value->isObject() && (!dict || &p == place)) dict = p.value, path = p.path;
      if (!dict && v.isObject()) dict = &v, path = "";
      if (!dict) {
        v.append(hostile);
        out.log.push_back("/" + std::to_string(v.size() - 1) + " added = " + fuzz::compactJson(hostile).substr(0, 60));
      } else {
        (*dict)["hostile_extra"] = hostile;
        out.log.push_back(path + "/hostile_extra added = " + fuzz::compactJson(hostile).substr(0, 60));
      }
      out.reply.body = fuzz::compactJson(v);
      return out;
    }
    case Damage::Duplicate: {
      // The member twice: a hostile value first or last, so a reader that keeps either one meets it.
      const Json::Value real = *member->value;
      *member->value = Json::Value(kMark);
      const std::string key = fuzz::compactJson(Json::Value(member->key));
      const bool hostileLast = (h >> 20) & 1;
      const std::string a = fuzz::compactJson(hostileLast ? real : hostile);
      const std::string b = fuzz::compactJson(hostileLast ? hostile : real);
      out.reply.body = replaceMark(fuzz::compactJson(v), a + "," + key + ":" + b);
      out.log.push_back(member->path + " twice, the hostile one " + (hostileLast ? "last" : "first"));
      return out;
    }
    case Damage::BadUtf8: {
      static const char* const kBad[] = {"\xFF",     "\xC0\xAF", "\xED\xA0\x80",
                                         "\xE4\xB8", "\x80\x80", "\xF8\x88\x80\x80\x80"};
      const std::string bad = kBad[(h >> 24) % (sizeof kBad / sizeof *kBad)];
      const std::string was = place->value->isString() ? safe::text(*place->value).value_or("") : "name";
      *place->value = Json::Value(kMark);
      std::string quoted = fuzz::compactJson(Json::Value(was));
      quoted.insert(quoted.size() - 1, bad);
      out.reply.body = replaceMark(fuzz::compactJson(v), quoted);
      out.log.push_back(place->path + " holds bytes that are no UTF-8");
      return out;
    }
    case Damage::LongText: {
      std::string text;
      const std::string piece = (h >> 28) & 1 ? "\xE4\xB8\xAD" : "x";
      while (text.size() < longText) text += piece;
      *place->value = Json::Value(text);
      out.log.push_back(place->path + " = a text of " + std::to_string(text.size()) + " bytes");
      out.reply.body = fuzz::compactJson(v);
      return out;
    }
    case Damage::LongArray: {
      Json::Value list(Json::arrayValue);
      const Json::Value element = !http                                             ? Json::Value(0)
                                  : place->value->isArray() && place->value->size() ? (*place->value)[0]
                                                                                    : hostile;
      for (size_t i = 0; i < longArray; ++i) list.append(element);
      *place->value = list;
      out.log.push_back(place->path + " = an array of " + std::to_string(longArray) + " elements");
      out.reply.body = fuzz::compactJson(v);
      return out;
    }
    case Damage::Deep: {
      const bool arrays = !http || ((h >> 32) & 1);  // a small frame takes the shorter form
      std::string nest;
      for (int i = 0; i < 1001; ++i) nest += arrays ? "[" : "{\"a\":";
      nest += "1";
      nest += std::string(1001, arrays ? ']' : '}');
      *place->value = Json::Value(kMark);
      out.reply.body = replaceMark(fuzz::compactJson(v), nest);
      out.log.push_back(place->path + " nested 1001 deep");
      return out;
    }
    case Damage::Cut: {
      const std::string text = fuzz::compactJson(v);
      const size_t keep = text.size() < 2 ? 0 : 1 + (h >> 16) % (text.size() - 1);
      out.reply.body = text.substr(0, keep);
      out.log.push_back("/ cut short after " + std::to_string(keep) + " of " + std::to_string(text.size()) + " bytes");
      return out;
    }
    case Damage::Slow:
      out.reply.body = original;
      out.reply.delayMs = 1500 + static_cast<int>((h >> 16) % 4500);
      out.log.push_back("/ sent " + std::to_string(out.reply.delayMs) + " ms late");
      return out;
    case Damage::Never:
      out.reply.body = original;
      out.reply.never = true;
      out.log.push_back("/ never sent");
      return out;
    case Damage::Status: {
      static const int kStatus[] = {500, 502, 503, 404, 403, 204};
      out.reply.body = original;
      out.reply.status = kStatus[(h >> 16) % (sizeof kStatus / sizeof *kStatus)];
      out.log.push_back("/ sent with status " + std::to_string(out.reply.status));
      return out;
    }
  }
  out.reply.body = original;
  return out;
}

struct Filter {
  bool change = false;
  uint64_t seed = 0;
  std::function<void(const std::string&)> log;
  std::string captureDir;
  std::mutex mu;
  std::map<std::string, uint64_t> turns;  // guarded by mu

  FilteredReply operator()(const std::string& channel, const std::string& reply) {
    Json::Value v;
    if (!jsonReply(reply, v)) return FilteredReply{reply};
    if (!captureDir.empty() && reply.size() <= 4096) capture(channel, reply);
    if (!change) return FilteredReply{reply};
    uint64_t turn;
    {
      std::lock_guard<std::mutex> lk(mu);
      turn = turns[channel]++;
    }
    const uint64_t start = mix(mix(1469598103934665603ull, seed), channel);
    Outcome o = damage(v, reply, channel.rfind("http ", 0) == 0, start, turn);
    if (log)
      for (const auto& what : o.log) log("hostile: " + channel + " #" + std::to_string(turn) + " " + what);
    return std::move(o.reply);
  }

  void capture(const std::string& channel, const std::string& reply) {
    std::string name;
    for (char c : channel) name += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    char hash[24];
    std::snprintf(hash, sizeof hash, "%016llx", (unsigned long long)mix(1469598103934665603ull, reply));
    std::error_code ec;
    std::filesystem::create_directories(captureDir, ec);
    const auto path = std::filesystem::path(captureDir) / (name.substr(0, 80) + "-" + hash + ".json");
    if (!std::filesystem::exists(path, ec)) std::ofstream(path, std::ios::binary) << reply;
  }
};

void install(std::shared_ptr<Filter> f) {
  setReplyFilter(
      FullReplyFilter([f](const std::string& channel, const std::string& reply) { return (*f)(channel, reply); }));
}

}  // namespace

void startHostile(uint64_t seed, std::function<void(const std::string& line)> log, const std::string& captureDir) {
  auto f = std::make_shared<Filter>();
  f->change = true;
  f->seed = seed;
  f->log = std::move(log);
  f->captureDir = captureDir;
  install(f);
}

void startCapture(const std::string& captureDir) {
  auto f = std::make_shared<Filter>();
  f->captureDir = captureDir;
  install(f);
}

void stopReplyFilter() { setReplyFilter(ReplyFilter()); }

}  // namespace tk::world
