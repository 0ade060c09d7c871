// The simulated world's web services, each proven on its own server over loopback with requests built here from
// the rules (sessions sealed with the world's key, signatures worked out from the constants): what the account
// service, the device book, the face service, the firmware service, the experience mode's stream address and the
// fisheye view points keep, the storefront bridge's calls, and that a forged, malformed or hostile request is refused
// and changes nothing.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "platform/base/crypto.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/safe_json.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/foundation/http_server.h"
#include "testkit/world/world.h"
#include "testkit/world/world_account.h"
#include "testkit/world/world_book.h"
#include "testkit/world/world_cameras.h"
#include "testkit/world/world_cloud.h"
#include "testkit/world/world_experience.h"
#include "testkit/world/world_face.h"
#include "testkit/world/world_firmware.h"
#include "testkit/world/world_query.h"
#include "testkit/world/world_web.h"
#include "testkit/world/world_wifi.h"

namespace {

using tk::HttpServer;

// A session block as the world's account server seals it: the token, a time and a value, AES under the key, in
// upper-case hexadecimal.
std::string sealedSession(const std::string& key = tk::world::WorldSession::kKey,
                          const std::string& token = tk::world::WorldSession::kToken) {
  uint8_t plain[32] = {0}, sealed[32];
  for (size_t i = 0; i < 16; ++i) plain[i] = uint8_t(std::stoi(token.substr(2 * i, 2), nullptr, 16));
  plain[23] = 7;
  plain[25] = 1;
  tv::aesEcb(true, reinterpret_cast<const uint8_t*>(key.data()), 16, plain, 32, sealed);
  static const char* digits = "0123456789ABCDEF";
  std::string hex;
  for (uint8_t b : sealed) hex += {digits[b >> 4], digits[b & 15]};
  return hex;
}

std::string encoded(const std::string& s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out += char(c);
    } else {
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// One request over loopback; the reply's body.
std::string exchange(uint16_t port, const std::string& method, const std::string& target,
                     const std::string& headers = "", const std::string& body = "") {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return "";
  }
  std::string req = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers +
                    "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  (void)!::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
  // Every wait is bounded: a reply that does not come within 5 s ends the exchange.
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string reply;
  char buf[4096];
  size_t want = std::string::npos;
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) {
    reply.append(buf, size_t(n));
    const size_t head = reply.find("\r\n\r\n");
    if (head != std::string::npos && want == std::string::npos) {
      const size_t cl = reply.find("Content-Length: ");
      want = cl != std::string::npos && cl < head ? head + 4 + std::stoul(reply.substr(cl + 16)) : 0;
    }
    if (want != std::string::npos && want && reply.size() >= want) break;
  }
  ::close(fd);
  const size_t head = reply.find("\r\n\r\n");
  return head == std::string::npos ? "" : reply.substr(head + 4);
}

// The reply envelope's root ({"result", "data", "errorCode", "msg"}).
struct Reply {
  bool ok = false;
  Json::Value data;
  std::string code, msg;
};

Reply parse(const std::string& body) {
  Reply r;
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errs;
  std::unique_ptr<Json::CharReader> reader(b.newCharReader());
  if (!reader->parse(body.data(), body.data() + body.size(), &v, &errs) || !v.isObject()) return r;
  const Json::Value& root = safe::objectForKey(v, "root");
  const Json::Value& result = safe::objectForKey(root, "result");
  r.ok = result.isBool() ? safe::boolean(result).value_or(false) : safe::text(result).value_or("") == "true";
  r.data = safe::objectForKey(root, "data");
  const Json::Value& code = safe::objectForKey(root, "errorCode");
  r.code = code.isString() ? safe::text(code).value_or("") : code.toStyledString();
  if (!r.code.empty() && r.code.back() == '\n') r.code.pop_back();
  r.msg = safe::text(root, "msg").value_or("");
  return r;
}

// A server of routes and GET requests of a path with parameters (in order).
class Routes {
 public:
  HttpServer server;
  void add(const std::string& path, HttpServer::Handler h) { server.route("GET", path, std::move(h)); }
  Reply get(const std::string& path, const std::vector<std::pair<std::string, std::string>>& params) {
    std::string target = path;
    for (size_t i = 0; i < params.size(); ++i)
      target += (i ? "&" : "?") + params[i].first + "=" + encoded(params[i].second);
    return parse(exchange(server.port(), "GET", target));
  }
};

TEST(WorldSession, OnlyTheBlocksOfTheWorldsKeyAndTokenAreAccepted) {
  EXPECT_TRUE(tk::world::WorldSession::valid(sealedSession()));
  EXPECT_TRUE(tk::world::WorldSession::valid(tk::world::queryOf("s=" + sealedSession()).at("s")));
  for (const std::string& sid :
       {std::string(), sealedSession("another-key-of16", tk::world::WorldSession::kToken),
        sealedSession(tk::world::WorldSession::kKey, "00112233445566778899AABBCCDDEEFF"), sealedSession().substr(2),
        sealedSession() + "00", std::string(64, 'Z'), std::string(64, '0')})
    EXPECT_FALSE(tk::world::WorldSession::valid(sid)) << sid;
}

