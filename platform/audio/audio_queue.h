// Audio queues as the system's audio code uses them (output and input, buffers handed back and forth
// through a callback). Two devices stand behind them: openal-soft on a machine with sound, and a null
// device run by the process clock (tv::defaultClock()) whose output can be tapped and whose input is fed,
// which is what tests use (see null_device.h).
#pragma once

#include <cstdint>

using OSStatus = int32_t;
using UInt32 = uint32_t;
using Float64 = double;
using Float32 = float;

enum : OSStatus {
  noErr = 0,
  kAudioQueueErr_InvalidBuffer = -66687,
  kAudioQueueErr_InvalidParameter = -66684,
  kAudioQueueErr_InvalidQueueType = -66682,
  kAudioQueueErr_InvalidDevice = -66683,
  kAudioFormatUnsupportedDataFormatError = 1718449215,
  kAudioQueueErr_CannotStart = -66681,
};

constexpr UInt32 kAudioFormatLinearPCM = 0x6C70636D;  // 'lpcm'
constexpr UInt32 kLinearPCMFormatFlagIsSignedInteger = 4;
constexpr UInt32 kLinearPCMFormatFlagIsPacked = 8;
constexpr UInt32 kAudioQueueParam_Volume = 1;

struct AudioStreamBasicDescription {
  Float64 mSampleRate = 0;
  UInt32 mFormatID = 0;
  UInt32 mFormatFlags = 0;
  UInt32 mBytesPerPacket = 0;
  UInt32 mFramesPerPacket = 0;
  UInt32 mBytesPerFrame = 0;
  UInt32 mChannelsPerFrame = 0;
  UInt32 mBitsPerChannel = 0;
  UInt32 mReserved = 0;
};

struct AudioStreamPacketDescription {
  int64_t mStartOffset = 0;
  UInt32 mVariableFramesInPacket = 0;
  UInt32 mDataByteSize = 0;
};

struct AudioTimeStamp {
  Float64 mSampleTime = 0;
  uint64_t mHostTime = 0;  // microseconds on the process clock's wall time
};

struct AudioQueueBuffer {
  const UInt32 mAudioDataBytesCapacity;
  void* const mAudioData;
  UInt32 mAudioDataByteSize = 0;
  void* mUserData = nullptr;
  const UInt32 mPacketDescriptionCapacity;
  AudioStreamPacketDescription* const mPacketDescriptions;
  UInt32 mPacketDescriptionCount = 0;
};
using AudioQueueBufferRef = AudioQueueBuffer*;

struct OpaqueAudioQueue;
using AudioQueueRef = OpaqueAudioQueue*;
using CFRunLoopRef = void*;
using CFStringRef = const char*;

// Called on the queue's own thread, with no lock of the queue held, for every buffer that has played.
using AudioQueueOutputCallback = void (*)(void* userData, AudioQueueRef queue, AudioQueueBufferRef buffer);
// Called on the queue's own thread for every buffer that has been filled from the microphone.
using AudioQueueInputCallback = void (*)(void* userData, AudioQueueRef queue, AudioQueueBufferRef buffer,
                                         const AudioTimeStamp* startTime, UInt32 packets,
                                         const AudioStreamPacketDescription* descriptions);

// Linear PCM, signed 16-bit (or 8-bit) integer, packed, 1 or 2 channels; anything else is refused.
OSStatus AudioQueueNewOutput(const AudioStreamBasicDescription* format, AudioQueueOutputCallback callback,
                             void* userData, CFRunLoopRef runLoop, CFStringRef runLoopMode, UInt32 flags,
                             AudioQueueRef* outQueue);
OSStatus AudioQueueNewInput(const AudioStreamBasicDescription* format, AudioQueueInputCallback callback, void* userData,
                            CFRunLoopRef runLoop, CFStringRef runLoopMode, UInt32 flags, AudioQueueRef* outQueue);
OSStatus AudioQueueAllocateBuffer(AudioQueueRef queue, UInt32 capacity, AudioQueueBufferRef* outBuffer);
OSStatus AudioQueueAllocateBufferWithPacketDescriptions(AudioQueueRef queue, UInt32 capacity, UInt32 descriptions,
                                                        AudioQueueBufferRef* outBuffer);
OSStatus AudioQueueFreeBuffer(AudioQueueRef queue, AudioQueueBufferRef buffer);
OSStatus AudioQueueEnqueueBuffer(AudioQueueRef queue, AudioQueueBufferRef buffer, UInt32 descriptions,
                                 const AudioStreamPacketDescription* packetDescriptions);
OSStatus AudioQueueStart(AudioQueueRef queue, const AudioTimeStamp* startTime);
OSStatus AudioQueuePause(AudioQueueRef queue);
// Immediate stop returns once no callback of the queue is running; buffers not yet played are dropped.
OSStatus AudioQueueStop(AudioQueueRef queue, bool immediate);
// Stops the queue and frees it with its buffers.
OSStatus AudioQueueDispose(AudioQueueRef queue, bool immediate);
OSStatus AudioQueueSetParameter(AudioQueueRef queue, UInt32 parameter, Float32 value);
OSStatus AudioQueueGetParameter(AudioQueueRef queue, UInt32 parameter, Float32* outValue);

namespace tv::audio {
// Ends the process's sound before it exits: every queue still made has its thread stopped and joined (a
// callback under way finishes first) and its OpenAL device closed, and never starts again; the fallback
// output's render threads are joined too. Their owners may still dispose them afterwards. Returns how many
// queues were still running, which their owners should have stopped. Called once the application is released.
int endAudio();
}  // namespace tv::audio
