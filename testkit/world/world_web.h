// What the world gives the in-app web, about, log, cache, feedback and support pages: the maker's web pages on
// the web-services host (world_site.h: the privacy pages and permission notes by file, the help pages by their
// `lan` value, the website, the chat service's web chat by its `language`, the user's cloud page; the purchase
// pages are the cloud service's), the other service's cloud-page and feedback calls, the application server's
// storefront bridge (the launch's token, the banner and store pages' login and logout: POST forms only, the test
// client credentials in the body and never in the address), the storefront's user-centre page (titled by whether
// the login's cookie came with it), the support service's status query (checking the signature with a test signing
// constant), and the public-address echo. The servers settings file gets the privacy host, six test access codes of
// the hidden log viewer, test storefront credentials and the "webPages" settings (the chat service's domain is the
// TLS host); the service-address list gets the help and website addresses; the phone's Documents folder holds
// cached device pictures, alarm videos and cloud alarm pictures.
#pragma once

#include <json/value.h>

#include <functional>
#include <map>
#include <string>

#include "testkit/foundation/http_server.h"

namespace tk::world {

struct WebSide {
  // The access code the journey types; one of the six in the settings file.
  static constexpr const char* kLogCode = "24680";
  static constexpr const char* kSigning = "5A5A0F0F1234567890ABCDEF0F0F5A5A";
  static constexpr const char* kClientId = "0a1b2c3d4e5f607182";
  static constexpr const char* kClientSecret = "00112233445566778899aabbccddeeff";
  // The shop's user-centre alias, and the titles of its user-centre page with and without the login's cookie, in
  // the phone's language as the shop writes its pages ("Tollivane orders" and "Sign in to the store" in English).
  static constexpr const char* kShopAlias = "world-shop";
  static std::string userCentreTitle();
  static std::string userCentreSignedOut();
  // The storefront bridge's paths: the launch's token and the storefront login and logout of the pages.
  static constexpr const char* kStorefrontPaths[] = {"/tavrin/initToken", "/tavrin/logout", "/youzan/login",
                                                     "/youzan/logout"};
  // The answer of the public-address echo.
  static constexpr const char* kPublicAddress = R"({"ip":"203.0.113.7","country":"test"})";

  // Routes on the web-services host ("host:port" of it given), by method.
  using Route = std::function<void(const std::string& method, const std::string& path, HttpServer::Handler handler)>;
  static void install(const Route& route, const std::string& webHostPort);
  // Domain entries of the service-address list (inside <domainlist>): the help pages at `secureWebHostPort` (the
  // same services behind TLS), the maker's website at `webHostPort`.
  static std::string addressDomains(const std::string& webHostPort, const std::string& secureWebHostPort);
  // The settings-file members; `secureWebHostPort` is the web services behind TLS, where the storefront bridge (the
  // own-page host) and the storefront's pages are.
  static void addServerSettings(Json::Value& servers, const std::string& webHostPort,
                                const std::string& secureWebHostPort);
  // A page of the maker's sites as the phone shows it: laid out for the phone's width in the application's type and
  // colours, `body` its HTML; `language` is the page's language tag ("en", "zh-Hans", "zh-Hant").
  static std::string sitePage(const std::string& title, const std::string& body, const std::string& language);
  // Files of the phone's Documents folder before the launch: relative path -> contents.
  static std::map<std::string, std::string> phoneDocuments();
};

}  // namespace tk::world