// The account service's own side for the logged-in account: a forged session, a wrong current password, a taken
// address or a wrong code are refused and change nothing; what is accepted is kept and told back.
TEST(WorldAccount, TheLoggedInAccountsDetailsChangeOnlyOnRequestsThatHold) {
  Routes r;
  std::string who = "demo";
  tk::world::AccountRoutes account([&r](const std::string& p, HttpServer::Handler h) { r.add(p, std::move(h)); },
                                   [&who] { return who; });
  const std::string sid = sealedSession();
  Reply info = r.get("/accountManage/accountrequireInfo.do", {{"sid", sid}});
  ASSERT_TRUE(info.ok);
  EXPECT_EQ(info.data["phone"].asString(), "13912345678");
  EXPECT_EQ(info.data["userId"].asString(), "1001");
  EXPECT_EQ(r.get("/accountManage/accountrequireInfo.do", {{"sid", "forged"}}).code, "403");

  // Nickname: kept; empty, too long or unsigned-in refused.
  EXPECT_TRUE(r.get("/accountManage/accountmodifyInfo.do", {{"sid", sid}, {"nickName", "Rowan"}}).ok);
  for (const std::string& bad : {std::string(), std::string(21, 'x')})
    EXPECT_FALSE(r.get("/accountManage/accountmodifyInfo.do", {{"sid", sid}, {"nickName", bad}}).ok) << bad;
  EXPECT_FALSE(r.get("/accountManage/accountmodifyInfo.do", {{"sid", ""}, {"nickName", "Mallory"}}).ok);
  EXPECT_EQ(account.nickname("demo"), "Rowan");

  // Password: the stored one must come as the current one, the new one twice alike, for the logged-in account.
  const std::vector<std::pair<std::string, std::string>> pwd = {{"sid", sid},
                                                                {"oldPwd", "demo-password"},
                                                                {"newPwd", "secret22"},
                                                                {"confirmPwd", "secret22"},
                                                                {"accinfo", "demo"}};
  auto with = [&pwd](const std::string& key, const std::string& value) {
    auto p = pwd;
    for (auto& [k, v] : p)
      if (k == key) v = value;
    return p;
  };
  EXPECT_FALSE(r.get("/accountManage/accountmodifyPwd.do", with("oldPwd", "guess")).ok);
  EXPECT_FALSE(r.get("/accountManage/accountmodifyPwd.do", with("confirmPwd", "secret23")).ok);
  EXPECT_FALSE(r.get("/accountManage/accountmodifyPwd.do", with("accinfo", "13800000001")).ok);
  EXPECT_FALSE(r.get("/accountManage/accountmodifyPwd.do", with("newPwd", "short")).ok);
  EXPECT_EQ(account.password("demo"), "demo-password");
  EXPECT_TRUE(r.get("/accountManage/accountmodifyPwd.do", pwd).ok);
  EXPECT_EQ(account.password("demo"), "secret22");

  // Binding an address: the right code, the right form for the type, an address no account has.
  auto bind = [&](const std::string& address, const std::string& type, const std::string& code) {
    return r.get("/accountManage/accountbindPhoneOrEmail.do",
                 {{"sid", sid}, {"account", address}, {"type", type}, {"validateCode", code}, {"accinfo", "demo"}});
  };
  EXPECT_FALSE(bind("rowan@example.com", "1", "9999").ok);
  EXPECT_FALSE(bind("rowan@example.com", "0", "1234").ok);
  EXPECT_FALSE(bind("13912345678", "0", "1234").ok) << "the account's own phone is taken";
  EXPECT_FALSE(bind("rowan@example.com", "7", "1234").ok);
  EXPECT_TRUE(bind("rowan@example.com", "1", "1234").ok);
  EXPECT_EQ(account.mail("demo"), "rowan@example.com");

  // A reset by code needs no session, but an account that exists and the code it was sent.
  auto reset = [&](const std::string& name, const std::string& code) {
    return r.get(
        "/accountManage/accountforgetPwd.do",
        {{"account", name}, {"newPwd", "fresh-secret"}, {"confirmPwd", "fresh-secret"}, {"validateCode", code}});
  };
  EXPECT_FALSE(reset("nobody", "1234").ok);
  EXPECT_FALSE(reset("demo", "0000").ok);
  EXPECT_EQ(account.password("demo"), "secret22");
  EXPECT_TRUE(reset("demo", "1234").ok);
  EXPECT_EQ(account.password("demo"), "fresh-secret");

  // Another account's session changes nothing of demo's.
  who = "13800000001";
  EXPECT_FALSE(r.get("/accountManage/accountmodifyInfo.do", {{"sid", sid}, {"nickName", "Eve"}}).ok);
  EXPECT_EQ(account.nickname("demo"), "Rowan");
}

Json::Value camera(const std::string& number) {
  Json::Value r(Json::objectValue);
  r["deviceGuid"] = number;
  r["deviceName"] = number;
  return r;
}

