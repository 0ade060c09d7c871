// The hostile world (`tollivane_demo --hostile SEED`): the web services, the account server's pushes and the
// devices answer as usual, but each JSON reply and push takes one damage, chosen by the seed, the channel (an HTTP
// path, a push type, a device) and the reply's turn k on it. Most replace values (one in 48 of the reply, at least
// one, by values of another type or extreme numbers, testkit/fuzz/json_hostile.h, from an offset that moves on with
// k); the others are what values alone never bring: a member missing, one more, or twice (the hostile one first or
// last); bytes that are no UTF-8; a text or an array far longer than the world sends (a few KB on the small frames
// of pushes and devices); nesting 1001 deep; the reply cut short; and on the web services' way a reply sent seconds
// late, never sent, or sent with an error status. Each change is logged ("hostile: http /path #3 /root/data/0/id =
// 1e+19", "hostile: push 0 #1 / cut short after 17 of 60 bytes"), so a fault can be traced to the reply that caused
// it and the same seed replays the run. The same hook can keep the world's real replies as seed files for the fuzz
// targets (startCapture).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tk::world {

// Installs the hostile change on every reply (testkit/core/reply_filter.h); `log` gets one line per change.
// With `captureDir`, each distinct JSON reply of at most 4 KB is also written there before it is changed (a file
// per reply, named by its channel and contents). Replaces any filter set before.
void startHostile(uint64_t seed, std::function<void(const std::string& line)> log, const std::string& captureDir = "");
// Only keeps the replies (no change), as startHostile's `captureDir`.
void startCapture(const std::string& captureDir);
// Removes the filter.
void stopReplyFilter();

}  // namespace tk::world
