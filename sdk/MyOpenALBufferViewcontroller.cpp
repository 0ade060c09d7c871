/*
 * Plays PCM blocks by queueing them as buffers on a single OpenAL source. initOpenAL must succeed
 * first; openAudioFromQueue then adds blocks and restarts a source that has run dry, while played
 * buffers are reclaimed along the way. Methods ending in Locked expect lock_ to be held already,
 * and since it is not recursive they must not call the public ones. A null mDevice is the sign for
 * closed that the queueing and query methods test.
 */
#include "sdk/MyOpenALBufferViewcontroller.h"

#include <algorithm>

#include "sdk/OpenALBufferViewcontroller.h"
#include "sdk/sdk_log.h"
#include "sdk/wav_stream.h"

std::shared_ptr<MyOpenALBufferViewcontroller>
MyOpenALBufferViewcontroller::shareOpenALBufferViewcontrollerobjInstance() {
  static std::mutex created;
  static std::shared_ptr<MyOpenALBufferViewcontroller> instance;
  std::lock_guard<std::mutex> lk(created);
  if (!instance) instance = std::make_shared<MyOpenALBufferViewcontroller>();
  return instance;
}

bool MyOpenALBufferViewcontroller::initOpenAL() {
  std::lock_guard<std::mutex> lk(lock_);
  // Both are tested because cleanUpOpenALMath closes the device but leaves the flag set; the null
  // device then makes this call open it again.
  if (mDevice != nullptr && isRunPlayState_) return true;
  if (!qlkOpenALOpen(&mDevice, &mContext, &outSourceID)) return false;
  isRunPlayState_ = true;
  return true;
}

void MyOpenALBufferViewcontroller::openAudioFromQueue(const uint8_t* pcm, int size, int kind) {
  if (pcm == nullptr) return;
  std::lock_guard<std::mutex> lk(lock_);
  if (mDevice == nullptr) return;  // closed: nothing to queue on
  // alGetError returns and clears the stored error, so this drops a stale one that would otherwise
  // be blamed on alGenBuffers.
  alGetError();
  if (alGetError() != AL_NO_ERROR) return;
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  if (alGetError() != AL_NO_ERROR) return;
  // A negative size becomes 0, which queues an empty buffer.
  const int bytes = std::max(size, 0);
  switch (kind) {
    case 0:
      alBufferData(buffer, AL_FORMAT_MONO8, pcm, bytes, 8000);
      break;
    case 1:
    case 2:
    case 3:
      // A 16-bit sample takes two bytes, so an odd last byte is cut: 321 bytes become 320, which
      // is 160 samples or 20 ms at 8 kHz.
      alBufferData(buffer, AL_FORMAT_MONO16, pcm, bytes & ~1, 8000);
      break;
    default:
      break;  // an empty buffer: the source simply has nothing to play for it
  }
  alSourceQueueBuffers(outSourceID, 1, &buffer);
  lastQueued_ = buffer;
  ALint state = 0;
  alGetSourcei(outSourceID, AL_SOURCE_STATE, &state);
  if (state != AL_PLAYING)
    playSoundLocked();
  else
    clearLocked();
}

bool MyOpenALBufferViewcontroller::updataQueueBuffer() {
  std::lock_guard<std::mutex> lk(lock_);
  if (mDevice == nullptr) return false;
  ALint state = 0;
  alGetSourcei(outSourceID, AL_SOURCE_STATE, &state);
  if (state != AL_PLAYING) {
    playSoundLocked();
    return false;
  }
  clearLocked();
  return true;
}

void MyOpenALBufferViewcontroller::playSoundLocked() {
  if (mDevice == nullptr) return;
  ALint state = 0;
  alGetSourcei(outSourceID, AL_SOURCE_STATE, &state);
  if (state != AL_PLAYING) alSourcePlay(outSourceID);
}

void MyOpenALBufferViewcontroller::playSound() {
  std::lock_guard<std::mutex> lk(lock_);
  playSoundLocked();
}

void MyOpenALBufferViewcontroller::stopSound() {
  std::lock_guard<std::mutex> lk(lock_);
  if (!isRunPlayState_) return;
  alSourceStop(outSourceID);
  // Stopping a playing source marks its whole queue as processed, so this pass can unqueue blocks
  // that were never heard. Buffers and named sources must go before closeLocked, because deleting
  // them needs the context.
  deleteProcessedLocked(false);
  deleteProcessedLocked(true);
  for (auto& [name, source] : soundDictionary) alDeleteSources(1, &source);
  soundDictionary.clear();
  closeLocked();
  isRunPlayState_ = false;
}

void MyOpenALBufferViewcontroller::playSound(const std::string& name) {
  std::lock_guard<std::mutex> lk(lock_);
  auto it = soundDictionary.find(name);
  if (it != soundDictionary.end() && mDevice != nullptr) alSourcePlay(it->second);
}

