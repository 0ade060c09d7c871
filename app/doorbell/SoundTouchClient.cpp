#include "app/doorbell/SoundTouchClient.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/audio/av_audio_session.h"
#include "platform/base/clock.h"
#include "platform/foundation/sandbox.h"

// --- Chunk queue -----------------------------------------------------------------------------------------------

void BellChunkQueue::append(std::vector<uint8_t> chunk) {
  std::lock_guard<std::mutex> g(mu_);
  chunks_.push_back(std::move(chunk));
}

bool BellChunkQueue::take(std::vector<uint8_t>& out) {
  std::lock_guard<std::mutex> g(mu_);
  if (chunks_.empty()) return false;
  out = std::move(chunks_.front());
  chunks_.pop_front();
  return true;
}

void BellChunkQueue::clear() {
  std::lock_guard<std::mutex> g(mu_);
  chunks_.clear();
}

std::vector<uint8_t> bellWavHeader(uint32_t n) {
  std::vector<uint8_t> h;
  h.reserve(44);
  auto text = [&](const char* s) {
    for (int i = 0; i < 4; ++i) h.push_back(uint8_t(s[i]));
  };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) h.push_back(uint8_t(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    h.push_back(uint8_t(v));
    h.push_back(uint8_t(v >> 8));
  };
  text("RIFF");
  u32(n + 36);
  text("WAVE");
  text("fmt ");
  u32(16);
  u16(1);
  u16(1);
  u32(8000);
  u32(16000);
  u16(2);
  u16(16);
  text("data");
  u32(n);
  return h;
}

// --- Recorder --------------------------------------------------------------------------------------------------

Recorder::Recorder() = default;

Recorder::~Recorder() { stopRecording(); }

void Recorder::setupAudioFormat(UInt32 formatId, int32_t sampleRate) {
  _recordFormat = AudioStreamBasicDescription{};
  _recordFormat.mSampleRate = sampleRate;
  // The file always states one channel, so the input is captured as one whatever the hardware offers.
  _recordFormat.mChannelsPerFrame = 1;
  _recordFormat.mFormatID = formatId;
  if (formatId != kAudioFormatLinearPCM) return;
  _recordFormat.mFormatFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked;
  _recordFormat.mBitsPerChannel = 16;
  _recordFormat.mFramesPerPacket = 1;
  _recordFormat.mBytesPerFrame = _recordFormat.mBytesPerPacket = 2 * _recordFormat.mChannelsPerFrame;
}

void Recorder::startRecording() {
  if (isRecording_) return;
  auto& session = AVAudioSession::sharedInstance();
  session.setActive(true);
  session.setCategory(AVAudioSessionCategoryPlayAndRecord);
  setupAudioFormat(kAudioFormatLinearPCM, 8000);
  if (AudioQueueNewInput(&_recordFormat, &Recorder::inputCallback, this, nullptr, nullptr, 0, &_audioQueue) != noErr) {
    _audioQueue = nullptr;
    return;  // no input: the file written at stop holds its header alone
  }
  for (int i = 0; i < 3; ++i) {
    AudioQueueBufferRef b = nullptr;
    if (AudioQueueAllocateBuffer(_audioQueue, kBufferBytes, &b) == noErr)
      AudioQueueEnqueueBuffer(_audioQueue, b, 0, nullptr);
  }
  isRecording_ = true;
  AudioQueueStart(_audioQueue, nullptr);
}

void Recorder::stopRecording() {
  if (!isRecording_.exchange(false)) return;
  if (!_audioQueue) return;
  AudioQueueStop(_audioQueue, true);
  AudioQueueDispose(_audioQueue, true);
  _audioQueue = nullptr;
}

void Recorder::captured(const uint8_t* data, UInt32 bytes, UInt32 packets) {
  if (packets == 0 || !isRecording_ || !recordQueue) return;
  bytes = std::min(bytes, kBufferBytes);
  recordQueue->append(std::vector<uint8_t>(data, data + bytes));
}