// Groups: made, filled, renamed, switched and deleted as told; a group or device that is not the account's, a
// taken name or a name too long is refused; another account sees its own book.
TEST(WorldBook, GroupsFollowTheRequestsThatHoldAndTheListsShowThem) {
  Routes r;
  std::string who = "demo";
  tk::world::DeviceBook book("demo", [&who] { return who; });
  for (const char* n : {"AB100001", "AB100006", "C100005"}) book.add(camera(n));
  book.install([&r](const std::string& p, HttpServer::Handler h) { r.add(p, std::move(h)); });
  const std::string sid = sealedSession();
  EXPECT_EQ(r.get("/group/allGroups", {{"sid", "forged"}}).code, "403");
  Reply made = r.get("/group/addGroup", {{"sid", sid}, {"groupName", "Yard"}});
  ASSERT_TRUE(made.ok);
  const std::string id = safe::text(made.data, "groupId").value_or("");
  ASSERT_FALSE(id.empty());
  EXPECT_FALSE(r.get("/group/addGroup", {{"sid", sid}, {"groupName", "Yard"}}).ok) << "a taken name";
  EXPECT_FALSE(r.get("/group/addGroup", {{"sid", sid}, {"groupName", "Thirteen chars"}}).ok);
  EXPECT_FALSE(r.get("/group/addGroup", {{"sid", sid},
                                         {"groupName",
                                          "\xE5\xBA\xAD\xE5\x9B\xAD\xE5\x89\x8D\xE9\x97"
                                          "\xA8\xE5\x90\x8E\xE9\x97\xA8\xE5\xA4\xA7"}})
                   .ok)
      << "seven characters beyond ASCII weigh fourteen";
  EXPECT_FALSE(r.get("/group/addDev", {{"sid", sid}, {"groupId", id}, {"deviceGuid", "AB100006,ZZ999"}}).ok);
  EXPECT_FALSE(r.get("/group/addDev", {{"sid", sid}, {"groupId", "99"}, {"deviceGuid", "AB100006"}}).ok);
  EXPECT_TRUE(r.get("/group/addDev", {{"sid", sid}, {"groupId", id}, {"deviceGuid", "ab100006, C100005"}}).ok);
  EXPECT_EQ(r.get("/group/devicesOfGroup", {{"sid", sid}, {"groupId", id}}).data.size(), 2u);
  const Reply ungrouped = r.get("/group/defaultDevices", {{"sid", sid}});
  ASSERT_EQ(ungrouped.data.size(), 1u);
  EXPECT_EQ(ungrouped.data[0]["deviceGuid"].asString(), "AB100001");
  EXPECT_EQ(r.get("/group/devicesOfGroup", {{"sid", sid}, {"groupId", id}}).data[0]["groupId"].asString(), id);
  EXPECT_FALSE(r.get("/group/delDev", {{"sid", sid}, {"groupId", id}, {"deviceGuid", "AB100001"}}).ok);
  EXPECT_TRUE(r.get("/group/delDev", {{"sid", sid}, {"groupId", id}, {"deviceGuid", "C100005"}}).ok);
  EXPECT_TRUE(r.get("/group/modifyGroup", {{"sid", sid}, {"groupId", id}, {"NewGroupName", "Barns"}}).ok);
  EXPECT_FALSE(r.get("/group/grpSendSwitch", {{"sid", sid}, {"groupId", id}, {"switch", "2"}}).ok);
  EXPECT_TRUE(r.get("/group/grpSendSwitch", {{"sid", sid}, {"groupId", id}, {"switch", "0"}}).ok);
  const Reply groups = r.get("/group/allGroups", {{"sid", sid}});
  ASSERT_EQ(groups.data.size(), 1u);
  EXPECT_EQ(groups.data[0]["groupName"].asString(), "Barns");
  EXPECT_EQ(groups.data[0]["sendSwitch"].asString(), "0");
  // The information list answers the numbers asked for, or every device without any.
  EXPECT_EQ(r.get("/deviceManage/deviceInfoList.do", {{"sid", sid}, {"deviceGuidArr", "C100005"}}).data.size(), 1u);
  EXPECT_EQ(r.get("/deviceManage/deviceOnlineList.do", {{"sid", sid}}).data.size(), 3u);
  // Another account has a book of its own: no groups, no devices.
  who = "13800000001";
  EXPECT_EQ(r.get("/group/allGroups", {{"sid", sid}}).data.size(), 0u);
  EXPECT_EQ(r.get("/group/defaultDevices", {{"sid", sid}}).data.size(), 0u);
  EXPECT_FALSE(r.get("/group/delGroup", {{"sid", sid}, {"groupId", id}}).ok);
  who = "demo";
  EXPECT_TRUE(r.get("/group/delGroup", {{"sid", sid}, {"groupId", id}}).ok);
  EXPECT_EQ(r.get("/group/defaultDevices", {{"sid", sid}}).data.size(), 3u) << "its devices went back";
}

