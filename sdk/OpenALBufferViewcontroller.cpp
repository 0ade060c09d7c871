#include "sdk/OpenALBufferViewcontroller.h"

#include "platform/audio/openal_loader.h"
#include "sdk/sdk_log.h"

namespace {
std::mutex gDeviceNameLock;
std::string gDeviceName;  // guarded by gDeviceNameLock
}  // namespace

void qlkSetOpenALDeviceName(const std::string& name) {
  std::lock_guard<std::mutex> lk(gDeviceNameLock);
  gDeviceName = name;
}

bool qlkOpenALOpen(ALCdevice** device, ALCcontext** context, ALuint* source) {
  std::string name;
  {
    std::lock_guard<std::mutex> lk(gDeviceNameLock);
    name = gDeviceName;
  }
  std::string why;
  if (!tvopenal::load(&why)) {
    SDK_LOG("OpenAL: the library could not be opened: %s", why.c_str());
    return false;
  }
  ALCdevice* d = tvopenal::alcOpenDevice(name.empty() ? nullptr : name.c_str());
  if (d == nullptr) {
    SDK_LOG("OpenAL: no output device could be opened");
    return false;
  }
  ALCcontext* c = tvopenal::alcCreateContext(d, nullptr);
  if (c == nullptr || !tvopenal::alcMakeContextCurrent(c)) {
    SDK_LOG("OpenAL: no context on the output device");
    if (c) tvopenal::alcDestroyContext(c);
    tvopenal::alcCloseDevice(d);
    return false;
  }
  tvopenal::alGenSources(1, source);
  tvopenal::alSpeedOfSound(1.0f);
  tvopenal::alDopplerVelocity(1.0f);
  tvopenal::alDopplerFactor(1.0f);
  tvopenal::alSourcef(*source, AL_PITCH, 1.0f);
  tvopenal::alSourcef(*source, AL_GAIN, 1.0f);
  tvopenal::alSourcei(*source, AL_LOOPING, AL_FALSE);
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
  tvopenal::alGetError();
  ALuint buffer = 0;
  tvopenal::alGenBuffers(1, &buffer);
  if (tvopenal::alGetError() != AL_NO_ERROR) return;
  switch (kind) {
    case 0:
      tvopenal::alBufferData(buffer, AL_FORMAT_MONO8, pcm, size, 8000);
      break;
    case 1:
      tvopenal::alBufferData(buffer, AL_FORMAT_MONO16, pcm, size & ~1, 8000);
      break;
    default:
      tvopenal::alBufferData(buffer, AL_FORMAT_MONO16, pcm, size & ~1, 48000);
      break;
  }
  tvopenal::alSourceQueueBuffers(outSourceID, 1, &buffer);
  ALint state = 0;
  tvopenal::alGetSourcei(outSourceID, AL_SOURCE_STATE, &state);
  if (state != AL_PLAYING) tvopenal::alSourcePlay(outSourceID);
}

int OpenALBufferViewcontroller::checkOpenAlStatus() {
  std::lock_guard<std::mutex> lk(lock_);
  if (mDevice == nullptr) return AL_STOPPED;
  ALint state = AL_STOPPED;
  tvopenal::alGetSourcei(outSourceID, AL_SOURCE_STATE, &state);
  return state;
}

void OpenALBufferViewcontroller::clearLocked() {
  if (mDevice == nullptr) return;
  ALint processed = 0;
  tvopenal::alGetSourcei(outSourceID, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0) {
    ALuint b = 0;
    tvopenal::alSourceUnqueueBuffers(outSourceID, 1, &b);
    tvopenal::alDeleteBuffers(1, &b);
  }
}

void OpenALBufferViewcontroller::clear() {
  std::lock_guard<std::mutex> lk(lock_);
  clearLocked();
}

void OpenALBufferViewcontroller::cleanUpOpenAL() {
  std::lock_guard<std::mutex> lk(lock_);
  if (mDevice == nullptr) return;
  tvopenal::alSourceStop(outSourceID);
  clearLocked();
  tvopenal::alDeleteSources(1, &outSourceID);
  outSourceID = 0;
  tvopenal::alcMakeContextCurrent(nullptr);
  tvopenal::alcDestroyContext(mContext);
  tvopenal::alcCloseDevice(mDevice);
  mContext = nullptr;
  mDevice = nullptr;
}
