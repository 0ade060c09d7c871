// A recording stand-in for the new engine's entry functions. It runs an engine thread of its own, records
// every call, answers type look-ups and AP-mode port guesses from a script through the interface's
// type-fetch callback, and drives the interface's 200 ms waiting check when a test asks it to.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tk::hv {

class FakeSplayer {
 public:
  static FakeSplayer& get();
  // Type answers by number; a number not in the script is never answered.
  void script(const std::string& nbrno, uint32_t type);
  void clearScript();
  // Forgets the script and the calls recorded so far (after everything posted has run).
  void reset();
  // Every call so far, as "name arg, arg, ...".
  std::vector<std::string> calls();
  size_t count(const std::string& name);
  // Answers a look-up now (on the engine thread), as the engine does when its look-up completes.
  void deliver(const std::vector<std::string>& numbers, const std::vector<uint32_t>& types);
  // Runs the interface's waiting check with `nowMs` on the engine thread and waits for it.
  void tick(uint64_t nowMs);
  // Waits until everything posted so far has run on the engine thread.
  void drain();

  // Used by the entry functions.
  void record(const std::string& line);
  void post(std::function<void()> fn);
  bool answer(const std::string& nbrno, uint32_t* type);
};

}  // namespace tk::hv
