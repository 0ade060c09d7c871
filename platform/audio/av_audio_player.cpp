#include "platform/audio/av_audio_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/foundation/dispatch.h"

std::shared_ptr<AVAudioPlayer> AVAudioPlayer::initWithContentsOfURL(const std::string& path, std::string* error) {
  std::shared_ptr<AVAudioPlayer> p(new AVAudioPlayer());
  std::string e;
  if (!tv::audio::decodeAudioFile(path, p->audio_, e)) {
    if (error) *error = e;
    return nullptr;
  }
  p->url_ = path;
  return p;
}

AVAudioPlayer::~AVAudioPlayer() {
  if (queue_) AudioQueueDispose(queue_, true);
}

bool AVAudioPlayer::prepareToPlay() {
  if (queue_) return true;
  AudioStreamBasicDescription f;
  f.mSampleRate = audio_.sampleRate;
  f.mFormatID = kAudioFormatLinearPCM;
  f.mFormatFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked;
  f.mChannelsPerFrame = audio_.channels;
  f.mBitsPerChannel = 16;
  f.mBytesPerFrame = f.mBytesPerPacket = 2 * audio_.channels;
  f.mFramesPerPacket = 1;
  AudioQueueRef q = nullptr;
  if (AudioQueueNewOutput(&f, &AVAudioPlayer::outputCallback, this, nullptr, nullptr, 0, &q) != noErr) return false;
  UInt32 bytes = audio_.sampleRate * kBufferMs / 1000 * f.mBytesPerFrame;
  for (auto& b : buffers_) {
    if (AudioQueueAllocateBuffer(q, bytes, &b) != noErr) {
      AudioQueueDispose(q, true);
      return false;
    }
  }
  queue_ = q;
  AudioQueueSetParameter(queue_, kAudioQueueParam_Volume, volume());
  return true;
}

UInt32 AVAudioPlayer::fillLocked(AudioQueueBufferRef buffer) {
  auto* out = static_cast<int16_t*>(buffer->mAudioData);
  size_t room = buffer->mAudioDataBytesCapacity / 2;
  size_t n = 0;
  while (n < room) {
    if (position_ >= audio_.samples.size()) {
      if (numberOfLoops >= 0 && loopsDone_ >= numberOfLoops) break;
      ++loopsDone_;
      position_ = 0;
    }
    size_t take = std::min(room - n, audio_.samples.size() - position_);
    std::memcpy(out + n, audio_.samples.data() + position_, take * 2);
    n += take;
    position_ += take;
  }
  return UInt32(n * 2);
}

void AVAudioPlayer::outputCallback(void* user, AudioQueueRef queue, AudioQueueBufferRef buffer) {
  auto* self = static_cast<AVAudioPlayer*>(user);
  bool refill = false, finished = false;
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> lock(self->mu_);
    // What this buffer held has just played: count it and meter it.
    const int16_t* s = static_cast<const int16_t*>(buffer->mAudioData);
    size_t count = buffer->mAudioDataByteSize / 2;
    uint32_t ch = self->audio_.channels;
    self->meter_.add(s, count, ch);
    self->playedFrames_ += count / ch;
    size_t totalFrames = self->audio_.samples.size() / ch;
    while (totalFrames && self->playedFrames_ > totalFrames) self->playedFrames_ -= totalFrames;
    buffer->mAudioDataByteSize = self->playing_ ? self->fillLocked(buffer) : 0;
    refill = buffer->mAudioDataByteSize > 0;
    if (!refill && self->playing_ && ++self->returned_ == kBuffers && !self->ended_) {
      self->ended_ = finished = true;
      generation = self->generation_;
    }
  }
  if (refill) AudioQueueEnqueueBuffer(queue, buffer, 0, nullptr);
  if (finished) {
    std::weak_ptr<AVAudioPlayer> weak = self->weak_from_this();
    dispatch_async(dispatch_get_main_queue(), [weak, generation] {
      if (auto p = weak.lock()) p->finishOnMain(generation);
    });
  }
}

