// The voice changer: shifts the pitch of talk PCM (16-bit, mono by default) with SoundTouch and hands the
// result out in the talk encoder's 640-byte frames.
#pragma once

#include <cstdint>

struct HVSoundTouch;

// A new changer; null when its buffers cannot be had.
HVSoundTouch* HVSoundTouch_Create();
void HVSoundTouch_SetChannels(HVSoundTouch* h, int channels);
void HVSoundTouch_SetSampleRate(HVSoundTouch* h, int hz);
void HVSoundTouch_SetTempo(HVSoundTouch* h, float tempo);
void HVSoundTouch_SetPitchSemiTones(HVSoundTouch* h, float semitones);
// Puts `len` bytes of PCM in. Streaming (flag 1): answers 640 and points `out` at the next frame once 640
// bytes are ready, else 0. Flag 0: everything ready. -1 for no changer or more than 8192 bytes.
int HVSoundTouch_Process(HVSoundTouch* h, const uint8_t* pcm, int len, uint8_t** out, int streaming);
void HVSoundTouch_Release(HVSoundTouch* h);
