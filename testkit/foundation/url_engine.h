// Starting the URL engine on the main thread, as the application does, before a screen's requests leave from a
// pool thread (the TLS library keeps per-thread state of the thread that starts it).
#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/url_session.h"
#include "testkit/foundation/foundation_fixture.h"
#include "testkit/foundation/http_server.h"

namespace tk {

// One request to `web` from the calling thread, run on `scope` until it is answered (bounded by the scope's wait).
inline void startUrlEngine(FoundationScope& scope, const HttpServer& web) {
  auto warm = NSURLSession::sharedSession()->dataTaskWithURL(
      web.url("/warm"),
      [](const std::vector<uint8_t>&, const std::shared_ptr<NSHTTPURLResponse>&, const std::shared_ptr<NSError>&) {});
  warm->resume();
  scope.runUntil([&] { return warm->state() == NSURLSessionTaskStateCompleted; });
}

}  // namespace tk