void Recorder::inputCallback(void* userData, AudioQueueRef queue, AudioQueueBufferRef buffer, const AudioTimeStamp*,
                             UInt32 packets, const AudioStreamPacketDescription*) {
  auto* self = static_cast<Recorder*>(userData);
  if (packets == 0 || !self->isRecording_) return;
  self->captured(static_cast<const uint8_t*>(buffer->mAudioData), buffer->mAudioDataByteSize, packets);
  AudioQueueEnqueueBuffer(queue, buffer, 0, nullptr);
}

// --- Operation -------------------------------------------------------------------------------------------------

SoundTouchOperation::SoundTouchOperation(std::shared_ptr<BellChunkQueue> queue,
                                         std::weak_ptr<SoundTouchOperationDelegate> d)
    : recordQueue(std::move(queue)), delegate(std::move(d)) {}

void SoundTouchOperation::main() {
  std::vector<uint8_t> all;
  std::vector<uint8_t> chunk;
  while (!setToStopped) {
    if (recordQueue && recordQueue->take(chunk)) {
      all.insert(all.end(), chunk.begin(), chunk.end());
    } else if (!setToStopped) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // What the recorder queued before it stopped belongs to the recording too.
  while (recordQueue && recordQueue->take(chunk)) all.insert(all.end(), chunk.begin(), chunk.end());
  // However this step ends, the loop waits no longer for it.
  struct EndReport {
    tv::RunLoop::ExternalWork& work;
    ~EndReport() { work.end(); }
  } endReport{reporting};

  char name[64];
  std::snprintf(name, sizeof name, "%f.wav", double(tv::defaultClock().nowUs()) / 1e6);
  std::string dir = tv::sandbox::tmp();
  if (!dir.empty() && dir.back() != '/') dir += '/';
  const std::string path = dir + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "Error opening out file \n");
    return;
  }
  const auto header = bellWavHeader(uint32_t(all.size()));
  bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
  ok = ok && (all.empty() || std::fwrite(all.data(), 1, all.size(), f) == all.size());
  ok = std::fclose(f) == 0 && ok;
  if (!ok) return;
  path_ = path;
  if (auto d = delegate.lock()) d->onSaveFileEndTempPath(path);
}

// --- Client ----------------------------------------------------------------------------------------------------

std::shared_ptr<SoundTouchClient> SoundTouchClient::init() {
  auto c = std::shared_ptr<SoundTouchClient>(new SoundTouchClient());
  c->recordingQueue = std::make_shared<BellChunkQueue>();
  c->recorder = std::make_shared<Recorder>();
  c->recorder->recordQueue = c->recordingQueue;
  return c;
}

SoundTouchClient::~SoundTouchClient() {
  if (soundTouchOperation) soundTouchOperation->setToStopped = true;
  if (recorder) recorder->stopRecording();
  if (!worker_.joinable()) return;
  // The worker's delegate call can hold the last reference to this client (its owner let go during the call);
  // the worker is then ending this very step and cannot join itself.
  if (worker_.get_id() == std::this_thread::get_id())
    worker_.detach();
  else
    worker_.join();
}

void SoundTouchClient::start() {
  if (!recordingQueue || !recorder || worker_.joinable()) return;  // one recording per client
  recordingQueue->clear();
  recorder->startRecording();
  soundTouchOperation = std::make_shared<SoundTouchOperation>(recordingQueue, weak_from_this());
  auto op = soundTouchOperation;
  worker_ = std::thread([op] { op->main(); });
}

void SoundTouchClient::stop() {
  if (recorder) recorder->stopRecording();
  if (soundTouchOperation && !soundTouchOperation->setToStopped) {
    soundTouchOperation->reporting = tv::RunLoop::main().beginExternalWork();
    soundTouchOperation->setToStopped = true;
  }
  recorder.reset();
  recordingQueue.reset();
}

void SoundTouchClient::onSaveFileEndTempPath(const std::string& path) {
  if (auto d = delegate.lock()) d->saveFileSuccessTempPath(path);
}
