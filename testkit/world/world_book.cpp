/*
 * Keeps per-account books of device records, groups and offline numbers in memory and answers the
 * group and device-list routes from them. install() gives each path a handler that passes the
 * request to answer(), which checks the session, takes mu_, picks the book through current() and
 * reads or changes it. Group membership lives in groupOf and not in the records, so listed() adds
 * it whenever a record goes out. Numbers are compared in upper case throughout. add(), records(),
 * groups() and setOnline() work on the owner's book, whoever is logged in.
 */
#include "testkit/world/world_book.h"

#include "platform/foundation/safe_json.h"
#include "testkit/account/fake_web_services.h"

namespace tk::world {

namespace {

// answer() tests for these paths one by one and treats the last one left as "/group/delGroup", so
// a path added here needs a branch of its own there or it would delete the group it names.
const char* const kPaths[] = {"/group/allGroups",
                              "/group/devicesOfGroup",
                              "/group/defaultDevices",
                              "/group/addGroup",
                              "/group/addDev",
                              "/group/delDev",
                              "/group/modifyGroup",
                              "/group/grpSendSwitch",
                              "/group/delGroup",
                              "/deviceManage/deviceInfoList.do",
                              "/deviceManage/deviceOnlineList.do"};

// Cuts the list at commas, trims spaces, drops empty items and puts the rest in upper case to
// match numberOf(): "m1, ,M2" gives M1 and M2. Repeated numbers are kept.
std::vector<std::string> numbersOf(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= text.size()) {
    size_t comma = text.find(',', at);
    if (comma == std::string::npos) comma = text.size();
    std::string n = text.substr(at, comma - at);
    while (!n.empty() && n.front() == ' ') n.erase(n.begin());
    while (!n.empty() && n.back() == ' ') n.pop_back();
    if (!n.empty()) out.push_back(upperText(n));
    at = comma + 1;
  }
  return out;
}

// A group name's weight: a character outside ASCII counts two, as the phone counts it.
size_t weight(const std::string& s) {
  // Counts over UTF-8 bytes: the first byte of a character outside ASCII adds two and its
  // continuation bytes (10xxxxxx) add nothing, so "ab" followed by one three-byte character weighs
  // 4.
  size_t n = 0;
  for (unsigned char c : s) {
    if (c < 0x80)
      ++n;
    else if ((c & 0xC0) != 0x80)
      n += 2;
  }
  return n;
}

std::string numberOf(const Json::Value& record) { return upperText(safe::text(record, "deviceGuid").value_or("")); }

}  // namespace

DeviceBook::DeviceBook(std::string owner, WhoIsIn whoIsIn) : owner_(std::move(owner)), whoIsIn_(std::move(whoIsIn)) {}

void DeviceBook::add(const Json::Value& record) {
  std::lock_guard<std::mutex> g(mu_);
  books_[owner_].records.push_back(record);
}

void DeviceBook::bind(const Json::Value& record) {
  std::lock_guard<std::mutex> g(mu_);
  Book& b = current();
  // A number already in the book keeps its first record; binding it again changes nothing.
  for (const auto& r : b.records)
    if (numberOf(r) == numberOf(record)) return;
  b.records.push_back(record);
}

// Goes through record(), which takes mu_. The mutex is not recursive, so neither may be called
// where mu_ is already held; answer() has its owns lambda for that.
bool DeviceBook::holds(const std::string& number) const { return record(number).isObject(); }

Json::Value DeviceBook::record(const std::string& number) const {
  std::lock_guard<std::mutex> g(mu_);
  const Book& b = current();
  for (const auto& r : b.records)
    if (numberOf(r) == upperText(number)) return listed(b, r);
  return Json::Value();
}

Json::Value DeviceBook::records() const {
  std::lock_guard<std::mutex> g(mu_);
  Json::Value out(Json::arrayValue);
  // Looked up with find, so that reading does not create a book for the owner.
  auto it = books_.find(owner_);
  if (it != books_.end())
    for (const auto& r : it->second.records) out.append(listed(it->second, r));
  return out;
}

