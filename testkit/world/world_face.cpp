/*
 * Keeps the members of cat-eye devices and their face photos in memory and answers the requests
 * that list, add, rename and delete them. The routes gather a request's fields and hand them to
 * `answer`, which checks session, number and signature before it takes `mu_` and acts by path.
 * Addresses in the answers lead back to the picture route here. The handlers capture `this`, so
 * the service must outlive the server.
 */
#include "testkit/world/world_face.h"

#include <cstdlib>

#include "platform/base/crypto.h"
#include "testkit/account/fake_web_services.h"

namespace tk::world {

namespace {

// The nickname limit counts characters, the photo limit bytes (2097152). All four are inclusive.
constexpr size_t kMostMembers = 10, kMostFaces = 5, kMostNickname = 32, kMostPhoto = 2 * 1024 * 1024;

// A seven-digit random `type`, or false.
bool typeOf(const Query& q, int32_t& type) {
  // Accepts 1000000 to 9999999, which fits 32 bits and prints back as the same seven digits.
  const std::string t = valueOf(q, "type");
  if (t.size() != 7 || t.find_first_not_of("0123456789") != std::string::npos || t[0] == '0') return false;
  type = int32_t(std::strtol(t.c_str(), nullptr, 10));
  return true;
}

// Characters of a UTF-8 text (lead bytes).
size_t characters(const std::string& s) {
  size_t n = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted, so a two-byte "é" counts
  // as 1.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

Json::Value FaceSigningForTests::json() const {
  Json::Value v(Json::objectValue);
  v["modulus"] = modulus;
  v["multiplier"] = multiplier;
  v["mask"] = mask;
  v["salt"] = salt;
  return v;
}

// The fields are joined without separators, so their order matters. The derived number is signed
// and may add a minus sign to the text.
std::string FaceSigningForTests::sign(const std::vector<std::string>& fields, int32_t type) const {
  // Wrapping 32-bit arithmetic, as the phone computes it.
  const uint32_t sum = uint32_t(type % modulus) + uint32_t(uint64_t(int64_t(type) * multiplier));
  const int32_t derived = int32_t(sum ^ uint32_t(mask));
  std::string text;
  for (const auto& f : fields) text += f;
  return tv::md5Hex(text + std::to_string(derived) + salt);
}

// Maps each part's name to its raw bytes. Another content type or a missing boundary gives an
// empty map; a part without a mark after it is dropped, and the parts before it are kept.
std::map<std::string, std::string> multipartParts(const std::string& contentType, const std::string& body) {
  std::map<std::string, std::string> parts;
  const size_t b = contentType.find("boundary=");
  if (contentType.rfind("multipart/form-data", 0) != 0 || b == std::string::npos) return parts;
  std::string boundary = contentType.substr(b + 9);
  if (const size_t semi = boundary.find(';'); semi != std::string::npos) boundary.resize(semi);
  // The boundary may be quoted in the header, but the marks in the body carry no quotes.
  if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
    boundary = boundary.substr(1, boundary.size() - 2);
  if (boundary.empty()) return parts;
  const std::string mark = "--" + boundary;
  size_t at = body.find(mark);
  while (at != std::string::npos) {
    at += mark.size();
    if (body.compare(at, 2, "--") == 0) break;  // the closing mark
    const size_t headEnd = body.find("\r\n\r\n", at);
    if (headEnd == std::string::npos) break;
    const std::string head = body.substr(at, headEnd - at);
    // The content ends before the line break that belongs to the next mark, so line breaks within
    // a photo are kept.
    const size_t next = body.find("\r\n" + mark, headEnd + 4);
    if (next == std::string::npos) break;
    const size_t n = head.find("name=\"");
    if (n != std::string::npos) {
      const size_t end = head.find('"', n + 6);
      if (end != std::string::npos)
        parts[head.substr(n + 6, end - n - 6)] = body.substr(headEnd + 4, next - headEnd - 4);
    }
    // Skips that line break, so `at` stands on the mark itself, as the top of the loop expects.
    at = next + 2;
  }
  return parts;
}

FaceService::FaceService(std::function<bool(const std::string& number)> isCatEye, std::string webHostPort)
    : isCatEye_(std::move(isCatEye)), web_(std::move(webHostPort)) {}

// `answer` tells the requests apart by path, so a new path needs a route here, its signed fields
// there and a branch that handles it.
void FaceService::install(const Route& route) {
  for (const char* path : {"/face/MemberList", "/face/addMember", "/face/modifyMember", "/face/delMember",
                           "/face/facesList", "/face/delFaces"})
    route("GET", path, [this, path = std::string(path)](const HttpServer::Request& r) {
      return answer(path, queryOf(r.query), nullptr);
    });
  // The upload: its fields in the query or in the form, the photo as the form's file.
  route("POST", "/face/upFaces", [this](const HttpServer::Request& r) {
    Query q = queryOf(r.query);
    const auto parts = multipartParts(r.header("content-type"), r.body);
    // A form field replaces a query field of the same name. The photo is left out and passed as a
    // pointer into `parts`, valid only during the call.
    for (const auto& [k, v] : parts)
      if (k != "file") q[k] = v;
    auto file = parts.find("file");
    return answer("/face/upFaces", q, file == parts.end() ? nullptr : &file->second);
  });
  route("GET", "/face/picture", [this](const HttpServer::Request& r) {
    const std::string id = valueOf(queryOf(r.query), "face");
    std::lock_guard<std::mutex> g(mu_);
    // Ids are compared as text, so one that is not a number finds nothing and gets the 404.
    for (const auto& m : members_)
      for (const auto& f : m.faces)
        if (std::to_string(f.id) == id) return webRaw(200, "image/jpeg", f.jpeg);
    return webRaw(404, "text/plain", "no such picture");
  });
}

Json::Value FaceService::members(const std::string& number) const {
  std::lock_guard<std::mutex> g(mu_);
  Json::Value out(Json::arrayValue);
  for (const auto& m : members_) {
    // Devices are stored in upper case by `answer`, so the number asked for must be raised too.
    if (m.device != upperText(number)) continue;
    Json::Value v(Json::objectValue);
    v["memberid"] = std::to_string(m.id);
    v["nickname"] = m.nickname;
    v["faces"] = Json::Value(Json::arrayValue);
    for (const auto& f : m.faces) v["faces"].append(std::to_string(f.id));
    out.append(v);
  }
  return out;
}

// The caller must hold `mu_`. The pointer leads into `members_` and is no longer good once a
// member is added or erased.
FaceService::Member* FaceService::member(const std::string& id) {
  for (auto& m : members_)
    if (std::to_string(m.id) == id) return &m;
  return nullptr;
}

std::string FaceService::pictureUrl(int faceId) const {
  return "http://" + web_ + "/face/picture?face=" + std::to_string(faceId);
}

HttpServer::Response FaceService::answer(const std::string& path, const Query& q, const std::string* jpeg) {
  if (!WorldSession::valid(valueOf(q, "sid"))) return webError("403", "not logged in");
  int32_t type = 0;
  if (!typeOf(q, type)) return webError("480", "The request is not signed");
  // The signed fields of each path, in their order.
  std::vector<std::string> names;
  // The order of names is the order of signing: for "/face/delFaces" the photo ids come before the
  // member.
  if (path == "/face/MemberList") names = {"deviceGuid"};
  if (path == "/face/addMember") names = {"deviceGuid", "nickname"};
  if (path == "/face/modifyMember") names = {"memberid", "nickname"};
  if (path == "/face/delMember" || path == "/face/facesList" || path == "/face/upFaces") names = {"memberid"};
  if (path == "/face/delFaces") names = {"faceids", "memberid"};
  std::vector<std::string> fields;
  for (const auto& n : names) fields.push_back(valueOf(q, n.c_str()));
  // Checks the values as received; the device number is raised to upper case only afterwards.
  if (valueOf(q, "sig") != signing_.sign(fields, type)) return webError("481", "The signature does not match");

  const std::string nickname = valueOf(q, "nickname");
  const bool nicknameOk = !nickname.empty() && characters(nickname) <= kMostNickname;
  std::lock_guard<std::mutex> g(mu_);
  if (path == "/face/MemberList" || path == "/face/addMember") {
    const std::string device = upperText(valueOf(q, "deviceGuid"));
    // Called while `mu_` is held, so `isCatEye_` must not call back into this service.
    if (!isCatEye_ || !isCatEye_(device)) return webError("482", "No such cat-eye on this account");
    if (path == "/face/addMember") {
      if (!nicknameOk) return webError("483", "The nickname is not accepted");
      size_t count = 0;
      for (const auto& m : members_) {
        if (m.device != device) continue;
        // Names need to differ only within one device. A repeated name is found before the count
        // is judged, so a full device answers 484 for it, not 485.
        if (m.nickname == nickname) return webError("484", "A member of that name exists");
        ++count;
      }
      if (count >= kMostMembers) return webError("485", "Ten members are the most");
      // Members and photos draw on the same counter, so no two of them share an id.
      members_.push_back({nextId_++, device, nickname, {}});
      return webOk("{}");
    }
    Json::Value out(Json::arrayValue);
    for (const auto& m : members_) {
      if (m.device != device) continue;
      Json::Value v(Json::objectValue);
      v["memberid"] = std::to_string(m.id);
      v["nickname"] = m.nickname;
      // The oldest remaining photo stands for the member; without photos the address is empty.
      v["face_url"] = m.faces.empty() ? "" : pictureUrl(m.faces.front().id);
      out.append(v);
    }
    return webOk(compactJson(out));
  }
  Member* m = member(valueOf(q, "memberid"));
  // These requests name only the member, so the device is checked through the member's record.
  if (!m || !isCatEye_ || !isCatEye_(m->device)) return webError("486", "No such member");
  if (path == "/face/modifyMember") {
    if (!nicknameOk) return webError("483", "The nickname is not accepted");
    m->nickname = nickname;
    return webOk("{}");
  }
  if (path == "/face/delMember") {
    // Copied first, because `m` points into the vector being erased from.
    const int id = m->id;
    for (auto it = members_.begin(); it != members_.end(); ++it)
      if (it->id == id) {
        members_.erase(it);
        break;
      }
    return webOk("{}");
  }
  if (path == "/face/facesList") {
    Json::Value out(Json::arrayValue);
    for (const auto& f : m->faces) {
      Json::Value v(Json::objectValue);
      v["faceid"] = std::to_string(f.id);
      v["face_url"] = pictureUrl(f.id);
      out.append(v);
    }
    return webOk(compactJson(out));
  }
  if (path == "/face/upFaces") {
    // A JPEG starts with the bytes FF D8; only these and the size are checked, not the picture
    // itself.
    if (!jpeg || jpeg->size() < 4 || jpeg->size() > kMostPhoto || (*jpeg)[0] != '\xFF' || (*jpeg)[1] != '\xD8')
      return webError("487", "The photo is not a JPEG picture");
    if (m->faces.size() >= kMostFaces) return webError("488", "Five photos are the most");
    m->faces.push_back({nextId_++, *jpeg});
    return webOk("{}");
  }
  // "/face/delFaces": every id must be the member's; then all go.
  std::vector<std::string> ids;
  const std::string joined = valueOf(q, "faceids");
  size_t at = 0;
  // With "<=" an empty list yields one empty id, and "3," yields "3" and an empty one. An empty id
  // matches no photo, so the request fails with 489.
  while (at <= joined.size()) {
    size_t comma = joined.find(',', at);
    if (comma == std::string::npos) comma = joined.size();
    ids.push_back(joined.substr(at, comma - at));
    at = comma + 1;
  }
  // All ids are checked before any photo is erased, so one wrong id leaves the member's photos
  // untouched.
  for (const auto& id : ids) {
    bool found = false;
    for (const auto& f : m->faces) found = found || std::to_string(f.id) == id;
    if (!found) return webError("489", "No such photo of the member");
  }
  // An id given twice passes the check, and its second round finds nothing to erase. The break is
  // needed because erasing makes the iterator invalid.
  for (const auto& id : ids)
    for (auto it = m->faces.begin(); it != m->faces.end(); ++it)
      if (std::to_string(it->id) == id) {
        m->faces.erase(it);
        break;
      }
  return webOk("{}");
}

}  // namespace tk::world
