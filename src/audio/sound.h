// Sound channels and streaming: seven mixer channels over the sound device, each playing
// channel owning one device ring that the 50 ms tick (timer slot 0) refills with exactly
// the bytes played since the previous tick.
//
// Channel 0 is the primary output (format only), 1 and 3 play on the left, 2 and 4 on the
// right, 5 is the music stream and 6 a second stream channel.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>

#include "platform/window.h"
#include "shell/timers.h"

constexpr uint16_t kSoundChannelCount = 7;

// Channel flag word.
constexpr uint16_t kChanCountMask = 0x0003;   // interleaved channels: 1 mono, 2 stereo
constexpr uint16_t kChanIma = 0x0004;         // source is an IMA ADPCM file stream
constexpr uint16_t kChan16Bit = 0x0010;
constexpr uint16_t kChan8Bit = 0x0008;
constexpr uint16_t kChanPlaying = 0x0040;
constexpr uint16_t kChanPaused = 0x0080;
constexpr uint16_t kChanSampleTail = 0x0100;  // source ended, ring draining
constexpr uint16_t kChanStreamTail = 0x0200;  // file ended, decoded buffer draining
constexpr uint16_t kChanCtrlFrequency = 0x0400;
constexpr uint16_t kChanCtrlPan = 0x0800;
constexpr uint16_t kChanCtrlVolume = 0x1000;

// The flag words callers pass.
constexpr uint16_t kFlagsSoundRecord = 0x1811;
constexpr uint16_t kFlagsFilmRing = 0x1012;
constexpr uint16_t kFlagsMusic = 0x1016;

constexpr uint32_t kMonoRingBytes = 88200;  // doubled for stereo, whatever the rate
constexpr uint32_t kStreamDecodedPerChannel = 352800;
constexpr uint32_t kStreamChunkPerChannel = 44032;

constexpr int32_t kSilenceHundredths = -10000;

// Fields the tick and other threads read without the sound lock are atomics; the rest are
// touched only with the lock held.
struct SoundChannel {
  std::atomic<uint8_t> pan{0};
  std::atomic<uint16_t> frequency{0};
  std::atomic<uint16_t> flags{0};
  uint32_t heardPosition = 0;
  const uint8_t* source = nullptr;
  uint32_t tailCountdown = 0;
  uint32_t ringWritePosition = 0;
  uint32_t segmentStart = 0;
  uint32_t segmentLength = 0;
  uint32_t loopStart = 0;
  uint32_t loopLength = 0;
  uint32_t readPosition = 0;
  uint32_t fileSegmentStart = 0;
  uint32_t fileSegmentLength = 0;
  uint32_t fileLoopStart = 0;
  uint32_t fileLoopLength = 0;
  uint32_t fileReadPosition = 0;
  uint32_t decodeWritePosition = 0;
  uint32_t streamTailCountdown = 0;
  uint8_t* codedBuffer = nullptr;
  uint8_t* decodedBuffer = nullptr;  // a stream's source, owned by the channel
  uint32_t refillChunk = 0;          // non-zero marks a stream
  int32_t file = -1;
  std::atomic<uint32_t> buffer{0};   // device buffer id; 0 = channel free
};
extern std::array<SoundChannel, kSoundChannelCount> SoundChannels;

struct SoundMixer {
  std::atomic<uint32_t> device{0};       // 0 = no sound device
  std::atomic<uint8_t> initialised{0};
  std::atomic<uint8_t> tickRunning{0};
  std::atomic<uint8_t> lockFlag{0};      // PauseAllChannels(0) holds streaming still
  std::atomic<YieldFn> yield{nullptr};
  std::atomic<uint8_t> MixerSwap{0};      // 0 or 2
  std::atomic<uint8_t> MixerSurround{0};  // 0 or 1
};
extern SoundMixer Mixer;

// A sound in memory, laid out as a ".S16" file: u32 length, u32 loop start, u32 loop
// length (0 = play once), then 16-bit mono samples at 22,050 Hz. Owned by whoever made
// it; a channel plays it in place.
struct SoundRecord {
  uint32_t length = 0;
  uint32_t loopStart = 0;
  uint32_t loopLength = 0;
  const uint8_t* samples = nullptr;
};

// Opens the device, plays the primary output and starts the tick on slot 0. 0, 1 without
// the timer service, or the device's error.
int32_t InitSound(platform::WindowHandle window, YieldFn yield, int32_t rate);
void ShutdownSound();
// Keeps the tick out of the channel records: waits (pumping the yield function) while a
// tick pass runs. Nests; each LockSound is paired with an UnlockSound on the same thread.
void LockSound();
void UnlockSound();

// Plays length bytes of data on channel 1..6, in place (the data must outlive the sound).
// Lengths and loops are cut to whole frames; a loop that does not lie inside the sample
// plays the sound once. 0, 1, or the device's error from creating the buffer.
int32_t PlaySample(int16_t channel, const uint8_t* data, uint32_t length, uint32_t loopStart,
                   uint32_t loopLength, uint16_t flags, int32_t rate, int32_t volume,
                   int32_t pan);
int32_t PlaySoundRecord(int16_t channel, const SoundRecord& record, int32_t volume);
// An IMA file (".PMS") streamed on channel 5 or 6; the file's header gives the loop, so
// the loop arguments are unused. IMA streams at 44,100 Hz only. 0, or 1 (also for a
// missing, short or inconsistent file: the music is then silent, without an error box).
int32_t PlayStream(int16_t channel, const char* path, uint32_t loopStart, uint32_t loopLength,
                   uint16_t flags, int32_t rate, int32_t volume);
// Frees the channel. Channel 0, the primary output, goes only with ShutdownSound.
void StopChannel(int16_t channel);
int32_t IsChannelPlaying(int16_t channel);
uint16_t GetChannelStatus(int16_t channel);
uint32_t GetStreamPosition(int16_t channel);

void SetChannelVolume(int16_t channel, int32_t volume);    // 0..127
void SetChannelVolume64(int16_t channel, int32_t volume);  // 0..63, passed on doubled
void SetChannelPan(int16_t channel, int32_t pan);          // 0..255, 128 = centre
void SetChannelFrequency(int16_t channel, int32_t hertz);
void SetChannelPosition(int16_t channel, uint32_t byteOffset);
void ToggleChannelPause(int16_t channel);
void PauseAllChannels(int16_t mode);
void ToggleStereoSwap();
// Swaps the sides when on, plays them straight when off, whatever the swap was before.
void SetStereoSwap(uint8_t on);
void SetMixerSurround(uint8_t on);

// The 50 ms refill pass of timer slot 0.
void SoundTimerTick();

// The laws, visible for the tests: hundredths of a decibel.
int32_t VolumeToHundredths(int32_t volume);
int32_t PanToHundredths(int32_t pan);
// Copies count bytes for a channel, exchanging or inverting the sides of a stereo channel
// by the mixer switches.
void StereoCopy(int16_t channel, uint8_t* destination, const uint8_t* source, uint32_t count);