Json::Value DeviceBook::groups() const {
  std::lock_guard<std::mutex> g(mu_);
  Json::Value out(Json::arrayValue);
  auto it = books_.find(owner_);
  if (it == books_.end()) return out;
  for (const auto& group : it->second.groups) {
    Json::Value v(Json::objectValue);
    v["groupId"] = group.id;
    v["groupName"] = group.name;
    v["sendSwitch"] = group.sendSwitch;
    v["devices"] = Json::Value(Json::arrayValue);
    for (const auto& [number, id] : it->second.groupOf)
      if (id == group.id) v["devices"].append(number);
    out.append(v);
  }
  return out;
}

void DeviceBook::setOnline(const std::string& number, bool online) {
  std::lock_guard<std::mutex> g(mu_);
  // Only offline numbers are stored, so a device that was never mentioned here counts as online.
  auto& offline = books_[owner_].offline;
  if (online)
    offline.erase(upperText(number));
  else
    offline.insert(upperText(number));
}

void DeviceBook::install(const Route& route) {
  for (const char* path : kPaths) route(path, handler(path));
}

HttpServer::Handler DeviceBook::handler(const std::string& path) {
  // The handler keeps this, so the book must outlive the routes it is installed on.
  return [this, path](const HttpServer::Request& r) { return answer(path, r); };
}

// Falls back to the owner when nobody is logged in or no callback was given. An account asked for
// the first time gets an empty book, which is why books_ is mutable. The callback runs with mu_
// held and must not call back into the book.
DeviceBook::Book& DeviceBook::current() const {
  const std::string who = whoIsIn_ ? whoIsIn_() : "";
  return books_[who.empty() ? owner_ : who];
}

// Works on a copy: a groupId in the stored record is overwritten in the answer only, and a device
// in no group gets "".
Json::Value DeviceBook::listed(const Book& b, const Json::Value& record) const {
  Json::Value r = record;
  auto it = b.groupOf.find(numberOf(record));
  r["groupId"] = it == b.groupOf.end() ? "" : it->second;
  return r;
}

