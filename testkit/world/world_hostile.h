// The hostile world (`tollivane_demo --hostile SEED`): the web services, the account server's pushes and the
// devices answer as usual, but in each JSON reply and push values are replaced in turn by values of another type
// or extreme numbers (testkit/fuzz/json_hostile.h), chosen by the seed: the k-th reply on a channel (an HTTP path,
// a push type, a device) replaces one value in eight, from an offset that moves on with k, each by a hostile value
// drawn from the seed, the channel, k and its place. Each change is logged ("hostile: http /path #3 /root/data/0/id =
// 1e+19"), so a fault can be traced to the value that caused it and the same seed replays the run. The same hook can
// keep the world's real replies as seed files for the fuzz targets (startCapture).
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
