// The sound tests' format: 16-bit signed mono PCM at `rate`, one frame a packet.
#pragma once

#include "platform/audio/audio_queue.h"

inline AudioStreamBasicDescription mono16(double rate = 8000) {
  AudioStreamBasicDescription f;
  f.mSampleRate = rate;
  f.mFormatID = kAudioFormatLinearPCM;
  f.mFormatFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked;
  f.mBytesPerPacket = f.mBytesPerFrame = 2;
  f.mFramesPerPacket = 1;
  f.mChannelsPerFrame = 1;
  f.mBitsPerChannel = 16;
  return f;
}
