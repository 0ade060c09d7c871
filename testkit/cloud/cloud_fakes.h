// Fakes of the cloud services a recording download talks to, on loopback:
// - ObjectStore: an HTTP object store that checks each request's signed Authorization header against a
//   test secret, serves objects whole or by byte range, answers missing keys and bad signatures with the
//   store's XML error bodies, and can misbehave (keep-alive on or off, header sent in pieces, body cut).
// - CloudEndpoint: the endpoint service answering the signed form POST with object-store credentials.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testkit/foundation/http_server.h"

namespace tk::cloud {

class ObjectStore {
 public:
  struct Request {
    std::string method, target, host, date, authorization, token, range, connection;
    bool signatureOk = false;
  };
  struct Behaviour {
    bool keepAlive = false;
    bool splitHeader = false;   // the reply header goes out in two writes
    size_t cutBodyAfter = 0;    // > 0: close after this many body bytes
    std::string cutKey;         // ... only for this object (empty: every object)
    size_t extraAfterBody = 0;  // bytes of junk after the body (beyond Content-Length)
    std::string rawReply;       // sent instead of a normal reply when not empty
  };

  // A behaviour set up by `f` (a lambda setting the fields that differ from the defaults).
  template <class F>
  static Behaviour behaviour(F f) {
    Behaviour b;
    f(b);
    return b;
  }

  ObjectStore(std::string accessId, std::string secret, std::string bucket);
  ~ObjectStore();
  ObjectStore(const ObjectStore&) = delete;
  ObjectStore& operator=(const ObjectStore&) = delete;

  uint16_t port() const { return port_; }
  void put(const std::string& key, const std::string& data);
  void setBehaviour(const Behaviour& b);
  void setToken(const std::string& token) {
    std::lock_guard<std::mutex> l(mu_);
    token_ = token;
  }
  std::vector<Request> requests();
  int connections() const { return accepted_.load(); }

 private:
  void loop();
  void serve(int fd);

  std::string id_, secret_, bucket_, token_;
  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
  std::vector<std::thread> conns_;
  std::vector<int> connFds_;
  std::mutex mu_;
  std::map<std::string, std::string> objects_;
  Behaviour behaviour_;
  std::vector<Request> requests_;
};

// HMAC-SHA1 of `text` under `key`, Base64: the store's signature (computed here independently).
std::string storeSignature(const std::string& key, const std::string& text);

class CloudEndpoint {
 public:
  struct Credentials {
    std::string endpoint, keyId, keySecret, bucketName, token;
  };
  CloudEndpoint(std::string salt, Credentials credentials);
  std::string url() const { return server_.url("/csPlay"); }
  std::vector<HttpServer::Request> requests() { return server_.requests(); }
  void setRawReply(const std::string& body) {
    std::lock_guard<std::mutex> l(mu_);
    raw_ = body;
  }

 private:
  std::string salt_;
  Credentials creds_;
  std::mutex mu_;
  std::string raw_;
  HttpServer server_;
};

}  // namespace tk::cloud
