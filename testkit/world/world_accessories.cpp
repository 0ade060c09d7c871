/*
 * Serves the accessory catalogue's web pages and plays the camera's part in pairing. A page
 * request reaches the TLS front, which passes it to a plain HTTP server, where `catalogue` or
 * `learning` checks the query and builds the page. A camera command goes through
 * `AccessoryCamera::answer`, which splits the text into pairs and acts on the held list under a
 * mutex. The two sides share no changing state, only the table of kinds, so a kind offered on the
 * pages is one the camera accepts.
 */
#include "testkit/world/world_accessories.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "testkit/cloud/tls_front.h"
#include "testkit/core/shell_command.h"
#include "testkit/foundation/http_server.h"

namespace tk::world {

namespace {

struct Kind {
  int number;
  const char* en;
  const char* ch;
  const char* tw;
};
// The order here is the order of the rows on the catalogue page. The numbers are both the `device`
// value in the links and the `type` of an add command.
constexpr Kind kKinds[] = {{1, "Door and window sensor", "门窗磁", "門窗磁"},
                           {2, "Remote control", "遥控器", "遙控器"},
                           {3, "Smoke detector", "烟雾探测器", "煙霧探測器"}};

const Kind* kindOf(int number) {
  for (const auto& k : kKinds)
    if (k.number == number) return &k;
  return nullptr;
}

// Any code but "ch" and "tw" gives English, so callers check the code with `language` first.
const char* wordOf(const Kind& k, const std::string& lan) { return lan == "ch" ? k.ch : lan == "tw" ? k.tw : k.en; }

// The query's parameters; a name given twice keeps its first value.
std::map<std::string, std::string> parameters(const std::string& query) {
  std::map<std::string, std::string> out;
  size_t at = 0;
  while (at <= query.size()) {
    // Without a further "&" the pair runs to the end, and `at` then lands one past the size and
    // ends the loop. With "device=2&lan=tw" (15 characters) the pairs start at 0 and 9, then `at`
    // is 16. Values are kept as sent, without percent-decoding.
    const size_t end = std::min(query.find('&', at), query.size());
    const std::string pair = query.substr(at, end - at);
    const size_t eq = pair.find('=');
    if (eq != std::string::npos) out.emplace(pair.substr(0, eq), pair.substr(eq + 1));
    at = end + 1;
  }
  return out;
}

// Only the three exact codes get through, which lets `catalogue` put the code into its links
// without escaping.
std::optional<std::string> language(const std::map<std::string, std::string>& p) {
  auto it = p.find("lan");
  if (it == p.end() || (it->second != "ch" && it->second != "tw" && it->second != "en")) return std::nullopt;
  return it->second;
}

// A kind written as 1 to 3 decimal digits that the catalogue lists.
const Kind* kindParameter(const std::map<std::string, std::string>& p) {
  auto it = p.find("device");
  if (it == p.end() || it->second.empty() || it->second.size() > 3) return nullptr;
  for (char c : it->second)
    if (c < '0' || c > '9') return nullptr;
  // Three digits at most keep `atoi` in range. Leading zeros pass, so "002" is kind 2, while "0"
  // is numeric but not in the table and gives null.
  return kindOf(std::atoi(it->second.c_str()));
}

// Title and body go into the markup unescaped, so callers pass text that is already valid HTML.
// The `flex:1` on links and paragraphs shares the page's height equally among the rows.
HttpServer::Response page(int status, const std::string& title, const std::string& body) {
  HttpServer::Response r;
  r.status = status;
  r.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  r.body =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\">"
      "<title>" +
      title +
      "</title><style>html,body{margin:0;height:100%;font-family:sans-serif;background:#f9f9f9}"
      "body{display:flex;flex-direction:column}"
      "a,p{flex:1;display:flex;align-items:center;justify-content:center;margin:0;color:#333;font-size:22px;"
      "text-decoration:none;border-bottom:1px solid #ddd}</style></head><body>" +
      body + "</body></html>";
  return r;
}

HttpServer::Response refused(int status, const std::string& why) {
  return page(status, "Refused", "<p>" + why + "</p>");
}

HttpServer::Response catalogue(const HttpServer::Request& r) {
  const auto p = parameters(r.query);
  const auto lan = language(p);
  if (!lan) return refused(400, "lan wants ch, tw or en");
  std::string rows;
  for (const auto& k : kKinds)
    rows += "<a href=\"/learn.html?device=" + std::to_string(k.number) + "&amp;lan=" + *lan + "\">" + wordOf(k, *lan) +
            "</a>";
  return page(200, "Accessories", rows);
}

HttpServer::Response learning(const HttpServer::Request& r) {
  const auto p = parameters(r.query);
  const auto lan = language(p);
  const Kind* kind = kindParameter(p);
  if (!lan || !kind) return refused(400, "device wants a listed kind and lan ch, tw or en");
  return page(200, wordOf(*kind, *lan),
              std::string("<p>") + wordOf(*kind, *lan) + "</p><p>Press the pairing button of the accessory</p>");
}

// A self-signed certificate naming the loopback address, which both the URL loading and the web views check.
bool makeCatalogueCertificate(const std::string& cert, const std::string& key) {
  // The key has no passphrase (`-nodes`), so it can be loaded unattended. The address stands in
  // subjectAltName because clients match an IP address there rather than in the common name.
  // Output is discarded, so the exit status alone tells of failure.
  const std::string cmd =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj '/CN=127.0.0.1' "
      "-addext 'subjectAltName=IP:127.0.0.1' -keyout '" +
      key + "' -out '" + cert + "' >/dev/null 2>&1";
  return tk::runShellCommand(cmd) == 0;
}

// The pairs of a command text ("key=value;" each); a last pair without its ";" is left out.
std::map<std::string, std::string> pairs(const std::string& text) {
  // Unlike `parameters`, a repeated key keeps its last value. Each pair splits at its first "=",
  // so "guid=101;name=a=b;enable=1" gives guid "101" and name "a=b", and drops the unfinished
  // enable.
  std::map<std::string, std::string> out;
  size_t at = 0;
  for (size_t semi; (semi = text.find(';', at)) != std::string::npos; at = semi + 1) {
    const std::string pair = text.substr(at, semi - at);
    const size_t eq = pair.find('=');
    if (eq != std::string::npos) out[pair.substr(0, eq)] = pair.substr(eq + 1);
  }
  return out;
}

// Nothing comes back for a missing, empty or malformed value. The limit of nine characters, a
// leading minus included, keeps the result within an int.
std::optional<int> number(const std::map<std::string, std::string>& p, const std::string& key) {
  auto it = p.find(key);
  if (it == p.end() || it->second.empty() || it->second.size() > 9) return std::nullopt;
  for (size_t i = 0; i < it->second.size(); ++i)
    if ((it->second[i] < '0' || it->second[i] > '9') && !(i == 0 && it->second[i] == '-')) return std::nullopt;
  return std::atoi(it->second.c_str());
}

// Same pair format as `pairs` reads, for example "guid=101;name=Smoke detector;enable=0;type=3;".
std::string record(const AccessoryCamera::Accessory& a) {
  return "guid=" + std::to_string(a.guid) + ";name=" + a.name + ";enable=" + (a.enable ? "1" : "0") +
         ";type=" + std::to_string(a.type) + ";";
}

}  // namespace

std::string accessoryKindName(int kind) {
  const Kind* k = kindOf(kind);
  return k ? k->en : "";
}

AccessoryCatalogue::AccessoryCatalogue(const std::string& dir) {
  certificate_ = (std::filesystem::path(dir) / "catalogue-cert.pem").string();
  key_ = (std::filesystem::path(dir) / "catalogue-key.pem").string();
  const std::string& key = key_;
  // On failure both servers stay null and `ok_` false, which `hostPort` and the destructor allow
  // for.
  if (!makeCatalogueCertificate(certificate_, key)) return;
  pages_ = std::make_unique<HttpServer>();
  pages_->route("GET", "/device.html", HttpServer::Handler(catalogue));
  pages_->route("GET", "/learn.html", HttpServer::Handler(learning));
  for (const char* method : {"POST", "PUT", "DELETE"})
    for (const char* path : {"/device.html", "/learn.html"}) pages_->route(method, path, refused(405, "only GET"));
  // The front needs the port of the page server, so that one is made first.
  front_ = std::make_unique<cloud::TlsFront>(pages_->port(), certificate_, key);
  ok_ = front_->ok() && front_->port() != 0;
}

AccessoryCatalogue::~AccessoryCatalogue() {
  // The front goes first, so it no longer passes requests on when the page server stops.
  front_.reset();
  if (pages_) pages_->stop();
}

std::string AccessoryCatalogue::hostPort() const { return front_ ? "127.0.0.1:" + std::to_string(front_->port()) : ""; }

Json::Value AccessoryCatalogue::servers() const {
  Json::Value s(Json::objectValue);
  s["host"] = hostPort();
  s["certificate"] = certificate_;
  return s;
}

std::string AccessoryCamera::answer(int packetType, const std::string& text) {
  const auto p = pairs(text);
  std::lock_guard<std::mutex> lock(mu_);
  // The pointer leads into `held_`, so it holds only under the lock and until the list changes. A
  // missing or malformed guid finds nothing.
  auto held = [&]() -> Accessory* {
    const auto guid = number(p, "guid");
    for (auto& a : held_)
      if (guid && a.guid == *guid) return &a;
    return nullptr;
  };
  switch (packetType) {
    case 16: {
      const auto kind = number(p, "type");
      // The kind is checked before the room, so an unlisted kind gets "res=0" even when the list
      // is full.
      if (!kind || !kindOf(*kind)) return "res=0;";
      if (held_.size() >= kMostAccessories) return "res=2;";
      // The counter only goes up, so a deleted guid is not given out again: after 101 and 102,
      // deleting 102 makes the next one 103.
      Accessory a{nextGuid_++, *kind, kindOf(*kind)->en, false};
      held_.push_back(a);
      return "res=1;" + record(a);
    }
    case 17: {
      Accessory* a = held();
      const auto enable = number(p, "enable");
      auto name = p.find("name");
      // A name that would break the camera's own records ("$" parts them, ";" and "=" its pairs) is refused.
      if (!a || !enable || name == p.end() || name->second.empty() ||
          name->second.find_first_of("$;=") != std::string::npos)
        return "res=0;";
      // Everything was checked above, so a refused edit changes nothing. Any number but 0 switches
      // the accessory on.
      a->enable = *enable != 0;
      a->name = name->second;
      return "res=1;";
    }
    case 18: {
      std::string list;
      for (const auto& a : held_) {
        // A record is never empty, so an empty `list` means the first one, and no "$" leads or
        // trails. With nothing held the answer is an empty text.
        if (!list.empty()) list += '$';
        list += record(a);
      }
      return list;
    }
    case 19: {
      Accessory* a = held();
      if (!a) return "res=0;";
      // The distance from the start of the storage is the index to erase; the others keep their
      // order.
      held_.erase(held_.begin() + (a - held_.data()));
      return "res=1;";
    }
    default:
      return "";
  }
}

std::vector<AccessoryCamera::Accessory> AccessoryCamera::accessories() {
  std::lock_guard<std::mutex> lock(mu_);
  // The copy is made under the lock, so the caller can read it while further commands change the
  // list.
  return held_;
}

}  // namespace tk::world