void AVAudioPlayer::finishOnMain(uint64_t generation) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (generation != generation_) return;
  }
  if (queue_) AudioQueueStop(queue_, true);
  {
    std::lock_guard<std::mutex> lock(mu_);
    playing_ = false;
    paused_ = false;
    position_ = 0;
    playedFrames_ = 0;
    loopsDone_ = 0;
  }
  auto keep = shared_from_this();
  if (auto d = delegate.lock()) d->audioPlayerDidFinishPlaying(*this, true);
}

bool AVAudioPlayer::play() {
  if (!prepareToPlay()) return false;
  std::vector<AudioQueueBufferRef> toQueue;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (playing_) return true;
    bool resume = paused_;
    playing_ = true;
    paused_ = false;
    ended_ = false;
    if (!resume) {
      returned_ = 0;
      for (auto* b : buffers_) {
        b->mAudioDataByteSize = fillLocked(b);
        if (b->mAudioDataByteSize)
          toQueue.push_back(b);
        else
          ++returned_;
      }
    }
  }
  for (auto* b : toQueue) AudioQueueEnqueueBuffer(queue_, b, 0, nullptr);
  if (AudioQueueStart(queue_, nullptr) != noErr) {
    AudioQueueStop(queue_, true);
    std::lock_guard<std::mutex> lock(mu_);
    playing_ = false;
    return false;
  }
  return true;
}

void AVAudioPlayer::pause() {
  if (!queue_) return;
  AudioQueuePause(queue_);
  std::lock_guard<std::mutex> lock(mu_);
  if (!playing_) return;
  playing_ = false;
  // Buffers still queued resume where they were; the next play only restarts the queue.
  paused_ = true;
}

void AVAudioPlayer::stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    ++generation_;
    playing_ = false;
  }
  if (queue_) AudioQueueStop(queue_, true);
  std::lock_guard<std::mutex> lock(mu_);
  // Buffers not played are dropped: the position goes back to what has played.
  position_ = std::min(playedFrames_ * audio_.channels, audio_.samples.size());
  returned_ = kBuffers;
  ended_ = false;
  paused_ = false;
}

bool AVAudioPlayer::isPlaying() const {
  std::lock_guard<std::mutex> lock(mu_);
  return playing_;
}

double AVAudioPlayer::currentTime() const {
  std::lock_guard<std::mutex> lock(mu_);
  return audio_.sampleRate ? double(playedFrames_) / audio_.sampleRate : 0;
}

void AVAudioPlayer::setCurrentTime(double seconds) {
  bool wasPlaying = isPlaying();
  if (wasPlaying) stop();
  {
    std::lock_guard<std::mutex> lock(mu_);
    size_t frames = audio_.samples.size() / std::max(1u, audio_.channels);
    size_t at = size_t(std::clamp(seconds, 0.0, duration()) * audio_.sampleRate);
    at = std::min(at, frames);
    playedFrames_ = at;
    position_ = at * audio_.channels;
  }
  if (wasPlaying) play();
}

float AVAudioPlayer::volume() const {
  std::lock_guard<std::mutex> lock(mu_);
  return volume_;
}

void AVAudioPlayer::setVolume(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  {
    std::lock_guard<std::mutex> lock(mu_);
    volume_ = v;
  }
  if (queue_) AudioQueueSetParameter(queue_, kAudioQueueParam_Volume, v);
}

void AVAudioPlayer::updateMeters() {
  if (!meteringEnabled) return;
  std::lock_guard<std::mutex> lock(mu_);
  meter_.update();
}

float AVAudioPlayer::averagePowerForChannel(unsigned long channel) const {
  std::lock_guard<std::mutex> lock(mu_);
  return channel < audio_.channels ? meter_.averagePower(channel) : -160.0f;
}

float AVAudioPlayer::peakPowerForChannel(unsigned long channel) const {
  std::lock_guard<std::mutex> lock(mu_);
  return channel < audio_.channels ? meter_.peakPower(channel) : -160.0f;
}
