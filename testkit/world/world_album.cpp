/*
 * Answers the sharing routes from one in-memory sharee list and one permission text, and the
 * account details route with a fixed user id. A request reaches handle(), which splits the query,
 * takes mu_, logs the parameters under the path and then picks the answer by path. Cancelling a
 * share and updating the permission change the state that later requests and sharees() see.
 */
#include "testkit/world/world_album.h"

#include <json/writer.h>

#include "platform/foundation/safe_json.h"
#include "testkit/account/fake_web_services.h"

namespace tk::world {
namespace {

// Undoes URL encoding: "a%20b+c" becomes "a b c". A '%' with fewer than two characters after it is
// kept as it stands.
std::string decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i] == '+' ? ' ' : s[i];
    }
  }
  return out;
}

// Splits at '&' and '=' before decoding, so an encoded separator stays inside its value. "a=1&&b"
// gives a = "1" and b = ""; of a repeated name the last value wins.
std::map<std::string, std::string> params(const std::string& query) {
  std::map<std::string, std::string> out;
  size_t at = 0;
  while (at <= query.size()) {
    const size_t amp = query.find('&', at);
    const std::string part = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
    const size_t eq = part.find('=');
    if (!part.empty()) out[decode(part.substr(0, eq))] = eq == std::string::npos ? "" : decode(part.substr(eq + 1));
    if (amp == std::string::npos) break;
    at = amp + 1;
  }
  return out;
}

std::string text(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

}  // namespace

ShareService::ShareService() {
  sharees_ = Json::Value(Json::arrayValue);
  Json::Value owner(Json::objectValue);
  owner["phone"] = "13900000001";
  owner["mail"] = "";
  owner["username"] = "demo";
  owner["userid"] = "1001";
  owner["permission"] = "0";
  sharees_.append(owner);
  Json::Value friendOne(Json::objectValue);
  friendOne["phone"] = "13900000002";
  friendOne["mail"] = "friend@example.com";
  friendOne["username"] = "friend";
  friendOne["userid"] = "1002";
  friendOne["permission"] = "1";
  sharees_.append(friendOne);
}

void ShareService::install(const Route& route) {
  for (const char* path : {"/deviceManage/deviceSharedUsers.do", "/deviceManage/deviceGenQRCode.do",
                           "/deviceManage/deviceMultiDelShare.do", "/deviceManage/deviceShareAuth.do",
                           "/deviceManage/deviceShareAuthUpdate.do"}) {
    const std::string p = path;
    // The handler holds this and its own copy of the path, so the service must outlive the routes.
    route(p, [this, p](const HttpServer::Request& r) { return handle(p, r); });
  }
}

HttpServer::Response ShareService::handle(const std::string& path, const HttpServer::Request& r) {
  const auto q = params(r.query);
  std::lock_guard<std::mutex> lk(mu_);
  // Logged before the path is looked at, so refused requests show up in requests() too.
  seen_[path].push_back(q);
  if (path == "/deviceManage/deviceSharedUsers.do") return webOk(text(sharees_));
  if (path == "/deviceManage/deviceGenQRCode.do") {
    Json::Value d(Json::objectValue);
    d["shareUrl"] = "https://share.example.com/s?d=" + (q.count("deviceGuid") ? q.at("deviceGuid") : "") + "&k=7f3a";
    return webOk(text(d));
  }
  if (path == "/deviceManage/deviceMultiDelShare.do") {
    const std::string who = q.count("userIdArr") ? q.at("userIdArr") : "";
    Json::Value kept(Json::arrayValue);
    bool found = false;
    for (const auto& s : sharees_) {
      // Only an entry with permission "1" can match, which keeps the owner's entry in the list
      // whatever text is sent. An empty text matches nothing.
      const bool match = safe::text(s, "permission").value_or("") == "1" && !who.empty() &&
                         (safe::text(s, "phone").value_or("") == who || safe::text(s, "mail").value_or("") == who ||
                          safe::text(s, "username").value_or("") == who);
      found = found || match;
      if (!match) kept.append(s);
    }
    // Cancelling the same share a second time ends here, with the list unchanged.
    if (!found) return webError("\"404\"", "no such share");
    sharees_ = kept;
    return webOk("\"true\"");
  }
  if (path == "/deviceManage/deviceShareAuth.do") {
    Json::Value d(Json::objectValue);
    d["auth"] = auth_;
    return webOk(text(d));
  }
  // What is left is "/deviceManage/deviceShareAuthUpdate.do"; without an "auth" parameter the old
  // text stays.
  if (q.count("auth")) auth_ = q.at("auth");
  return webOk("\"true\"");
}

void installAccountDetails(const ShareService::Route& route) {
  route("/accountManage/accountrequireInfo.do", [](const HttpServer::Request&) {
    Json::Value d(Json::objectValue);
    d["userId"] = "1001";
    return webOk(text(d));
  });
}

Json::Value ShareService::sharees() const {
  std::lock_guard<std::mutex> lk(mu_);
  return sharees_;
}

std::vector<std::map<std::string, std::string>> ShareService::requests(const std::string& path) const {
  std::lock_guard<std::mutex> lk(mu_);
  auto it = seen_.find(path);
  return it == seen_.end() ? std::vector<std::map<std::string, std::string>>{} : it->second;
}

}  // namespace tk::world
