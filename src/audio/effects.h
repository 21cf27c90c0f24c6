// Effects and music: scene sound effects on the four effect channels (1 and 3 left, 2 and
// 4 right) with their channel chooser and bookkeeping, and the music on channel 5 with its
// fades and its ducking under speech, stepped by the 14 ms scroll-and-fade tick.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "audio/sound.h"
#include "shell/app.h"

constexpr int16_t kMusicChannel = 5;
constexpr int16_t kSpeechSampleId = -2;     // sample id of a channel holding a spoken line
constexpr size_t kMaxSceneSamples = 100;
constexpr size_t kMusicNameSize = 13;       // "TR02-22.PMS" and its terminator

// Per channel number 0..6; the effect requests use 1..6. Channel numbers here are the
// logical ones, before the stereo mapping.
struct EffectChannel {
  int16_t sampleId = 0;
  uint16_t volume = 0;
  uint8_t fixedMark = 0;        // taken by a fixed-channel request (hint 11..16)
  uint8_t replaceableMark = 0;  // holds a replaceable effect that a later one may take over
  uint8_t speechMark = 0;       // holds a spoken line of the scene
};
extern std::array<EffectChannel, kSoundChannelCount> EffectChannelState;
extern std::array<uint8_t, kMaxSceneSamples> SampleLastChannel;
extern uint8_t SampleFound;  // left behind by ChooseEffectChannel

// The volume fields are written by the fade tick as well as the main thread.
struct MusicStateData {
  char currentMusic[kMusicNameSize] = {};
  char savedMusic[kMusicNameSize] = {};
  char path[kSharedNameSize] = {};
  std::atomic<int16_t> currentVolume{0};  // 0..63, as SetChannelVolume64 takes it
  std::atomic<int16_t> fadeStep{0};
  std::atomic<uint16_t> fadeOutState{0};  // 0 idle, 1 fading out, 2 faded out
  std::atomic<uint16_t> fadeIn{0};
  std::atomic<uint8_t> duckDown{0};
  std::atomic<uint8_t> duckUp{0};
  std::atomic<int16_t> duckVolume{0};
  std::atomic<float> volumeScale{1.0f};   // applied to the player's music volume
  int16_t sceneCategory = 0;
};
extern MusicStateData MusicState;
extern uint8_t MusicEnabled;   // always 1
extern int16_t SceneNumber;
extern float LineDuration;  // seconds of the spoken line last started

constexpr uint32_t kSpeechRecordBytes = 560000;  // per effect channel, header included

// Back to the state of a new game run: no marks, no music, scale 1.0.
void ResetEffectsAndMusic();

// With reverse stereo on: 1 <-> 2, 3 <-> 4, 5 <-> 6; anything else unchanged.
int16_t MapStereoChannel(int16_t channel);

// Chooses an effect channel for a side (hint 1 or 3 = left, else right); the hint becomes
// the chosen logical channel 1..4.
void ChooseEffectChannel(int16_t& hint, int16_t mode);
void ChooseSpeechChannel(int16_t& hint);
// Plays scene sample `sample` of `samples`. Mode 0 normal, mode 1 replaceable (played only
// on a free channel, and open to takeover). Hints 11..16 take channel 1..6 fixed.
void PlayEffect(int16_t hint, int16_t sample, int16_t volume, int16_t mode,
                std::span<const SoundRecord> samples);
// Mode 0: a spoken line; the name's extension becomes "S22" in place. Up to volume 100 the
// line comes from the scene archive; from 101 on, 100 less, from the scene archive or else
// the global one. Other modes: a sound record file from the global archive. 1 when a sound
// started, else 0. Each effect channel decodes into its own buffer.
int32_t PlaySpeech(int16_t hint, char* name, size_t nameSize, int16_t volume, int16_t mode,
                   int32_t sceneArchive, int32_t globalArchive);
// The index of the scene sample whose 14-byte name is exactly `name` (case counts), or -1.
using SampleName = std::array<char, 14>;
int16_t FindSampleByName(const char* name, std::span<const SampleName> names);
// One footstep, louder on the side where the hero stands: heroX in back-buffer coordinates,
// scroll the scene's scroll; the two samples are the scene's "KROK1.SND" and "KROK2.SND"
// (-1 when the scene lacks one: that step is silent).
void PlayFootstep(float level, int32_t heroX, int32_t scroll, int16_t step1Sample,
                  int16_t step2Sample, std::span<const SoundRecord> samples);
void ResetFootsteps();  // at each scene start: the next step is "KROK2.SND"
// Clears the fixed and replaceable marks of effect channels that have gone quiet.
void ReapSoundChannels();
// Pausing remembers the channels it paused; resuming resumes only those. Either call undoes
// the other, so a second pause resumes.
void PauseEffectChannels();
void ResumeEffectChannels();

// A music name is one file name of the MUSIC folder: it fits kMusicNameSize and names no
// other folder (no "/", "\\" or ":", and it does not start with ".").
bool IsMusicFileName(const char* name);
// InstallDir + "MUSIC\\" + name; an empty path (which opens nothing) for a name that is not a
// music file name, whether from a script or a save.
void MakeMusicPath(char* buffer, size_t size, const char* name);
void PlayMusic(const char* path, const char* name, int32_t unused, int16_t step);
void StopMusic(int32_t unused);
// Called by the scene loader for every scene; saveJustLoaded is the flag a loaded save
// game raises.
void StartSceneMusic(const char* sceneFileName, bool saveJustLoaded);
void DuckMusicForSpeech(int16_t step);
void RestoreMusicVolume(int16_t step);
// The music part of the 14 ms tick.
void MusicFadeTick();
// One pass of the fade rules on MusicState: the volume sent to channel 5, or -1 for none.
int32_t StepMusicFade();

int32_t NumberFromFileName(const char* name);
int16_t MusicCategory(const char* name);
void SetMusicCategory(const char* name);
