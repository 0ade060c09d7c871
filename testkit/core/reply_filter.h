// A process-wide hook on what the test kit's fake servers and devices send: the loopback HTTP server's bodies, the
// account server's pushes and the simulated world's device replies all pass through filterReply, so one filter
// (the hostile world's, testkit/world/world_hostile.h) sees and may change every one of them. No filter is set
// unless a test or the demo program sets one.
#pragma once

#include <functional>
#include <string>

namespace tk {

// Given where a reply goes ("http /path", "push 0", "device relay", ...) and its bytes, what is sent instead.
using ReplyFilter = std::function<std::string(const std::string& channel, const std::string& reply)>;

// A reply as a filter leaves it, with what a fake that can do so does on the way: hold it back, never send it, or
// send it with another status. Only the HTTP server applies the way; every other fake sends the body.
struct FilteredReply {
  std::string body;
  int delayMs = 0;     // sent this much later (real time)
  bool never = false;  // the connection stays open and no reply comes
  int status = 0;      // 0: the fake's own status
};
using FullReplyFilter = std::function<FilteredReply(const std::string& channel, const std::string& reply)>;

// Sets (or, with an empty function, clears) the filter. Called before the fakes start.
void setReplyFilter(ReplyFilter filter);
void setReplyFilter(FullReplyFilter filter);
// The reply as the filter leaves it (unchanged without a filter). Called on the fakes' own threads; the filter
// runs outside any lock of the caller's.
std::string filterReply(const std::string& channel, const std::string& reply);
FilteredReply filterReplyOnItsWay(const std::string& channel, const std::string& reply);

}  // namespace tk