// The face service: members and photos of the account's cat-eye, each request signed; a wrong signature, session,
// cat-eye, member or photo, or a file that is no JPEG, is refused and changes nothing.
TEST(WorldFace, MembersAndPhotosChangeOnlyOnSignedRequestsOfTheAccountsCatEye) {
  HttpServer server;
  tk::world::FaceService faces([](const std::string& n) { return n == "C100005"; },
                               "127.0.0.1:" + std::to_string(server.port()));
  faces.install([&server](const std::string& m, const std::string& p, HttpServer::Handler h) {
    server.route(m, p, std::move(h));
  });
  const auto& signing = faces.signing();
  const std::string sid = sealedSession();
  auto call = [&](const std::string& path, std::vector<std::pair<std::string, std::string>> signedFields,
                  int32_t type = 4821937, const std::string& sig = "") {
    std::vector<std::string> values;
    std::string target = path + "?sid=" + sid + "&type=" + std::to_string(type);
    for (const auto& [k, v] : signedFields) {
      values.push_back(v);
      target += "&" + k + "=" + encoded(v);
    }
    target += "&sig=" + (sig.empty() ? signing.sign(values, type) : sig);
    return parse(exchange(server.port(), "GET", target));
  };
  EXPECT_TRUE(
      call("/face/addMember", {{"deviceGuid", "C100005"}, {"nickname", "Grandma \xE5\xA5\xB6\xE5\xA5\xB6"}}).ok);
  EXPECT_FALSE(
      call("/face/addMember", {{"deviceGuid", "C100005"}, {"nickname", "Eve"}}, 4821937, std::string(32, '0')).ok);
  EXPECT_FALSE(call("/face/addMember", {{"deviceGuid", "C100005"}, {"nickname", "Eve"}}, 999).ok) << "six digits";
  EXPECT_FALSE(call("/face/addMember", {{"deviceGuid", "HV100003"}, {"nickname", "Eve"}}).ok) << "not a cat-eye";
  EXPECT_FALSE(call("/face/addMember", {{"deviceGuid", "C100005"}, {"nickname", ""}}).ok);
  // The signature covers the fields in their order: swapped, it no longer holds.
  EXPECT_FALSE(call("/face/addMember", {{"nickname", "Eve"}, {"deviceGuid", "C100005"}}).ok);
  Reply list = call("/face/MemberList", {{"deviceGuid", "C100005"}});
  ASSERT_TRUE(list.ok);
  ASSERT_EQ(list.data.size(), 1u);
  const std::string member = safe::text(safe::at(list.data, 0, "memberid")).value_or("");
  EXPECT_EQ(list.data[0]["nickname"].asString(), "Grandma \xE5\xA5\xB6\xE5\xA5\xB6");

  // Photos: the JPEG file of a multipart upload; anything else is refused.
  auto upload = [&](const std::string& file) {
    const int32_t type = 5550123;
    const std::string boundary = "worldBoundary7";
    const std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"memberid\"\r\n\r\n" +
                             member + "\r\n--" + boundary +
                             "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"image.jpg\"\r\n"
                             "Content-Type: image/jpeg\r\n\r\n" +
                             file + "\r\n--" + boundary + "--\r\n";
    return parse(
        exchange(server.port(), "POST",
                 "/face/upFaces?sid=" + sid + "&type=" + std::to_string(type) + "&sig=" + signing.sign({member}, type),
                 "Content-Type: multipart/form-data; boundary=" + boundary + "\r\n", body));
  };
  EXPECT_FALSE(upload("GIF89a not a jpeg").ok);
  EXPECT_TRUE(upload(std::string("\xFF\xD8\xFF\xE0", 4) + "one").ok);
  EXPECT_TRUE(upload(std::string("\xFF\xD8\xFF\xE0", 4) + "two").ok);
  Reply photos = call("/face/facesList", {{"memberid", member}});
  ASSERT_EQ(photos.data.size(), 2u);
  const std::string first = safe::text(safe::at(photos.data, 0, "faceid")).value_or(""),
                    second = safe::text(safe::at(photos.data, 1, "faceid")).value_or("");
  EXPECT_NE(photos.data[0]["face_url"].asString().find("/face/picture?face=" + first), std::string::npos);
  EXPECT_FALSE(call("/face/delFaces", {{"faceids", first + ",999"}, {"memberid", member}}).ok);
  EXPECT_EQ(call("/face/facesList", {{"memberid", member}}).data.size(), 2u) << "nothing went on a refusal";
  EXPECT_TRUE(call("/face/delFaces", {{"faceids", first + "," + second}, {"memberid", member}}).ok);
  EXPECT_EQ(call("/face/facesList", {{"memberid", member}}).data.size(), 0u);
  EXPECT_TRUE(call("/face/modifyMember", {{"memberid", member}, {"nickname", "Nana"}}).ok);
  EXPECT_FALSE(call("/face/delMember", {{"memberid", "12345678901234567890"}}).ok);
  EXPECT_TRUE(call("/face/delMember", {{"memberid", member}}).ok);
  EXPECT_EQ(call("/face/MemberList", {{"deviceGuid", "C100005"}}).data.size(), 0u);
}

TEST(WorldFace, MultipartPartsAreCutAtTheirBoundaries) {
  const std::string body =
      "--b1\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nfirst\r\n--b1\r\n"
      "Content-Disposition: form-data; name=\"file\"; filename=\"x\"\r\n\r\n\r\n--b\r\n--b1--\r\n";
  const auto parts = tk::world::multipartParts("multipart/form-data; boundary=b1", body);
  EXPECT_EQ(parts.at("a"), "first");
  EXPECT_EQ(parts.at("file"), "\r\n--b") << "a line like the boundary, but not it, is part of the file";
  // Cut, without a boundary or of another type: nothing.
  EXPECT_TRUE(tk::world::multipartParts("multipart/form-data; boundary=b1", body.substr(0, 40)).count("a") == 0);
  EXPECT_TRUE(tk::world::multipartParts("multipart/form-data", body).empty());
  EXPECT_TRUE(tk::world::multipartParts("text/plain; boundary=b1", body).empty());
}

// The firmware service: the version of a device the account holds, and whether a version asked about is older than
// the newest of its type (compared by number, not by text).
TEST(WorldFirmware, VersionsAreToldForTheAccountsDevicesAndComparedByNumber) {
  Routes r;
  tk::world::FirmwareService firmware([](const std::string& n) { return n == "AB100001" || n == "C100005"; },
                                      {{"AB100001", "ipc"}, {"C100005", "cateye"}, {"ZZ000001", "ipc"}});
  firmware.install([&r](const std::string& p, HttpServer::Handler h) { r.add(p, std::move(h)); });
  const std::string sid = sealedSession();
  EXPECT_EQ(r.get("/deviceManage/deviceVersionInfo.do", {{"sid", sid}, {"deviceGuid", "ab100001"}})
                .data["deviceVersion"]
                .asString(),
            "V2.1.0");
  EXPECT_FALSE(r.get("/deviceManage/deviceVersionInfo.do", {{"sid", sid}, {"deviceGuid", "ZZ000001"}}).ok);
  EXPECT_FALSE(r.get("/deviceManage/deviceVersionInfo.do", {{"sid", "x"}, {"deviceGuid", "AB100001"}}).ok);
  struct Case {
    const char *type, *version;
    bool newer;
  } cases[] = {{"ipc", "2.1.0", true},   {"ipc", "2.2.0", false},      {"ipc", "2.10.0", false},
               {"ipc", "1.99.99", true}, {"cateye", "2.3.5295", true}, {"cateye", "2.4.0", false},
               {"bell", "1.3.2", false}};
  for (const auto& c : cases) {
    const Reply u = r.get("/otherManage/getDeviceUpdate.do", {{"version", c.version}, {"deviceType", c.type}});
    ASSERT_TRUE(u.ok) << c.version;
    EXPECT_EQ(u.data["refresh"].asBool(), c.newer) << c.type << " " << c.version;
  }
  for (const char* bad : {"", "V2.1.0", "2..1", "2.1.x", "99999999.1"})
    EXPECT_FALSE(r.get("/otherManage/getDeviceUpdate.do", {{"version", bad}, {"deviceType", "ipc"}}).ok) << bad;
  firmware.installed("ab100001");
  EXPECT_EQ(firmware.version("AB100001"), "V2.2.0");
  EXPECT_EQ(firmware.version("C100005"), "V2.3.5295");
}

