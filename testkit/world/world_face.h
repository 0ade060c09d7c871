// The face service of the simulated world's third host: for each cat-eye viewer of the logged-in account, the family
// members its owner registers (a nickname each) and each member's face photos. Seven requests, each carrying the
// session, a seven-digit random `type` and `sig`, the MD5 of the request's signed fields, the number derived from
// `type` ((type mod m + type * k) XOR x in 32-bit arithmetic) and the salt; the constants are the world's test
// values, written to the servers settings file as "faceSigning". A request whose session, signature or values do not
// hold is refused with the reason and changes nothing. Photos come as the JPEG file of a multipart upload; members
// and photos are shown from "/face/picture" by their addresses.
//
// Threads: the routes run on the web server's threads; every method may be called from any thread.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "testkit/foundation/http_server.h"
#include "testkit/world/world_query.h"

namespace tk::world {

struct FaceSigningForTests {
  int32_t modulus = 89, multiplier = 113, mask = 0x3c5a96;
  std::string salt = "tvFace-10!";
  // {"modulus", "multiplier", "mask", "salt"}.
  Json::Value json() const;
  // The signature of `fields` (their values in order) with `type`, worked out here from the rule.
  std::string sign(const std::vector<std::string>& fields, int32_t type) const;
};

class FaceService {
 public:
  // `isCatEye`: whether the logged-in account holds the cat-eye viewer of that number; `webHostPort`: where the
  // pictures are served.
  FaceService(std::function<bool(const std::string& number)> isCatEye, std::string webHostPort);
  using Route = std::function<void(const std::string& method, const std::string& path, HttpServer::Handler handler)>;
  void install(const Route& route);
  const FaceSigningForTests& signing() const { return signing_; }
  // The members of a cat-eye: [{memberid, nickname, faces: [faceid...]}].
  Json::Value members(const std::string& number) const;

 private:
  struct Face {
    int id = 0;
    std::string jpeg;
  };
  struct Member {
    int id = 0;
    std::string device, nickname;
    std::vector<Face> faces;
  };
  HttpServer::Response answer(const std::string& path, const Query& q, const std::string* jpeg);
  Member* member(const std::string& id);  // mu_ held
  std::string pictureUrl(int faceId) const;

  const FaceSigningForTests signing_;
  std::function<bool(const std::string&)> isCatEye_;
  const std::string web_;
  mutable std::mutex mu_;
  std::vector<Member> members_;  // guarded by mu_
  int nextId_ = 1;               // guarded by mu_: member and face ids
};

// The parts of a multipart form body: field name to its bytes (the boundary from `contentType`); empty when it is
// not one.
std::map<std::string, std::string> multipartParts(const std::string& contentType, const std::string& body);

}  // namespace tk::world