void MyOpenALBufferViewcontroller::stopSound(const std::string& name) {
  std::lock_guard<std::mutex> lk(lock_);
  auto it = soundDictionary.find(name);
  if (it != soundDictionary.end() && mDevice != nullptr) alSourceStop(it->second);
}

int MyOpenALBufferViewcontroller::checkOpenAlStatus() {
  std::lock_guard<std::mutex> lk(lock_);
  if (mDevice == nullptr) return AL_STOPPED;
  ALint state = AL_STOPPED;
  alGetSourcei(outSourceID, AL_SOURCE_STATE, &state);
  return state;
}

void MyOpenALBufferViewcontroller::clearLocked() {
  if (mDevice == nullptr) return;
  ALint processed = 0;
  alGetSourcei(outSourceID, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0) {
    // OpenAL refuses to delete a buffer that is still queued, so it is unqueued first. The call
    // writes the buffer's name into buff, which serves only as scratch space.
    alSourceUnqueueBuffers(outSourceID, 1, &buff);
    alDeleteBuffers(1, &buff);
  }
}

void MyOpenALBufferViewcontroller::clear() {
  std::lock_guard<std::mutex> lk(lock_);
  clearLocked();
}

// Works like clearLocked but records the buffers OpenAL refuses to delete. With rememberOnce a
// name already in bufferStorageArray is not added a second time.
void MyOpenALBufferViewcontroller::deleteProcessedLocked(bool rememberOnce) {
  if (mDevice == nullptr) return;
  ALint processed = 0;
  alGetSourcei(outSourceID, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0) {
    alSourceUnqueueBuffers(outSourceID, 1, &buff);
    // Clears any error from the unqueue, so that the code tested below belongs to the delete.
    alGetError();
    alDeleteBuffers(1, &buff);
    if (alGetError() != AL_INVALID_OPERATION) continue;
    // A buffer OpenAL will not delete is remembered and not tried again.
    if (!rememberOnce ||
        std::find(bufferStorageArray.begin(), bufferStorageArray.end(), buff) == bufferStorageArray.end())
      bufferStorageArray.push_back(buff);
  }
}

// Tears down from the inside out: source, context, device. It leaves isRunPlayState_ alone, so
// callers that want it reset do so themselves.
void MyOpenALBufferViewcontroller::closeLocked() {
  if (mDevice == nullptr) return;
  if (outSourceID != 0) {
    alSourceStop(outSourceID);
    // A stopped source has played everything: its buffers go with it.
    alSourcei(outSourceID, AL_BUFFER, 0);
    alDeleteSources(1, &outSourceID);
    outSourceID = 0;
  }
  // The context is released before it is destroyed, and the device is closed only once no context
  // uses it.
  alcMakeContextCurrent(nullptr);
  if (mContext) alcDestroyContext(mContext);
  alcCloseDevice(mDevice);
  mContext = nullptr;
  mDevice = nullptr;
}

void MyOpenALBufferViewcontroller::cleanUpOpenALMath() {
  std::lock_guard<std::mutex> lk(lock_);
  deleteProcessedLocked(false);
  deleteProcessedLocked(true);
  if (mDevice != nullptr)
    for (auto& [name, source] : soundDictionary) alDeleteSources(1, &source);
  soundDictionary.clear();
  closeLocked();
}

void MyOpenALBufferViewcontroller::cleanUpOpenAL() {
  std::lock_guard<std::mutex> lk(lock_);
  closeLocked();
  isRunPlayState_ = false;
}

std::shared_ptr<WavStream> MyOpenALBufferViewcontroller::openAudioFile(const std::string& path) {
  WavFormat format;
  WavStream* s = wavstream_open(path.c_str(), &format);
  if (s == nullptr) return nullptr;
  // The deleter closes the stream when the last holder lets go, so callers must not close it
  // themselves.
  return std::shared_ptr<WavStream>(s, wavstream_close);
}

uint32_t MyOpenALBufferViewcontroller::audioFileSize(const std::shared_ptr<WavStream>& file) {
  return file ? file->dataLeft : 0;
}

MyOpenALBufferViewcontroller::Queue MyOpenALBufferViewcontroller::queue() {
  std::lock_guard<std::mutex> lk(lock_);
  Queue q;
  if (mDevice == nullptr) return q;
  alGetSourcei(outSourceID, AL_BUFFERS_QUEUED, &q.buffers);
  // The last buffer may already have been played and deleted, so its name is checked before it is
  // queried. A 321-byte block of kind 1 reports 320 bytes, 8000 Hz and 16 bits.
  if (q.buffers > 0 && alIsBuffer(lastQueued_)) {
    alGetBufferi(lastQueued_, AL_SIZE, &q.lastBytes);
    alGetBufferi(lastQueued_, AL_FREQUENCY, &q.lastRate);
    alGetBufferi(lastQueued_, AL_BITS, &q.lastBits);
  }
  return q;
}

bool MyOpenALBufferViewcontroller::isRunPlayState() const {
  std::lock_guard<std::mutex> lk(lock_);
  return isRunPlayState_;
}