// The experience mode's stream address: only for the demonstration camera's number and a signature of its
// random number; the address names the RTMP server's port.
TEST(WorldExperience, TheStreamAddressNeedsTheDemonstrationCameraAndItsSignature) {
  Routes r;
  tk::world::installExperience([&r](const std::string& p, HttpServer::Handler h) { r.add(p, std::move(h)); }, 4242);
  const std::string device = tk::world::ExperienceSigning::kDevice;
  const int32_t type = 7000123;
  auto smUrl = [&](const std::string& number, const std::string& sig) {
    return r.get("/ThirdService/device/smUrl",
                 {{"type", std::to_string(type)}, {"deviceGuid", number}, {"channelId", "00"}, {"sig", sig}});
  };
  const Reply ok = smUrl(device, tk::world::ExperienceSigning::sign("00" + device, type));
  ASSERT_TRUE(ok.ok);
  EXPECT_EQ(ok.data["url"].asString(), "rtmp://127.0.0.1:4242/live/" + device);
  EXPECT_FALSE(smUrl(device, tk::world::ExperienceSigning::sign("00" + device, type + 1)).ok);
  EXPECT_FALSE(smUrl("Z00000000001", tk::world::ExperienceSigning::sign("00Z00000000001", type)).ok);
  EXPECT_TRUE(
      r.get("/otherManage/hvVisitClick.do",
            {{"type", std::to_string(type)}, {"appType", "1"}, {"sig", tk::world::ExperienceSigning::sign("1", type)}})
          .ok);
  EXPECT_FALSE(r.get("/otherManage/hvVisitClick.do", {{"type", "12"}, {"sig", ""}}).ok);
}

// The fisheye camera's view points: a device of the account at a free place of the picture; a region that is no
// pair of fractions, a seventh point or a place another point holds is refused.
TEST(WorldViewPoints, ViewPointsTakeAccountDevicesAtFreePlaces) {
  Routes r;
  tk::world::ViewPoints points(
      [](const std::string& n) { return n.rfind("AB", 0) == 0 || n == "13435GARAGEW" ? camera(n) : Json::Value(); });
  points.install([&r](const std::string& p, HttpServer::Handler h) { r.add(p, std::move(h)); });
  const std::string sid = sealedSession(), attic = tk::world::kAttic.number;
  auto add = [&](const std::string& number, const std::string& region) {
    return r.get("/device/wcAdd", {{"wcGuid", attic}, {"deviceGuid", number}, {"region", region}, {"sid", sid}});
  };
  for (const char* bad : {"", "0.5", "0.5-", "-0.5", "1.5-0.5", "nan-0.5", "0.5-0.5-0.5", "0x1-0.5"})
    EXPECT_FALSE(add("AB100001", bad).ok) << bad;
  // Near Garage's point, wherever the world keeps it.
  ASSERT_EQ(safe::text(safe::at(points.points(), 0), "deviceGuid").value_or(""), "13435GARAGEW");
  const std::string garage = safe::text(safe::at(points.points(), 0), "region").value_or("");
  const double gx = std::stod(garage.substr(0, garage.find('-'))), gy = std::stod(garage.substr(garage.find('-') + 1));
  char nearGarage[32];
  std::snprintf(nearGarage, sizeof nearGarage, "%.2f-%.2f", gx + 0.06, gy - 0.03);
  EXPECT_FALSE(add("AB100001", nearGarage).ok) << "Garage's place " << nearGarage;
  EXPECT_FALSE(add("C999", "0.9-0.9").ok) << "not the account's";
  EXPECT_FALSE(add(attic, "0.9-0.9").ok) << "the fisheye itself";
  EXPECT_TRUE(add("AB100001", "0.500000-0.500000").ok);
  EXPECT_FALSE(add("AB100001", "0.9-0.1").ok) << "one point a device";
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(add("AB10010" + std::to_string(i), "0.9-0." + std::to_string(i * 2)).ok);
  EXPECT_FALSE(add("AB100109", "0.1-0.9").ok) << "six are the most";
  EXPECT_EQ(r.get("/device/wcList", {{"wcGuid", "AB100001"}, {"sid", sid}}).code, "440");
  const Reply list = r.get("/device/wcList", {{"wcGuid", attic}, {"sid", sid}});
  ASSERT_EQ(list.data.size(), 6u);
  EXPECT_EQ(list.data[1]["deviceGuid"].asString(), "AB100001");
  EXPECT_EQ(list.data[1]["region"].asString(), "0.500000-0.500000");
  EXPECT_TRUE(r.get("/device/wcDel", {{"wcGuid", attic}, {"deviceGuid", "AB100001"}, {"sid", sid}}).ok);
  EXPECT_FALSE(r.get("/device/wcDel", {{"wcGuid", attic}, {"deviceGuid", "AB100001"}, {"sid", sid}}).ok);
  EXPECT_EQ(points.points().size(), 5u);
}

}  // namespace

