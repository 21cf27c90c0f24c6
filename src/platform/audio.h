// The sound device: one output at 44,100 Hz, 16-bit stereo, with a primary "buffer" that
// only says whether mixing runs, and secondary buffers that the game fills as rings and
// the device plays, looping, mixed together at their own rates, volumes and pans.
//
// Buffers are named by id. An id is never reused, so a call on a released (or never
// created) buffer finds nothing and changes nothing: it returns InvalidParam. Every call
// may come from any thread (the sound tick, the fade timer and the main thread all call
// in); the device's own open and close run on the main thread with nothing else playing
// through it.
#pragma once
#include <cmath>
#include <cstdint>

#include "platform/window.h"

namespace platform {

// Small on purpose: the sound code returns these as its own error numbers (0 = ok).
enum class AudioResult : uint8_t {
  Ok = 0,
  BufferLost,          // the buffer's memory was taken away: restore it, then write again
  InvalidCall,         // not possible in the buffer's state (locked twice, unlock unlocked)
  PrioLevelNeeded,     // the device does not grant this to a program of our level
  InvalidParam,        // out of range, or no such buffer
  ControlUnavailable,  // the buffer was created without the control the setter needs
  OutOfMemory,
  NoDevice,            // no device is open, or none can be opened
};

constexpr uint32_t kAudioDeviceRate = 44100;

// Volumes are attenuations in hundredths of a decibel; this one and below is silence.
constexpr int32_t kAudioVolumeMin = -10000;
constexpr int32_t kAudioVolumeMax = 0;
// Pan: negative attenuates the right side by |pan| hundredths of a dB, positive the left.
constexpr int32_t kAudioPanLeft = -10000;
constexpr int32_t kAudioPanRight = 10000;
// Playback rates a buffer accepts, in Hz.
constexpr uint32_t kAudioRateMin = 100;
constexpr uint32_t kAudioRateMax = 200000;

// What the device's primary output can do.
struct AudioCaps {
  bool primary16Bit = false;
  bool primaryStereo = false;
};

struct AudioFormat {
  uint16_t channels = 2;        // 1 or 2
  uint16_t bitsPerSample = 16;  // secondary buffers: 16 only
  uint32_t rate = kAudioDeviceRate;
  uint32_t BlockAlign() const { return uint32_t{channels} * (bitsPerSample / 8u); }
};

// Controls a secondary buffer is created with; a setter without its control refuses.
enum AudioControl : uint32_t {
  kAudioControlVolume = 1u << 0,
  kAudioControlPan = 1u << 1,
  kAudioControlFrequency = 1u << 2,
};

struct AudioBufferDesc {
  AudioFormat format;
  uint32_t bytes = 0;     // ring size: a whole number of frames, at least one
  uint32_t controls = 0;  // AudioControl bits
};

using AudioBufferId = uint32_t;
constexpr AudioBufferId kNoAudioBuffer = 0;

// A locked region of a ring: when it wraps past the end, the second piece is the rest
// from the ring's start; otherwise the second piece is empty (null, 0).
struct AudioLock {
  uint8_t* data1 = nullptr;
  uint32_t size1 = 0;
  uint8_t* data2 = nullptr;
  uint32_t size2 = 0;
};

// GetAudioBufferStatus bits.
constexpr uint32_t kAudioStatusPlaying = 1u << 0;
constexpr uint32_t kAudioStatusLooping = 1u << 1;

// ---- the device
// Opens the default device for the window, with exclusive use of it. The primary output
// starts stopped, at 44,100 Hz 16-bit stereo.
AudioResult OpenAudio(WindowHandle window);
// Releases every buffer and the device. Harmless when nothing is open.
void CloseAudio();
bool AudioIsOpen();
AudioResult GetAudioCaps(AudioCaps& caps);

// ---- the primary output: nothing is ever written to it
// Records the format the game asks for (PCM, 8 or 16 bits, 1 or 2 channels, a rate);
// the device keeps mixing at 44,100 Hz 16-bit stereo whatever it is.
AudioResult SetPrimaryAudioFormat(const AudioFormat& format);
// Mixing runs (every playing buffer advances and is heard) only while the primary plays.
AudioResult PlayPrimaryAudio();
AudioResult StopPrimaryAudio();

// ---- secondary buffers
// A new stopped buffer of silence, cursor 0, volume 0, pan 0, at the format's rate.
AudioResult CreateAudioBuffer(const AudioBufferDesc& desc, AudioBufferId& id);
// Stops and frees the buffer; the id is dead from then on.
void ReleaseAudioBuffer(AudioBufferId id);

// Locks count bytes (1..ring size) from offset (below the ring size) for writing; the
// pieces point into the ring and hold what it held. Unlock with the same record soon
// after, on the same thread: the device does not mix while a region is locked and calls
// from other threads wait, so copy and unlock at once. A buffer is locked once at a time.
AudioResult LockAudioBuffer(AudioBufferId id, uint32_t offset, uint32_t count, AudioLock& lock);
AudioResult UnlockAudioBuffer(AudioBufferId id, const AudioLock& lock);

// Plays from the cursor, round and round the ring until stopped.
AudioResult PlayAudioBuffer(AudioBufferId id);
// Stops where it is; the next play resumes from the same byte.
AudioResult StopAudioBuffer(AudioBufferId id);
// The play cursor: the byte offset the device reads next, frame-aligned, below the ring
// size. It moves on while playing and stands still while stopped.
AudioResult GetAudioBufferPosition(AudioBufferId id, uint32_t& playCursor);
// Moves the play cursor (rounded down to a frame); offset must be below the ring size.
AudioResult SetAudioBufferPosition(AudioBufferId id, uint32_t offset);
AudioResult GetAudioBufferStatus(AudioBufferId id, uint32_t& status);

// -10,000..0 hundredths of a dB; needs kAudioControlVolume.
AudioResult SetAudioBufferVolume(AudioBufferId id, int32_t volume);
// -10,000..+10,000; needs kAudioControlPan.
AudioResult SetAudioBufferPan(AudioBufferId id, int32_t pan);
// kAudioRateMin..kAudioRateMax Hz, or 0 for the creation rate; needs
// kAudioControlFrequency.
AudioResult SetAudioBufferFrequency(AudioBufferId id, uint32_t hertz);
// Gives a lost buffer its memory back (its contents are then undefined: write them again).
AudioResult RestoreAudioBuffer(AudioBufferId id);

// The linear gain of an attenuation in hundredths of a dB: 10^(volume / 2000), and exactly
// 0 at kAudioVolumeMin or below. Shared by the mixer and its tests.
inline double AudioGain(int32_t volume) {
  return volume <= kAudioVolumeMin ? 0.0 : std::pow(10.0, volume / 2000.0);
}

}  // namespace platform
