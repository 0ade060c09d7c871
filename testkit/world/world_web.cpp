#include "testkit/world/world_web.h"

#include <json/value.h>
#include <json/writer.h>

#include "platform/base/crypto.h"
#include "platform/foundation/environment.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/world/world_site.h"

namespace tk::world {
namespace {

const std::vector<std::pair<std::string, std::string>> kHtml = {{"Content-Type", "text/html; charset=utf-8"}};

// A page in the phone's language, as the shop and the services write theirs for the account.
HttpServer::Response page(const std::string& title, const std::string& body) {
  return HttpServer::Response{200, kHtml, WebSide::sitePage(title, body, tv::Environment::language())};
}

// A query value, percent escapes and "+" decoded.
std::string param(const HttpServer::Request& r, const std::string& key) {
  const std::string q = "&" + (r.method == "POST" ? r.body : r.query);
  const size_t at = q.find("&" + key + "=");
  if (at == std::string::npos) return "";
  const size_t start = at + key.size() + 2, end = q.find('&', start);
  const std::string raw = q.substr(start, end == std::string::npos ? std::string::npos : end - start);
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '+') {
      out += ' ';
    } else if (raw[i] == '%' && i + 2 < raw.size()) {
      out += char(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += raw[i];
    }
  }
  return out;
}

std::string json(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

// Whether the query string names `key` (with a value or without).
bool queryNames(const HttpServer::Request& r, const std::string& key) {
  size_t at = 0;
  while (at <= r.query.size()) {
    const size_t amp = r.query.find('&', at);
    const std::string part = r.query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
    if (part.substr(0, part.find('=')) == key) return true;
    if (amp == std::string::npos) break;
    at = amp + 1;
  }
  return false;
}

// The storefront bridge's answer to one call, or its refusal.
HttpServer::Response storefront(const std::string& path, const HttpServer::Request& r) {
  // The client credentials belong in a POST body: a call that carries them in the address is refused whatever its
  // body holds, as a secret in an address is already out in logs and proxies.
  if (r.method != "POST" || queryNames(r, "client_secret") || queryNames(r, "client_id"))
    return webError("400", "the client credentials go in a POST body");
  if (param(r, "client_id") != WebSide::kClientId || param(r, "client_secret") != WebSide::kClientSecret)
    return webError("401", "unknown client");
  Json::Value data(Json::objectValue);
  if (path == "/tavrin/initToken") {
    data["access_token"] = "world-app-token";
  } else if (path == "/youzan/login") {
    const std::string user = param(r, "open_user_id");
    data["access_token"] = "world-token-" + user;
    data["cookie_key"] = "open_cookie";
    data["cookie_value"] = "world-cookie-" + user;
  }
  return webOk(json(data));
}

}  // namespace

void WebSide::install(const Route& route, const std::string& web) {
  // Most calls come as GET; their forms may come as a POST body too.
  auto both = [&](const std::string& path, HttpServer::Handler handler) {
    route("POST", path, handler);
    route("GET", path, std::move(handler));
  };
  auto fixed = [&](const std::string& path, HttpServer::Response response) {
    both(path, [response](const HttpServer::Request&) { return response; });
  };
  // The maker's pages: the privacy policy and the permission notes by file, one per language as the pages name
  // them; the help pages by the `lan` value the help page adds; the website in the phone's language.
  const std::pair<const char*, const char*> files[] = {{"_en", "en"}, {"", "zh-Hans"}, {"_tw", "zh-Hant"}};
  for (const auto& [suffix, language] : files) {
    fixed(std::string("/privacy/PrivacyProtocol") + suffix + ".html",
          HttpServer::Response{200, kHtml, privacyPage(language)});
    fixed(std::string("/privacy/PermissionSpec") + suffix + ".html",
          HttpServer::Response{200, kHtml, permissionPage(language)});
  }
  both("/help/index.html", [](const HttpServer::Request& r) {
    return HttpServer::Response{200, kHtml, helpPage(languageOfHelp(param(r, "lan")))};
  });
  // The chat service's web chat, in the language the chat client asks for.
  both("/im/chat", [](const HttpServer::Request& r) {
    const std::string language = param(r, "language");
    return HttpServer::Response{200, kHtml,
                                chatPage(language == "en-us"   ? "en"
                                         : language == "zh-tw" ? "zh-Hant"
                                                               : "zh-Hans",
                                         param(r, "nick_name"))};
  });
  both("/site/index.html", [](const HttpServer::Request&) {
    return HttpServer::Response{200, kHtml, websitePage(tv::Environment::language())};
  });
  // The user's cloud page. The purchase page and the user centre it ends on are the cloud service's
  // (world_cloud.h): these routes come after its own and would replace them.
  both("/cloud/mine.html", [](const HttpServer::Request&) {
    return HttpServer::Response{200, kHtml, myCloudPage(tv::Environment::language())};
  });
  both("/csManage/csMyOwnHttps.do", [web](const HttpServer::Request& r) {
    if (param(r, "sid").empty()) return webError("403", "no session");
    Json::Value data(Json::objectValue);
    data["goToUrl"] = "http://" + web + "/cloud/mine.html?device=" + param(r, "deviceGuid");
    return webOk(json(data));
  });
  // Feedback: a comment and a contact, else the service's refusal of the form.
  both("/otherManage/submitAdvice.do", [](const HttpServer::Request& r) {
    if (param(r, "message").empty() || param(r, "contact").empty()) return webError("411", "incomplete");
    return webOk("{}");
  });
  // The storefront bridge of the application server: POST only (a GET is answered with the refusal).
  for (const char* path : kStorefrontPaths)
    for (const char* method : {"POST", "GET"})
      route(method, path, [p = std::string(path)](const HttpServer::Request& r) { return storefront(p, r); });
  // The storefront's user-centre page of the shop: signed in when the login's cookie comes with it.
  route("GET", "/v2/showcase/usercenter", [](const HttpServer::Request& r) {
    if (param(r, "alias") != kShopAlias) return HttpServer::Response{404, kHtml, "<title>No such shop</title>"};
    const bool in = r.header("cookie").find("open_cookie=world-cookie-") != std::string::npos;
    const auto said = tv::Environment::inPhoneLanguage;
    return in ? page(userCentreTitle(),
                     "<h1>" + said("Orders", "订单", "訂單") + "</h1><div class=\"card\"><b>" +
                         said("No orders yet", "暂无订单", "暫無訂單") + "</b>" +
                         said("What you buy in the store is listed here, with its delivery.",
                              "商城订单及物流信息会显示在这里。", "商城訂單及物流資訊會顯示在這裡。") +
                         "</div>")
              : page(userCentreSignedOut(), "<h1>" + said("Not signed in", "未登录", "未登入") +
                                                "</h1><p class=\"note\">" +
                                                said("Sign in with your account to see your orders.",
                                                     "登录账号后可查看订单。", "登入帳號後可查看訂單。") +
                                                "</p>");
  });
  // The support service: rows for a signed query with a four-digit code.
  both("/publicService/tsManage/tsexecshell.do", [](const HttpServer::Request& r) {
    const std::string account = param(r, "account"), code = param(r, "validateCode");
    if (param(r, "sig") != tv::md5Hex(std::string(kSigning) + account + code)) return webError("401", "bad signature");
    Json::Value rows(Json::arrayValue);
    for (const auto& [service, status] :
         {std::pair<const char*, const char*>{"Cloud storage", "running"}, {"Alarm push", "running"}}) {
      Json::Value row(Json::objectValue);
      row["contact"] = account;
      row["serviceName"] = service;
      row["status"] = status;
      rows.append(row);
    }
    return webOk(json(rows));
  });
  // The public-address echo.
  fixed("/json", HttpServer::Response{200, {{"Content-Type", "application/json"}}, kPublicAddress});
}

std::string WebSide::addressDomains(const std::string& web, const std::string& secureWeb) {
  return "<domain name=\"help\"><url>https://" + secureWeb + "/help/index.html</url></domain>" +
         "<domain name=\"quenlar\"><url>http://" + web + "/site/index.html</url></domain>";
}

void WebSide::addServerSettings(Json::Value& s, const std::string& web, const std::string& secureWeb) {
  s["privacyHost"] = web;
  Json::Value codes(Json::arrayValue);
  for (const char* code : {"135790", kLogCode, "11223", "44556", "77889", "99001"}) codes.append(code);
  s["logViewerCodes"] = codes;
  s["storefrontClientId"] = kClientId;
  s["storefrontClientSecret"] = kClientSecret;
  // The storefront bridge takes the client secret, over HTTPS only; the store page's gateway is the same bridge.
  s["ownPageHost"] = secureWeb;
  s["storefrontGateway"] = "https://" + secureWeb;
  const size_t colon = web.rfind(':');
  Json::Value w(Json::objectValue);
  w["supportHost"] = web.substr(0, colon);
  w["supportPort"] = std::stoi(web.substr(colon + 1));
  w["supportSigning"] = kSigning;
  w["publicAddressService"] = "http://" + web;
  w["servicePhone"] = "4000000000";
  // The chat service's web chat is on the same host behind TLS.
  w["chatDomain"] = secureWeb;
  w["chatAppKey"] = "0123456789abcdef0123456789abcdef";
  w["chatAppId"] = "0123456789abcdef";
  // The storefront's pages (and the cookie of its login) are on the same host, and so is the shop's user centre.
  w["storefrontPageHost"] = secureWeb;
  w["storeUserCenterAlias"] = kShopAlias;
  s["webPages"] = w;
}

std::map<std::string, std::string> WebSide::phoneDocuments() {
  return {{"imageFold/AB100001.jpg", std::string(2048, 'p')},
          {"NimbrelLifeVideo/AB100001_alarm1.mp4", std::string(4096, 'v')},
          {"NimbrelLifeCloudAlarmImage/AB100001_a1.jpg", std::string(1024, 'c')},
          {"DoorBellCloudAlarmImage/M100007_b1.jpg", std::string(1024, 'd')}};
}

std::string WebSide::userCentreTitle() {
  return tv::Environment::inPhoneLanguage("Tollivane orders", "我的订单", "我的訂單");
}

std::string WebSide::userCentreSignedOut() {
  return tv::Environment::inPhoneLanguage("Sign in to the store", "请登录商城", "請登入商城");
}

}  // namespace tk::world
