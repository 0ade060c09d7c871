#include "platform/audio/av_audio_recorder.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_file.h"
#include "platform/audio/av_audio_session.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/safe_json.h"

namespace {
// Longest take kept in memory (about 100 MB at 48 kHz stereo); samples beyond it are dropped.
constexpr double kMaxTakeSeconds = 600;
}  // namespace

std::shared_ptr<AVAudioRecorder> AVAudioRecorder::initWithURL(const std::string& path, const Json::Value& settings,
                                                              std::string* error) {
  auto fail = [&](const char* why) -> std::shared_ptr<AVAudioRecorder> {
    if (error) *error = why;
    return nullptr;
  };
  if (path.empty()) return fail("no file");
  std::shared_ptr<AVAudioRecorder> r(new AVAudioRecorder());
  r->url_ = path;
  if (!settings.isNull() && !settings.isObject()) return fail("settings are not a dictionary");
  auto number = [&](const char* key, double fallback) {
    const Json::Value& v = safe::objectForKey(settings, key);
    return v.isNumeric() ? safe::number(v).value_or(fallback) : fallback;
  };
  auto flag = [&](const char* key) {
    const Json::Value& v = safe::objectForKey(settings, key);
    return (v.isBool() || v.isNumeric()) && safe::boolean(v).value_or(false);
  };
  double format = number(AVFormatIDKey, kAudioFormatLinearPCM);
  double rate = number(AVSampleRateKey, 8000);
  double channels = number(AVNumberOfChannelsKey, 1);
  double bits = number(AVLinearPCMBitDepthKey, 16);
  if (format != kAudioFormatLinearPCM && format != kAudioFormatMPEG4AAC) return fail("unsupported format");
  if (!(rate >= 8000 && rate <= 48000) || rate != std::floor(rate)) return fail("unsupported sample rate");
  if (channels != 1 && channels != 2) return fail("unsupported channel count");
  if (format == kAudioFormatLinearPCM && (bits != 16 || flag(AVLinearPCMIsFloatKey) || flag(AVLinearPCMIsBigEndianKey)))
    return fail("unsupported PCM layout");
  r->format_ = UInt32(format);
  r->rate_ = uint32_t(rate);
  r->channels_ = uint32_t(channels);
  return r;
}

AVAudioRecorder::~AVAudioRecorder() {
  if (queue_) AudioQueueDispose(queue_, true);
}

bool AVAudioRecorder::prepareToRecord() {
  if (queue_) return true;
  AudioStreamBasicDescription f;
  f.mSampleRate = rate_;
  f.mFormatID = kAudioFormatLinearPCM;
  f.mFormatFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked;
  f.mChannelsPerFrame = channels_;
  f.mBitsPerChannel = 16;
  f.mBytesPerFrame = f.mBytesPerPacket = 2 * channels_;
  f.mFramesPerPacket = 1;
  AudioQueueRef q = nullptr;
  if (AudioQueueNewInput(&f, &AVAudioRecorder::inputCallback, this, nullptr, nullptr, 0, &q) != noErr) return false;
  UInt32 bytes = rate_ * kBufferMs / 1000 * f.mBytesPerFrame;
  for (int i = 0; i < kBuffers; ++i) {
    AudioQueueBufferRef b = nullptr;
    if (AudioQueueAllocateBuffer(q, bytes, &b) != noErr || AudioQueueEnqueueBuffer(q, b, 0, nullptr) != noErr) {
      AudioQueueDispose(q, true);
      return false;
    }
  }
  queue_ = q;
  return true;
}

void AVAudioRecorder::inputCallback(void* user, AudioQueueRef queue, AudioQueueBufferRef buffer, const AudioTimeStamp*,
                                    UInt32, const AudioStreamPacketDescription*) {
  auto* self = static_cast<AVAudioRecorder*>(user);
  {
    std::lock_guard<std::mutex> lock(self->mu_);
    const int16_t* s = static_cast<const int16_t*>(buffer->mAudioData);
    size_t count = buffer->mAudioDataByteSize / 2;
    if (self->recording_) {
      size_t room = size_t(kMaxTakeSeconds * self->rate_) * self->channels_;
      size_t keep = std::min(count, room > self->samples_.size() ? room - self->samples_.size() : 0);
      self->samples_.insert(self->samples_.end(), s, s + keep);
      self->meter_.add(s, count, self->channels_);
    }
  }
  AudioQueueEnqueueBuffer(queue, buffer, 0, nullptr);
}

bool AVAudioRecorder::record() {
  // Without the record permission the phone records silence; here nothing is recorded at all.
  if (!AVAudioSession::sharedInstance().recordPermissionGranted()) return false;
  if (!prepareToRecord()) return false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (recording_) return true;
    recording_ = true;
  }
  if (AudioQueueStart(queue_, nullptr) != noErr) {
    std::lock_guard<std::mutex> lock(mu_);
    recording_ = false;
    return false;
  }
  return true;
}

void AVAudioRecorder::pause() {
  if (queue_) AudioQueuePause(queue_);
  std::lock_guard<std::mutex> lock(mu_);
  recording_ = false;
}

void AVAudioRecorder::stop() {
  if (!queue_) return;
  AudioQueueStop(queue_, true);
  std::vector<int16_t> take;
  {
    std::lock_guard<std::mutex> lock(mu_);
    recording_ = false;
    take.swap(samples_);
  }
  AudioQueueDispose(queue_, true);
  queue_ = nullptr;
  bool ok = writeFile(take);
  std::weak_ptr<AVAudioRecorder> weak = weak_from_this();
  dispatch_async(dispatch_get_main_queue(), [weak, ok] {
    auto self = weak.lock();
    if (!self) return;
    if (auto d = self->delegate.lock()) d->audioRecorderDidFinishRecording(*self, ok);
  });
}

bool AVAudioRecorder::writeFile(const std::vector<int16_t>& samples) {
  if (format_ == kAudioFormatMPEG4AAC)
    return tv::audio::writeAacFile(url_, samples.data(), samples.size(), rate_, channels_);
  return tv::audio::writeWavFile(url_, samples.data(), samples.size(), rate_, channels_);
}

bool AVAudioRecorder::isRecording() const {
  std::lock_guard<std::mutex> lock(mu_);
  return recording_;
}

double AVAudioRecorder::currentTime() const {
  std::lock_guard<std::mutex> lock(mu_);
  return double(samples_.size()) / channels_ / rate_;
}

bool AVAudioRecorder::deleteRecording() {
  if (isRecording()) return false;
  return ::unlink(url_.c_str()) == 0;
}

void AVAudioRecorder::updateMeters() {
  if (!meteringEnabled) return;
  std::lock_guard<std::mutex> lock(mu_);
  meter_.update();
}

float AVAudioRecorder::averagePowerForChannel(unsigned long channel) const {
  std::lock_guard<std::mutex> lock(mu_);
  return channel < channels_ ? meter_.averagePower(channel) : -160.0f;
}

float AVAudioRecorder::peakPowerForChannel(unsigned long channel) const {
  std::lock_guard<std::mutex> lock(mu_);
  return channel < channels_ ? meter_.peakPower(channel) : -160.0f;
}
