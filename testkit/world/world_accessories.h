// The alarm accessories' additions to the simulated world: the maker's accessory catalogue, served over HTTPS on
// loopback with a certificate the world makes in its folder at start, and the classic camera's side of pairing
// (the text-chat accessory commands: add, edit, list, delete).
//
// The catalogue: GET /device.html?lan=ch|tw|en lists the kinds (1 door and window sensor, 2 remote control, 3 smoke
// detector; one link each to /learn.html?device=<kind>&lan=<code>, the rows filling the page's height in thirds)
// and GET /learn.html?device=<kind>&lan=<code> is the kind's learning page. A language code outside the three, a
// kind the catalogue does not list or a parameter missing is answered 400; any other path 404; any other method on
// the two pages 405. The servers file names its host and certificate (`servers()`).
//
// The camera: an add of a listed kind learns a new accessory (guid from 101 up, the kind's English name, off) and
// answers "res=1" with it; a ninth is refused with "res=2", a kind not listed with "res=0". An edit or delete of a
// guid it holds answers "res=1", of one it does not "res=0". A list answers the records, "$" between them.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tk {
class HttpServer;
namespace cloud {
class TlsFront;
}
}  // namespace tk

namespace tk::world {

class AccessoryCatalogue {
 public:
  // Makes the certificate in `dir` (catalogue-cert.pem, catalogue-key.pem) and listens on 127.0.0.1.
  explicit AccessoryCatalogue(const std::string& dir);
  ~AccessoryCatalogue();
  AccessoryCatalogue(const AccessoryCatalogue&) = delete;
  AccessoryCatalogue& operator=(const AccessoryCatalogue&) = delete;

  bool ok() const { return ok_; }
  // "127.0.0.1:<port>" of the HTTPS side.
  std::string hostPort() const;
  const std::string& certificateFile() const { return certificate_; }
  const std::string& keyFile() const { return key_; }
  // The servers file's "accessoryCatalogue" section.
  Json::Value servers() const;

 private:
  std::unique_ptr<HttpServer> pages_;
  std::unique_ptr<cloud::TlsFront> front_;
  std::string certificate_, key_;
  bool ok_ = false;
};

// The camera's accessories; answers one command (text-chat packet type 16 add, 17 edit, 18 list, 19 delete) with
// the reply's text. Any thread.
class AccessoryCamera {
 public:
  static constexpr size_t kMostAccessories = 8;
  struct Accessory {
    int guid = 0;
    int type = 0;
    std::string name;
    bool enable = false;
  };
  std::string answer(int packetType, const std::string& text);
  std::vector<Accessory> accessories();

 private:
  std::mutex mu_;
  std::vector<Accessory> held_;  // guarded by mu_
  int nextGuid_ = 101;           // guarded by mu_
};

// The kind's English name, empty for a kind the catalogue does not list.
std::string accessoryKindName(int kind);

}  // namespace tk::world
