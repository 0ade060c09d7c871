/*
 * Opens OpenAL output for both players and implements the one that also takes 48 kHz blocks.
 * qlkOpenALOpen hands over device, context and source, and the caller must release them. In the
 * player, initOpenAL comes first, blocks are then queued, and clear() has to be called to free the
 * played ones, since queueing does not. Public methods take lock_; clearLocked expects it held.
 */
#include "sdk/OpenALBufferViewcontroller.h"

#include "sdk/sdk_log.h"

namespace {
std::mutex gDeviceNameLock;
std::string gDeviceName;  // guarded by gDeviceNameLock
}  // namespace

// Takes effect at the next open; a device already open stays as it is.
void qlkSetOpenALDeviceName(const std::string& name) {
  std::lock_guard<std::mutex> lk(gDeviceNameLock);
  gDeviceName = name;
}

bool qlkOpenALOpen(ALCdevice** device, ALCcontext** context, ALuint* source) {
  std::string name;
  {
    // The name is copied so that the lock is not held while the device opens.
    std::lock_guard<std::mutex> lk(gDeviceNameLock);
    name = gDeviceName;
  }
  ALCdevice* d = alcOpenDevice(name.empty() ? nullptr : name.c_str());
  if (d == nullptr) {
    SDK_LOG("OpenAL: no output device could be opened");
    return false;
  }
  ALCcontext* c = alcCreateContext(d, nullptr);
  if (c == nullptr || !alcMakeContextCurrent(c)) {
    SDK_LOG("OpenAL: no context on the output device");
    // device and context are written only at the end, so after a failure the caller's pointers are
    // unchanged.
    if (c) alcDestroyContext(c);
    alcCloseDevice(d);
    return false;
  }
  // Needs the current context made above, which stays current after return.
  alGenSources(1, source);
  alSpeedOfSound(1.0f);
  alDopplerVelocity(1.0f);
  alDopplerFactor(1.0f);
  alSourcef(*source, AL_PITCH, 1.0f);
  alSourcef(*source, AL_GAIN, 1.0f);
  alSourcei(*source, AL_LOOPING, AL_FALSE);
  *device = d;
  *context = c;
  return true;
}

OpenALBufferViewcontroller& OpenALBufferViewcontroller::shareOpenALBufferViewcontrollerobjInstance() {
  static OpenALBufferViewcontroller instance;
  return instance;
}

bool OpenALBufferViewcontroller::initOpenAL() {
  std::lock_guard<std::mutex> lk(lock_);
  if (mDevice != nullptr) return true;
  if (!qlkOpenALOpen(&mDevice, &mContext, &outSourceID)) return false;
  return true;
}

void OpenALBufferViewcontroller::openAudioFromQueue(const uint8_t* pcm, int size, int kind) {
  if (pcm == nullptr || size <= 0) return;
  std::lock_guard<std::mutex> lk(lock_);
  if (mDevice == nullptr) return;
  alGetError();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  if (alGetError() != AL_NO_ERROR) return;
  switch (kind) {
    case 0:
      alBufferData(buffer, AL_FORMAT_MONO8, pcm, size, 8000);
      break;
    case 1:
      alBufferData(buffer, AL_FORMAT_MONO16, pcm, size & ~1, 8000);
      break;
    default:
      // Each kind other than 0 and 1 lands here, not just 2. At 48 kHz 1920 bytes are 960 samples,
      // or 20 ms.
      alBufferData(buffer, AL_FORMAT_MONO16, pcm, size & ~1, 48000);
      break;
  }
  alSourceQueueBuffers(outSourceID, 1, &buffer);
  ALint state = 0;
  alGetSourcei(outSourceID, AL_SOURCE_STATE, &state);
  if (state != AL_PLAYING) alSourcePlay(outSourceID);
}

int OpenALBufferViewcontroller::checkOpenAlStatus() {
  std::lock_guard<std::mutex> lk(lock_);
  if (mDevice == nullptr) return AL_STOPPED;
  ALint state = AL_STOPPED;
  alGetSourcei(outSourceID, AL_SOURCE_STATE, &state);
  return state;
}

void OpenALBufferViewcontroller::clearLocked() {
  if (mDevice == nullptr) return;
  ALint processed = 0;
  alGetSourcei(outSourceID, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0) {
    ALuint b = 0;
    alSourceUnqueueBuffers(outSourceID, 1, &b);
    alDeleteBuffers(1, &b);
  }
}

void OpenALBufferViewcontroller::clear() {
  std::lock_guard<std::mutex> lk(lock_);
  clearLocked();
}

void OpenALBufferViewcontroller::cleanUpOpenAL() {
  std::lock_guard<std::mutex> lk(lock_);
  if (mDevice == nullptr) return;
  alSourceStop(outSourceID);
  // Must follow the stop, which turns the blocks still waiting into processed ones that can be
  // unqueued, and precede the loss of the context.
  clearLocked();
  alDeleteSources(1, &outSourceID);
  outSourceID = 0;
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(mContext);
  alcCloseDevice(mDevice);
  mContext = nullptr;
  mDevice = nullptr;
}