namespace {

// A DNS question for the PTR records of `type` in "local", as a querier sends it.
std::vector<uint8_t> ptrQuestion(const std::string& type) {
  std::vector<uint8_t> q = {0x12, 0x34, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
  std::string name = type + ".local";
  size_t at = 0;
  while (at <= name.size()) {
    size_t dot = name.find('.', at);
    if (dot == std::string::npos) dot = name.size();
    q.push_back(uint8_t(dot - at));
    q.insert(q.end(), name.begin() + long(at), name.begin() + long(dot));
    at = dot + 1;
  }
  q.insert(q.end(), {0, 0, 12, 0, 1});
  return q;
}

std::string askResponder(int port, const std::vector<uint8_t>& question) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  ::sendto(fd, question.data(), question.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  char buf[2048];
  const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
  ::close(fd);
  return n > 0 ? std::string(buf, size_t(n)) : "";
}

// The maker's pages come in the language the app asks for them in: the privacy policy and the permission notes by
// their file, the help pages by the `lan` value, the chat service's web chat by its `language`; each is a page of
// its own content under a title of that language, with the customer's name escaped in the chat's greeting.
TEST(WorldSite, TheMakersPagesComeInTheLanguageAskedFor) {
  using tk::world::WebSide;
  HttpServer server;
  WebSide::install([&](const std::string& method, const std::string& path,
                       HttpServer::Handler h) { server.route(method, path, std::move(h)); },
                   "127.0.0.1:" + std::to_string(server.port()));
  auto title = [](const std::string& html) {
    const size_t a = html.find("<title>"), b = html.find("</title>");
    return a == std::string::npos || b == std::string::npos ? std::string() : html.substr(a + 7, b - a - 7);
  };
  const struct {
    const char* target;
    const char* title;
    const char* says;
  } cases[] = {
      {"/privacy/PrivacyProtocol_en.html", "Privacy Policy", "We do not sell your information."},
      {"/privacy/PrivacyProtocol.html", "隐私政策", "我们不会出售您的信息。"},
      {"/privacy/PrivacyProtocol_tw.html", "隱私權政策", "我們不會出售您的資訊。"},
      {"/privacy/PermissionSpec_en.html", "Permissions", "to talk through a camera or door bell."},
      {"/privacy/PermissionSpec.html", "权限说明", "通过摄像机或门铃对讲。"},
      {"/help/index.html?plat=iOS&lan=en", "Help", "Adding a device"},
      {"/help/index.html?plat=iOS&lan=ch", "帮助", "添加设备"},
      {"/help/index.html?plat=iOS&lan=tw", "說明", "新增裝置"},
      {"/help/index.html", "Help", "Adding a device"},
      {"/im/chat?app_id=a&customer_token=1&nick_name=%3Cb%3Eme&language=en-us", "Customer service",
       "Hello, &lt;b&gt;me!"},
      {"/im/chat?app_id=a&customer_token=1&nick_name=me&language=zh-cn", "在线客服", "您好，me！"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string page = exchange(server.port(), "GET", c.target);
    EXPECT_EQ(title(page), c.title);
    EXPECT_NE(page.find(c.says), std::string::npos);
    EXPECT_EQ(page.find("<b>me"), std::string::npos);
  }
}

// Every device but the two of the cloud stories reads as an open service of its days: the centre's day line and
// due line have their values (no "0 days" beside "Opened").
TEST(WorldCloud, AnyOtherDevicesServiceIsOpenWithItsDays) {
  Routes r;
  tk::world::CloudService cloud("127.0.0.1:" + std::to_string(r.server.port()));
  cloud.install([&](const std::string& path, HttpServer::Handler h) { r.add(path, std::move(h)); });
  const Reply d = r.get("/csManage/csDetail.do", {{"sid", "s"}, {"deviceGuid", "M100007"}});
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(safe::integer<int>(d.data, "status"), 1);
  EXPECT_EQ(safe::text(d.data, "timeInterval").value_or(""), "7");
  EXPECT_EQ(safe::text(d.data, "saveDuration").value_or(""), "7");
  EXPECT_FALSE(safe::text(d.data, "deadLineDate").value_or("").empty());
}

// The storefront bridge takes the client credentials in a POST form body only: a call with the secret (or the id)
// in its address is refused whatever its body holds, a GET is refused, and so are other credentials. The login's
// cookie is what the shop's user centre greets the user by; the settings put the bridge, the store page's gateway
// and the storefront's pages on the TLS host.
TEST(WorldStorefront, TheBridgeTakesItsCredentialsInAPostBodyOnly) {
  using tk::world::WebSide;
  HttpServer server;
  WebSide::install([&](const std::string& method, const std::string& path,
                       HttpServer::Handler h) { server.route(method, path, std::move(h)); },
                   "127.0.0.1:" + std::to_string(server.port()));
  const std::string id = std::string("client_id=") + WebSide::kClientId;
  const std::string secret = std::string("client_secret=") + WebSide::kClientSecret;
  const std::string form = "Content-Type: application/x-www-form-urlencoded\r\n";
  const struct {
    const char* what;
    std::string method, target, body;
    std::string code;  // empty: let in
  } cases[] = {
      {"login", "POST", "/youzan/login", id + "&" + secret + "&open_user_id=u7&nick_name=HVI_139", ""},
      {"logout", "POST", "/youzan/logout", id + "&" + secret + "&open_user_id=u7", ""},
      {"launch token", "POST", "/tavrin/initToken", id + "&" + secret, ""},
      {"launch logout", "POST", "/tavrin/logout", id + "&" + secret + "&open_user_id=u7", ""},
      {"secret in the address too", "POST", "/youzan/login?" + secret, id + "&" + secret + "&open_user_id=u7", "400"},
      {"id in the address", "POST", "/tavrin/initToken?" + id, id + "&" + secret, "400"},
      {"bare secret key in the address", "POST", "/youzan/logout?client_secret", id + "&" + secret, "400"},
      {"as a GET", "GET", "/youzan/login?" + id + "&" + secret + "&open_user_id=u7", "", "400"},
      {"wrong secret", "POST", "/youzan/login", id + "&client_secret=00&open_user_id=u7", "401"},
      {"no secret", "POST", "/tavrin/initToken", id, "401"},
  };
  for (const auto& c : cases) {
    const Reply r = parse(exchange(server.port(), c.method, c.target, c.method == "POST" ? form : "", c.body));
    EXPECT_EQ(r.ok, c.code.empty()) << c.what;
    if (!c.code.empty()) {
      EXPECT_EQ(r.code, c.code) << c.what;
    }
  }
  const Reply login =
      parse(exchange(server.port(), "POST", "/youzan/login", form, id + "&" + secret + "&open_user_id=u7"));
  EXPECT_EQ(safe::text(login.data, "access_token").value_or(""), "world-token-u7");
  const std::string cookie =
      safe::text(login.data, "cookie_key").value_or("") + "=" + safe::text(login.data, "cookie_value").value_or("");
  EXPECT_EQ(safe::text(parse(exchange(server.port(), "POST", "/tavrin/initToken", form, id + "&" + secret)).data,
                       "access_token")
                .value_or(""),
            "world-app-token");

  // The user centre by the shop's alias, greeting only with the login's cookie.
  const std::string centre = std::string("/v2/showcase/usercenter?alias=") + WebSide::kShopAlias;
  auto title = [](const std::string& html) {
    const size_t a = html.find("<title>"), b = html.find("</title>");
    return a == std::string::npos || b == std::string::npos ? std::string() : html.substr(a + 7, b - a - 7);
  };
  EXPECT_EQ(title(exchange(server.port(), "GET", centre, "Cookie: " + cookie + "\r\n")), WebSide::userCentreTitle());
  EXPECT_EQ(title(exchange(server.port(), "GET", centre)), WebSide::userCentreSignedOut());
  EXPECT_EQ(title(exchange(server.port(), "GET", "/v2/showcase/usercenter?alias=other", "Cookie: " + cookie + "\r\n")),
            "No such shop");

  Json::Value s(Json::objectValue);
  WebSide::addServerSettings(s, "127.0.0.1:1000", "127.0.0.1:2000");
  EXPECT_EQ(safe::text(s, "ownPageHost").value_or(""), "127.0.0.1:2000");
  EXPECT_EQ(safe::text(s, "storefrontGateway").value_or(""), "https://127.0.0.1:2000");
  EXPECT_EQ(safe::text(safe::objectForKey(s, "webPages"), "storefrontPageHost").value_or(""), "127.0.0.1:2000");
  EXPECT_EQ(safe::text(safe::objectForKey(s, "webPages"), "storeUserCenterAlias").value_or(""), WebSide::kShopAlias);
}

}  // namespace

// The fresh-air device of method 8: announced by DNS-SD under a name ending in its number's last six characters,
// as a configuration service too, and bound by the gateway service only as a fresh-air device with a session.
TEST(WorldEasyLink, TheFreshAirDeviceIsAnnouncedAndBoundAsAFreshAirDevice) {
  Json::Value bound;
  tk::world::EasyLinkSide side("suffix", [&bound](const Json::Value& r) { bound = r; });
  ASSERT_TRUE(side.ok());
  EXPECT_NE(askResponder(side.dnsSdPort(), ptrQuestion("_easylink._tcp")).find("EasyLink_NW0002"), std::string::npos);
  const std::string config = askResponder(side.dnsSdPort(), ptrQuestion("_easylink_config._tcp"));
  EXPECT_NE(config.find("wlan unconfigured=F"), std::string::npos);
  EXPECT_NE(config.find("FTC=T"), std::string::npos);
  EXPECT_EQ(side.printedCode(), "NWNW0002");
  Routes r;
  r.add("/gateWay/deviceBind",
        side.share("/gateWay/deviceBind", [](const HttpServer::Request&) { return tk::webOk(R"({"other":1})"); }));
  EXPECT_FALSE(r.get("/gateWay/deviceBind", {{"sid", "s"}, {"deviceGuid", "NW0002"}, {"deviceType", "ipc"}}).ok);
  EXPECT_FALSE(r.get("/gateWay/deviceBind", {{"deviceGuid", "NW0002"}, {"deviceType", "nw"}}).ok);
  EXPECT_FALSE(side.bound());
  EXPECT_EQ(safe::integer<int>(r.get("/gateWay/deviceBind", {{"sid", "s"}, {"deviceGuid", "R0001"}}).data, "other"), 1);
  EXPECT_TRUE(r.get("/gateWay/deviceBind", {{"sid", "s"}, {"deviceGuid", "nw0002"}, {"deviceType", "nw"}}).ok);
  EXPECT_TRUE(side.bound());
  EXPECT_EQ(bound["deviceType"].asString(), "nw");
  EXPECT_EQ(bound["deviceGuid"].asString(), "NW0002");
}

// The Wi-Fi road's trial camera: once bound and granted its free trial, the cloud status names an open service
// with the trial's days and end (the cloud centre's day line and due line show them); before the grant, and for
// any other device, the cloud service answers.
TEST(WorldWifi, TheTrialCamerasCloudStatusNamesTheTrialsDays) {
  tk::world::ToneListener ears;
  tk::world::WifiSide side("suffix", ears, tk::world::kSmartCamera);
  Routes r;
  for (const char* path : {"/deviceManage/deviceResetBind.do", "/csManage/csFreeOpen.do", "/csManage/csDetail.do"})
    r.add(path, side.share(path, [](const HttpServer::Request&) { return tk::webOk(R"({"status":2})"); }));
  const std::string number = tk::world::kSmartCamera.number;
  auto detail = [&](const std::string& device) {
    return r.get("/csManage/csDetail.do", {{"sid", "s"}, {"deviceGuid", device}});
  };
  EXPECT_EQ(safe::integer<int>(detail(number).data, "status"), 2) << "no trial before the bind";
  EXPECT_EQ(safe::integer<int>(r.get("/csManage/csFreeOpen.do", {{"sid", "s"}, {"deviceGuid", number}}).data, "isOpen"),
            0);
  EXPECT_EQ(safe::integer<int>(detail(number).data, "status"), 2);
  ASSERT_TRUE(r.get("/deviceManage/deviceResetBind.do", {{"sid", "s"}, {"deviceGuid", number}}).ok);
  EXPECT_EQ(safe::integer<int>(r.get("/csManage/csFreeOpen.do", {{"sid", "s"}, {"deviceGuid", number}}).data, "isOpen"),
            1);
  const Reply open = detail(number);
  ASSERT_TRUE(open.ok);
  EXPECT_EQ(safe::integer<int>(open.data, "status"), 1);
  EXPECT_EQ(safe::text(open.data, "timeInterval"), std::to_string(tk::world::WifiSide::kTrialDays));
  EXPECT_EQ(safe::text(open.data, "saveDuration"), std::to_string(tk::world::WifiSide::kTrialSaveDays));
  const std::time_t ends = tk::world::phoneNow() + tk::world::WifiSide::kTrialDays * 24 * 3600;
  std::tm local{};
  localtime_r(&ends, &local);
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", &local);
  EXPECT_EQ(safe::text(open.data, "deadLineDate"), day);
  EXPECT_FALSE(r.get("/csManage/csDetail.do", {{"deviceGuid", number}}).ok) << "no session";
  EXPECT_EQ(safe::integer<int>(detail("AB100001").data, "status"), 2) << "other devices: the cloud service";
}

// The cloud service writes for the account in its language, here the phone's: the purchase page lists the plans
// under a title of that language, the store's start page what the shop sells, and the membership card's validity
// comes with its unit in that language (the pages show it as it comes).
TEST(WorldCloud, PagesAndTheCardsValidityComeInThePhonesLanguage) {
  Routes r;
  tk::world::CloudService cloud("127.0.0.1:" + std::to_string(r.server.port()));
  cloud.install([&](const std::string& path, HttpServer::Handler h) { r.add(path, std::move(h)); });
  auto title = [](const std::string& html) {
    const size_t a = html.find("<title>"), b = html.find("</title>");
    return a == std::string::npos || b == std::string::npos ? std::string() : html.substr(a + 7, b - a - 7);
  };
  auto items = [](const std::string& html) {
    size_t n = 0;
    for (size_t at = html.find("<li"); at != std::string::npos; at = html.find("<li", at + 3)) ++n;
    return n;
  };
  const struct {
    const char* language;
    const char *purchase, *store, *validity, *paying, *price;
  } cases[] = {
      {"en", "Cloud storage", "Tollivane store", "30 days", "Paying...", "CNY 15.00"},
      {"zh-Hans", "云存储", "Tollivane 商城", "30天", "正在支付…", "¥15.00"},
      {"zh-Hant", "雲端儲存", "Tollivane 商城", "30天", "正在付款…", "¥15.00"},
  };
  const std::string before = tv::Environment::language();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    tv::Environment::setLanguage(c.language);
    const std::string buy = exchange(r.server.port(), "GET", "/cloud/buy.html?device=AB100006");
    EXPECT_EQ(title(buy), c.purchase);
    EXPECT_EQ(items(buy), 3u) << "the plans";
    EXPECT_NE(buy.find(c.paying), std::string::npos);
    EXPECT_NE(buy.find(c.price), std::string::npos) << "a price with its currency";
    EXPECT_NE(buy.find("url=/cloud/userCenterAPP.html"), std::string::npos) << "the page still moves on";
    const std::string store = exchange(r.server.port(), "GET", tk::world::CloudService::kShopPath);
    EXPECT_EQ(title(store), c.store);
    EXPECT_EQ(items(store), 4u) << "what the shop sells";
    const Reply card = r.get("/csManage/csVideoCard.do", {{"sid", "s"}, {"deviceGuid", "AB100006"}});
    EXPECT_EQ(safe::text(card.data, "usetime").value_or(""), c.validity);
    EXPECT_EQ(safe::text(card.data, "videocard").value_or(""), tk::world::CloudService::kCard);
    EXPECT_EQ(safe::integer<int>(card.data, "videotype").value_or(0), 4);
    const Reply list = r.get("/csManage/csVideoCardList.do", {{"sid", "s"}});
    EXPECT_EQ(safe::text(safe::objectAtIndex(list.data, 0), "usetime").value_or(""), c.validity);
  }
  tv::Environment::setLanguage(before);
}