HttpServer::Response DeviceBook::answer(const std::string& path, const HttpServer::Request& request) {
  const Query q = queryOf(request.query);
  if (!WorldSession::valid(valueOf(q, "sid"))) return webError("403", "not logged in");
  std::lock_guard<std::mutex> g(mu_);
  Book& b = current();
  // Points into b.groups, so the result holds only until a group is added or erased.
  auto group = [&b](const std::string& id) -> Group* {
    for (auto& gr : b.groups)
      if (gr.id == id) return &gr;
    return nullptr;
  };
  auto owns = [&b](const std::string& number) {
    for (const auto& r : b.records)
      if (numberOf(r) == number) return true;
    return false;
  };
  // A rename passes the group's own id as except, so that keeping the same name is accepted. A new
  // group passes "", which matches no id because ids are numbers counted from 1.
  auto nameTaken = [&b](const std::string& name, const std::string& except) {
    for (const auto& gr : b.groups)
      if (gr.name == name && gr.id != except) return true;
    return false;
  };
  auto badName = [](const std::string& name) { return name.empty() || weight(name) > 12; };
  Json::Value out(Json::arrayValue);
  if (path == "/group/allGroups") {
    for (const auto& gr : b.groups) {
      Json::Value v(Json::objectValue);
      v["groupId"] = gr.id;
      v["groupName"] = gr.name;
      v["sendSwitch"] = gr.sendSwitch;
      out.append(v);
    }
    return webOk(compactJson(out));
  }
  if (path == "/group/devicesOfGroup" || path == "/group/defaultDevices") {
    // An empty id stands for the devices in no group. Only "/group/defaultDevices" may ask for
    // those; the other path is refused below when its id is empty.
    const std::string id = path == "/group/defaultDevices" ? "" : valueOf(q, "groupId");
    if (!id.empty() && !group(id)) return webError("430", "No such group");
    if (path == "/group/devicesOfGroup" && id.empty()) return webError("430", "No such group");
    for (const auto& r : b.records) {
      auto it = b.groupOf.find(numberOf(r));
      if ((it == b.groupOf.end() ? std::string() : it->second) == id) out.append(listed(b, r));
    }
    return webOk(compactJson(out));
  }
  if (path == "/deviceManage/deviceInfoList.do" || path == "/deviceManage/deviceOnlineList.do") {
    const auto asked = numbersOf(valueOf(q, "deviceGuidArr"));
    const std::set<std::string> wanted(asked.begin(), asked.end());
    for (const auto& r : b.records) {
      // No numbers asked means the whole book. Asked numbers that the book lacks are left out of
      // the answer without an error.
      if (!wanted.empty() && !wanted.count(numberOf(r))) continue;
      if (path == "/deviceManage/deviceInfoList.do") {
        out.append(listed(b, r));
        continue;
      }
      Json::Value o(Json::objectValue);
      o["deviceGuid"] = safe::objectForKey(r, "deviceGuid");
      o["online"] = !b.offline.count(numberOf(r));
      out.append(o);
    }
    return webOk(compactJson(out));
  }
  if (path == "/group/addGroup") {
    const std::string name = valueOf(q, "groupName");
    if (badName(name)) return webError("431", "The group name is not accepted");
    if (nameTaken(name, "")) return webError("432", "A group of that name exists");
    Group gr;
    // The counter is shared by all the books and never goes back, so the id of a deleted group is
    // not given out again.
    gr.id = std::to_string(nextGroup_++);
    gr.name = name;
    b.groups.push_back(gr);
    Json::Value d(Json::objectValue);
    d["groupId"] = gr.id;
    return webOk(compactJson(d));
  }
  // The paths from here on act on an existing group, so an unknown id is refused once for all of
  // them.
  Group* gr = group(valueOf(q, "groupId"));
  if (!gr) return webError("430", "No such group");
  if (path == "/group/addDev" || path == "/group/delDev") {
    const auto numbers = numbersOf(valueOf(q, "deviceGuid"));
    if (numbers.empty()) return webError("433", "No device named");
    // Every number is checked before the first one is moved, so a refused request leaves the book
    // as it was: with one good and one foreign number, neither moves.
    for (const auto& n : numbers) {
      if (!owns(n)) return webError("434", "The device is not on this account");
      if (path == "/group/delDev" && (!b.groupOf.count(n) || b.groupOf[n] != gr->id))
        return webError("435", "The device is not in the group");
    }
    for (const auto& n : numbers) {
      // A number has one entry in groupOf, so adding a device to a group also takes it out of the
      // one it was in.
      if (path == "/group/addDev")
        b.groupOf[n] = gr->id;
      else
        b.groupOf.erase(n);
    }
    return webOk("{}");
  }
  if (path == "/group/modifyGroup") {
    const std::string name = valueOf(q, "NewGroupName");
    if (badName(name)) return webError("431", "The group name is not accepted");
    if (nameTaken(name, gr->id)) return webError("432", "A group of that name exists");
    gr->name = name;
    return webOk("{}");
  }
  if (path == "/group/grpSendSwitch") {
    const std::string on = valueOf(q, "switch");
    if (on != "0" && on != "1") return webError("436", "The switch is 0 or 1");
    gr->sendSwitch = on;
    return webOk("{}");
  }
  // "/group/delGroup": its devices go back to no group.
  const std::string id = gr->id;
  // The group's id was copied first because gr points into the vector that is erased from below.
  // Entries are removed here so that no device keeps the id of a group that is gone.
  for (auto it = b.groupOf.begin(); it != b.groupOf.end();) it = it->second == id ? b.groupOf.erase(it) : std::next(it);
  for (auto it = b.groups.begin(); it != b.groups.end(); ++it)
    if (it->id == id) {
      b.groups.erase(it);
      break;
    }
  return webOk("{}");
}

}  // namespace tk::world
