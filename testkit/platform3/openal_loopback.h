// The loopback capture sink: an openal-soft loopback device (mono 16-bit at a chosen rate) whose context is
// made current on the calling thread, so OpenAL players under test queue into it as into a sound card; the
// test renders it as its virtual time moves and gets exactly the samples a speaker would have played.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tk {

class OpenALLoopback {
 public:
  // Null when openal-soft has no loopback support here.
  static std::unique_ptr<OpenALLoopback> open(uint32_t sampleRate = 8000);
  ~OpenALLoopback();
  OpenALLoopback(const OpenALLoopback&) = delete;
  OpenALLoopback& operator=(const OpenALLoopback&) = delete;

  uint32_t sampleRate() const { return rate_; }
  // Renders the next `ms` of output and returns it (also kept in played()).
  std::vector<int16_t> render(int ms);
  const std::vector<int16_t>& played() const { return played_; }

 private:
  OpenALLoopback() = default;
  void* device_ = nullptr;
  void* context_ = nullptr;
  uint32_t rate_ = 8000;
  std::vector<int16_t> played_;
};

}  // namespace tk
