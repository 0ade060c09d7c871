// What the live page's journeys need of the simulated world: the classic camera's record says it speaks the
// newer network library, and the camera serves its clip to a phone that connects to it by its LAN address.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testkit/channel/fake_udt_device.h"
#include "testkit/world/world.h"

namespace tk::world {

// The classic camera carries a network-library version at or above the one that makes the phone open its
// direct (LAN address) link with the newer handshake, which is what the world's camera answers.
void liveRecords(std::vector<WorldDevice>& devices);

// The classic camera's live stream on a direct link: a link that opens with the preface (0x72) and then asks
// for video (0x70) gets the clip's frames as frame messages (0x01 key frame, 0x02 other: time stamp, sequence
// and four bytes, then the frame), 25 a second on the real clock, looped, until the link asks again or the
// pump stops. A stream-quality change on that link ("MobileQuality=" in a parameter set) is followed by a new
// stream header. Links by number keep their buffer-mapped stream. Its thread is joined when it is destroyed.
class ClassicDirectStream {
 public:
  ClassicDirectStream(FakeUdtDevice& device, const std::string& clip);
  ~ClassicDirectStream();
  ClassicDirectStream(const ClassicDirectStream&) = delete;
  ClassicDirectStream& operator=(const ClassicDirectStream&) = delete;

 private:
  void run();
  bool pause(int ms);  // true when asked to stop
  FakeUdtDevice& device_;
  std::vector<std::pair<bool, std::vector<uint8_t>>> frames_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;  // guarded by mu_
  std::thread thread_;
};

}  // namespace tk::world
