/*
 * Answers the cloud storage service of the simulated world: the JSON routes under /csManage and
 * the HTML pages they link to. The JSON routes go through withSession, which files the query under
 * its path, checks the session where asked and calls the route's own answer. Two values under mu_
 * steer the answers: status_, set by the switch route and read by the detail and switch-status
 * routes, and granted_, turned on by the free-day route or the purchase page, which ends the offer
 * and opens that camera's service. Texts follow the phone's language at the time of the request.
 */
#include "testkit/world/world_cloud.h"

#include <json/writer.h>

#include <cstdlib>
#include <ctime>

#include "platform/foundation/environment.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/world/world.h"
#include "testkit/world/world_site.h"
#include "testkit/world/world_web.h"

namespace tk::world {

namespace {

// Turns "+" into a space and a "%" with two characters after it into one byte, so a UTF-8
// character comes together from several escapes. A "%" too near the end for two digits stays as it
// is.
std::string decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += char(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += s[i] == '+' ? ' ' : s[i];
    }
  }
  return out;
}

CloudService::Query queryOf(const std::string& query) {
  CloudService::Query out;
  size_t at = 0;
  // The position may equal the length, for an empty query or one that ends in "&"; that pass sees
  // an empty part, skips it and leaves the loop. Names and values are decoded after the split, so
  // an encoded "&" stays in its value, and a repeated name keeps its last value.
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

std::string json(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

// A refusal still has HTTP status 200; the failure is told by "result" in the body. The reason is
// pasted into the JSON without escaping, so it must not hold quotes or backslashes.
HttpServer::Response refused(const std::string& why) {
  return webRaw(200, "application/json", R"({"root":{"result":"false","errorCode":"1","msg":")" + why + R"("}})");
}

HttpServer::Response page(const std::string& html) { return webRaw(200, "text/html; charset=utf-8", html); }

// The cloud service answers in the account's language, which in this world is the phone's.
std::string said(const char* english, const char* simplified, const char* traditional) {
  return tv::Environment::inPhoneLanguage(english, simplified, traditional);
}

std::string cardValidity() { return said("30 days", "30天", "30天"); }

// The status record of a bought service that is open: its end, the days shown and the days recordings are kept.
Json::Value openService() {
  // Status and csPay are numbers while the two day counts are strings; the other detail records
  // below keep the same types.
  Json::Value d(Json::objectValue);
  d["status"] = 1;
  d["csPay"] = 0;
  d["deadLineDate"] = "2030-01-01";
  d["timeInterval"] = "7";
  d["saveDuration"] = "7";
  return d;
}

// The purchase page: the device's plans, each with its price, and the order being paid.
std::string purchasePage() {
  const std::string title = said("Cloud storage", "云存储", "雲端儲存");
  std::string body =
      "<h1>" + title + "</h1><p class=\"lead\">" +
      said("Recordings of alarms kept in the cloud, safe when the card or the camera is lost.",
           "报警录像保存在云端，存储卡或摄像机丢失也不怕。", "警報錄影保存在雲端，記憶卡或攝影機遺失也不怕。") +
      "</p><ul class=\"plans\">";
  // The loop marks the row being paid by comparing its address with the start of this array. The
  // plan being paid therefore has to stay first, and the loop has to take the rows by reference,
  // as a copy would have another address.
  const struct {
    const char *en, *hans, *hant, *price;
  } plans[] = {
      {"7 days kept, 1 month", "7天循环存储，1个月", "7天循環儲存，1個月", "15.00"},
      {"30 days kept, 1 month", "30天循环存储，1个月", "30天循環儲存，1個月", "30.00"},
      {"30 days kept, 1 year", "30天循环存储，1年", "30天循環儲存，1年", "300.00"},
  };
  // The device's own plan is the one being paid.
  for (const auto& p : plans)
    body += std::string(&p == plans ? "<li class=\"card row chosen\"><span>" : "<li class=\"card row\"><span>") +
            said(p.en, p.hans, p.hant) + "</span><span class=\"price\">" +
            said(("CNY " + std::string(p.price)).c_str(), ("¥" + std::string(p.price)).c_str(),
                 ("¥" + std::string(p.price)).c_str()) +
            "</span></li>";
  body += "</ul><div class=\"status\">" + said("Paying...", "正在支付…", "正在付款…") + "</div>";
  std::string html = WebSide::sitePage(title, body, tv::Environment::language());
  // The order ends on the user centre a second later, as a paid order does.
  const std::string refresh = "<meta http-equiv=\"refresh\" content=\"1; url=/cloud/userCenterAPP.html\">";
  // The refresh goes in just before the head's end, so the page from sitePage must contain
  // "</head>"; without it, find gives npos and insert throws.
  html.insert(html.find("</head>"), refresh);
  return html;
}

// The store's start page: what the shop sells, each with its price.
std::string storePage() {
  std::string body = "<h1>" + said("Cameras, door bells, viewers", "摄像机、门铃、猫眼", "攝影機、門鈴、貓眼") +
                     "</h1><p class=\"lead\">" +
                     said("Free delivery, 30 days to return.", "全场包邮，30天无忧退货。", "全館免運，30天無憂退貨。") +
                     "</p><ul class=\"plans\">";
  // Prices are kept as bare text and get their currency mark by language: "199.00" shows as "CNY
  // 199.00" in English and "¥199.00" in Chinese.
  const struct {
    const char *en, *hans, *hant, *price;
  } items[] = {
      {"Home camera, 1080p", "家用摄像机 1080p", "家用攝影機 1080p", "199.00"},
      {"Video door bell", "可视门铃", "視訊門鈴", "299.00"},
      {"Peephole viewer", "智能猫眼", "智慧貓眼", "399.00"},
      {"Cloud storage card, 1 year", "云存储年卡", "雲端儲存年卡", "300.00"},
  };
  for (const auto& i : items)
    body += "<li class=\"card row\"><span>" + said(i.en, i.hans, i.hant) + "</span><span class=\"price\">" +
            said(("CNY " + std::string(i.price)).c_str(), ("¥" + std::string(i.price)).c_str(),
                 ("¥" + std::string(i.price)).c_str()) +
            "</span></li>";
  // The list opened above is closed here, as the page's body is handed over.
  return WebSide::sitePage(said("Tollivane store", "Tollivane 商城", "Tollivane 商城"), body + "</ul>",
                           tv::Environment::language());
}

}  // namespace

// Marks the two cameras in the given list itself, so it has to run before the records are copied
// or served. Other devices keep their records as they are.
void cloudRecords(std::vector<WorldDevice>& devices) {
  for (auto& d : devices)
    if (d.number == CloudService::kNumber || d.number == CloudService::kOfferNumber) d.record["cloudStorage"] = "1";
}

CloudService::CloudService(std::string webHostPort) : web_(std::move(webHostPort)) {}

// Keeps the queries of a path in order of arrival. It takes mu_ itself, so a caller that already
// holds it would deadlock. The response it returns is blank, and the routes below ignore it.
HttpServer::Response CloudService::record(const std::string& path, const HttpServer::Request& r) {
  std::lock_guard<std::mutex> g(mu_);
  queries_[path].push_back(queryOf(r.query));
  return HttpServer::Response();
}

// Gives a copy taken under the lock; a path not asked yet gives an empty list and leaves no entry
// behind.
std::vector<CloudService::Query> CloudService::queries(const std::string& path) const {
  std::lock_guard<std::mutex> g(mu_);
  auto it = queries_.find(path);
  return it == queries_.end() ? std::vector<Query>() : it->second;
}

bool CloudService::offerGranted() const {
  std::lock_guard<std::mutex> g(mu_);
  return granted_;
}

std::string CloudService::offerEnds() {
  // Counted from the moment of the call, not from the grant, so the end moves on with the phone's
  // clock.
  const std::time_t tomorrow = phoneNow() + 24 * 3600;
  std::tm local{};
  localtime_r(&tomorrow, &local);
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", &local);
  return day;
}

// 1 is switched on and 3 switched off, the two values the switch route stores. It takes mu_, so
// code that already holds the lock must read status_ itself.
long CloudService::status() const {
  std::lock_guard<std::mutex> g(mu_);
  return status_;
}

void CloudService::install(const Route& route) {
  // Wraps a route's answer. The returned handler outlives install(), so it holds its own copy of
  // the answer; the path is kept as a bare pointer and must be a string literal or last as long.
  auto withSession = [this](const char* path, std::function<HttpServer::Response(const Query&)> answer,
                            bool strict = true) {
    return [this, path, answer, strict](const HttpServer::Request& r) {
      // Filed before the session check, so refused requests show up in queries() too.
      record(path, r);
      const Query q = queryOf(r.query);
      auto sid = q.find("sid");
      // A missing "sid" and an empty one are refused alike, but its value is not compared with
      // anything. Routes that pass false for `strict` are answered without it.
      if (strict && (sid == q.end() || sid->second.empty())) return refused("no session");
      return answer(q);
    };
  };
  // The home menu and the alarm settings ask these two for every device (the settings without a session).
  route("/csManage/csShowBall.do", withSession(
                                       "/csManage/csShowBall.do",
                                       [this](const Query& q) {
                                         // The name is looked for before at(), which throws on a
                                         // missing one. A device other than the offer's camera, or
                                         // none, gets no offer.
                                         if (!q.count("deviceGuid") || q.at("deviceGuid") != kOfferNumber)
                                           return webOk(R"({"isShow":false,"url":""})");
                                         // The offer lasts until the free day was granted; its dialog shows at
                                         // most once a day.
                                         Json::Value d(Json::objectValue);
                                         d["isShow"] = !offerGranted();
                                         // Opening this link grants the free day, so the next
                                         // question is answered with isShow false.
                                         d["url"] = "http://" + web_ + "/cloud/buy.html?device=" + kOfferNumber;
                                         d["csAdsInterval"] = 1;
                                         return webOk(json(d));
                                       },
                                       false));
  route("/csManage/csDetail.do", withSession(
                                     "/csManage/csDetail.do",
                                     [this](const Query& q) {
                                       if (q.count("deviceGuid") && q.at("deviceGuid") == kOfferNumber) {
                                         // Never bought, then open for the free day it was granted.
                                         Json::Value d(Json::objectValue);
                                         // Before the grant the record reads status 2 with an
                                         // empty end; after it, status 1 and the day offerEnds()
                                         // gives.
                                         d["status"] = offerGranted() ? 1 : 2;
                                         d["csPay"] = 0;
                                         d["deadLineDate"] = offerGranted() ? offerEnds() : "";
                                         d["timeInterval"] = "1";
                                         d["saveDuration"] = "1";
                                         return webOk(json(d));
                                       }
                                       // Every other device: an open service, as a bought one reads.
                                       if (q.count("deviceGuid") == 0 || q.at("deviceGuid") != kNumber)
                                         return webOk(json(openService()));
                                       // This route is not strict, since the offer's camera and
                                       // the other devices are answered above without a session.
                                       // The check is made here for the one camera whose switch
                                       // can be changed.
                                       if (!q.count("sid") || q.at("sid").empty()) return refused("no session");
                                       Json::Value d(Json::objectValue);
                                       // The cast names one of the integer types Json::Value
                                       // takes, whatever width long has on the platform.
                                       d["status"] = Json::Int64(status());
                                       d["csPay"] = 0;
                                       d["deadLineDate"] = "2030-01-01";
                                       d["timeInterval"] = "7";
                                       d["saveDuration"] = "7";
                                       return webOk(json(d));
                                     },
                                     false));
  route("/csManage/csManage/csSwitch.do", withSession("/csManage/csManage/csSwitch.do", [this](const Query& q) {
          // "1" switches on and any other value off, so "0" stores 3: the detail route then reads
          // 3 and the switch-status route false. Another device, or a query without status,
          // changes nothing and gets the same answer.
          if (q.count("deviceGuid") && q.at("deviceGuid") == kNumber && q.count("status")) {
            std::lock_guard<std::mutex> g(mu_);
            status_ = q.at("status") == "1" ? 1 : 3;
          }
          return webOk(R"({"goToUrl":false})");
        }));
  route("/csManage/csManage/csSwitchStatus.do",
        withSession("/csManage/csManage/csSwitchStatus.do", [this](const Query&) {
          // The device in the query is not looked at; the answer is the state of the one camera
          // with a switch.
          return webOk(status() == 1 ? R"({"status":true})" : R"({"status":false})");
        }));
  route("/csManage/csBuyUrl.do", withSession("/csManage/csBuyUrl.do", [this](const Query& q) {
          Json::Value d(Json::objectValue);
          // The device travels in the link so that the purchase page knows whose order it is.
          // Without a device the link ends in "device=".
          d["url"] = "http://" + web_ + "/cloud/buy.html?device=" + (q.count("deviceGuid") ? q.at("deviceGuid") : "");
          return webOk(json(d));
        }));
  route("/csManage/csMyOwnHttps.do", withSession("/csManage/csMyOwnHttps.do", [this](const Query&) {
          Json::Value d(Json::objectValue);
          d["goToUrl"] = "http://" + web_ + "/cloud/mine.html?from=app";
          return webOk(json(d));
        }));
  route("/csManage/csVideoCard.do", withSession("/csManage/csVideoCard.do", [](const Query&) {
          Json::Value d(Json::objectValue);
          // The same card is the single entry of the list route below, so the two must stay in
          // step.
          d["videocard"] = kCard;
          d["usetime"] = cardValidity();
          d["videotype"] = 4;
          return webOk(json(d));
        }));
  route("/csManage/csVideoCardUse.do",
        withSession("/csManage/csVideoCardUse.do", [](const Query&) { return webOk("{}"); }));
  route("/csManage/csVideoCardList.do", withSession("/csManage/csVideoCardList.do", [](const Query&) {
          Json::Value card(Json::objectValue);
          card["type"] = 4;
          card["videocard"] = kCard;
          card["usetime"] = cardValidity();
          Json::Value list(Json::arrayValue);
          list.append(card);
          return webOk(json(list));
        }));
  route("/csManage/csDaysFree.do", withSession("/csManage/csDaysFree.do", [this](const Query& q) {
          // The refusals come in a fixed order: the number of days, then the device, then a day
          // already granted.
          if (!q.count("days") || q.at("days") != "1") return refused("one day at a time");
          if (!q.count("deviceGuid") || q.at("deviceGuid") != kOfferNumber)
            return refused("no free day for this device");
          std::lock_guard<std::mutex> g(mu_);
          // Test and change happen under one lock, so of two requests at the same moment one is
          // granted and the other refused. The field is read directly, as offerGranted() would
          // lock mu_ a second time.
          if (granted_) return refused("the free day was granted already");
          granted_ = true;
          return webOk("{}");
        }));
  // The purchase page moves on to the account's user centre after a second, as a paid order does.
  route("/cloud/buy.html", [this](const HttpServer::Request& r) {
    // The order of the offer's camera opens its service (the page itself is the order's end).
    if (queryOf(r.query).count("device") && queryOf(r.query).at("device") == kOfferNumber) {
      // Loading the page is enough; no session is asked for, and a reload sets the same value
      // again. After this the free-day route refuses, since both share granted_. The lock is
      // released before the page is built.
      std::lock_guard<std::mutex> g(mu_);
      granted_ = true;
    }
    return page(purchasePage());
  });
  // The language is read inside the handler, so a change on the phone shows at the next load.
  route("/cloud/userCenterAPP.html",
        [](const HttpServer::Request&) { return page(paidPage(tv::Environment::language())); });
  route("/cloud/mine.html", [](const HttpServer::Request&) { return page(myCloudPage(tv::Environment::language())); });
  route(kShopPath, [this](const HttpServer::Request& r) {
    // The shop needs no session, but its visits are filed under kShopPath, so queries() can tell
    // how often and with which fields it was opened.
    record(kShopPath, r);
    return page(storePage());
  });
}

}  // namespace tk::world
