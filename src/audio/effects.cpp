/*
 * Picks a channel for each scene effect, footstep or spoken line, starts the sound there, and
 * works out the music volume for every fade tick. Effect and speech requests go through a chooser
 * that reads the marks in EffectChannelState. Those marks are indexed by logical channel, while
 * playback goes to the channel MapStereoChannel returns, so the two numbers must not be mixed.
 * Music requests only set fields in MusicState; StepMusicFade later turns them into one volume,
 * which MusicFadeTick sends on. ReapSoundChannels has to run between effects, because it releases
 * the marks of channels that have finished.
 */
#include "audio/effects.h"
#include "shell/bytes.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/codecs.h"
#include "files/pak.h"
#include "shell/settings.h"

std::array<EffectChannel, kSoundChannelCount> EffectChannelState{};
// Logical channel on which PlayEffect last started each sample; 0 means not started since the last
// reset.
std::array<uint8_t, kMaxSceneSamples> SampleLastChannel{};
uint8_t SampleFound = 0;
MusicStateData MusicState;
uint8_t MusicEnabled = 1;
int16_t SceneNumber = 0;
float LineDuration = 0.0f;

namespace {

// Search order for a left-side request: both left channels come first, so an effect crosses to the
// other side only when its own side has nothing to offer.
constexpr std::array<int16_t, 4> kLeftFirst{1, 3, 2, 4};
constexpr std::array<int16_t, 4> kRightFirst{2, 4, 1, 3};

bool SoundAvailable() { return AppState.soundAvailable != 0; }
// Every value other than 1 and 3 counts as right, including numbers out of range.
bool LeftSide(int16_t hint) { return hint == 1 || hint == 3; }

uint8_t footstepToggle = 0;

// What PauseEffectChannels paused: the device buffer of each, so that a channel restarted
// in between is left alone.
bool effectsPaused = false;
// Indexed by channel number with slot 0 unused; an entry of 0 means that channel was not paused
// here.
std::array<uint32_t, 5> pausedBuffers{};

// The product is truncated, so a setting of 50 at scale 0.75 gives 37.
int32_t FullMusicVolume() {
  return int32_t(float(Options.MusicVol) * MusicState.volumeScale.load());
}

void CopyName(char (&to)[kMusicNameSize], const char* from) {
  std::snprintf(to, sizeof to, "%s", from ? from : "");
}

// Channels 1 to 4 are used without stereo mapping, since the mapping only swaps numbers within
// that range and the loop covers them all.
void ToggleEffectPause() {
  if (!effectsPaused) {
    for (int16_t c = 1; c <= 4; ++c) {
      pausedBuffers[size_t(c)] = 0;
      if (IsChannelPlaying(c)) {
        pausedBuffers[size_t(c)] = SoundChannels[size_t(c)].buffer.load();
        ToggleChannelPause(c);
      }
    }
    effectsPaused = true;
    return;
  }
  for (int16_t c = 1; c <= 4; ++c) {
    const SoundChannel& ch = SoundChannels[size_t(c)];
    const uint32_t id = pausedBuffers[size_t(c)];
    // The same call pauses and resumes, so the paused flag is checked first; without it, a channel
    // already running again would be paused.
    if (id && ch.buffer.load() == id && (ch.flags.load() & kChanPaused)) ToggleChannelPause(c);
    pausedBuffers[size_t(c)] = 0;
  }
  effectsPaused = false;
}

// Where each channel's line lives while it plays; the packed image is read whole first.
std::array<std::vector<uint8_t>, kSoundChannelCount> speechRecords;
// Shared by all channels: it is needed only until UnpackSample has written the line into the
// channel's own buffer.
std::vector<uint8_t> packedSpeech;

// A record laid out in memory as a sound record file, bytes long in all; false when its
// length claims more than is there.
bool RecordFrom(const uint8_t* data, size_t bytes, SoundRecord& record) {
  // The header is three 32-bit little-endian fields. This test also keeps the unsigned subtraction
  // bytes - 12 below from wrapping.
  if (bytes < 12) return false;
  record.length = Le32(data);
  record.loopStart = Le32(data + 4);
  record.loopLength = Le32(data + 8);
  // Points into data without copying, so that memory must stay unchanged while the record is in
  // use.
  record.samples = data + 12;
  return record.length > 0 && record.length <= bytes - 12;
}

// Loads a whole archive file into buffer (at most capacity bytes): the bytes loaded, or 0.
size_t LoadWhole(int32_t archive, const char* name, std::vector<uint8_t>& buffer, size_t capacity) {
  if (PakFileExists(archive, name) != 1) return 0;
  const int64_t size = GetPakFileSize(archive, name);
  if (size <= 0) return 0;
  // A file larger than capacity is cut to capacity rather than refused.
  const size_t bytes = size_t(std::min<int64_t>(size, int64_t(capacity)));
  // Sized to capacity, not to the file, so later loads with the same capacity keep the same
  // storage.
  buffer.resize(capacity);
  if (LoadPakFile(archive, name, buffer.data(), uint32_t(bytes)) != 0) return 0;
  return bytes;
}

// The name's extension replaced by "S22" within its buffer; false when it does not fit.
bool SpeechName(char* name, size_t size) {
  const size_t length = ::strnlen(name, size);
  // No terminator within size means failure, which has to be known before strrchr scans the name.
  if (length >= size) return false;
  char* dot = std::strrchr(name, '.');
  const size_t stem = dot ? size_t(dot - name) : length;
  // Five bytes are the dot, three letters and the terminator. "AB.WAV" has a stem of 2 and so
  // needs a buffer of at least 7.
  if (stem + 5 > size) return false;
  std::memcpy(name + stem, ".S22", 5);
  return true;
}

}  // namespace

int32_t PlaySpeech(int16_t hint, char* name, size_t nameSize, int16_t volume, int16_t mode,
                   int32_t sceneArchive, int32_t globalArchive) {
  if (!SoundAvailable() || !name || nameSize == 0) return 0;
  int16_t channel = hint;
  ChooseSpeechChannel(channel);
  // Buffers belong to the mapped channel, the one that really plays from them, while the marks
  // below stay with the logical channel.
  const int16_t physical = MapStereoChannel(channel);
  std::vector<uint8_t>& out = speechRecords[size_t(physical)];
  SoundRecord record;
  int32_t factor = Options.SFXVol;
  if (mode == 0) {
    EffectChannelState[size_t(channel)].speechMark = 1;
    if (!SpeechName(name, nameSize)) return 0;
    bool global = false;
    // A volume of 164 means 64 with the global archive allowed as a fallback; 64 alone looks only
    // in the scene archive.
    if (volume > 100) {
      volume = int16_t(volume - 100);
      global = PakFileExists(sceneArchive, name) != 1;
    }
    const size_t packed = LoadWhole(global ? globalArchive : sceneArchive, name, packedSpeech,
                                    kSpeechRecordBytes);
    // Returning before StopChannel lets the channel's current sound go on when the line cannot be
    // loaded.
    if (packed == 0) return 0;
    // The channel may still play its previous line from this buffer.
    StopChannel(physical);
    out.resize(kSpeechRecordBytes);
    const uint32_t bytes = UnpackSample(packedSpeech.data(), packed, out.data(), out.size());
    if (!RecordFrom(out.data(), bytes, record)) return 0;
    factor = Options.TalkVol;
    // A record length of 88200 gives 2.0 seconds. Other modes leave the previous duration in
    // place.
    LineDuration = float(record.length) / 44100.0f;
  } else {
    if (PakFileExists(globalArchive, name) != 1) return 0;
    // This branch loads straight into the channel's buffer, so the channel must be silent before
    // LoadWhole overwrites it.
    StopChannel(physical);
    const size_t bytes = LoadWhole(globalArchive, name, out, kSpeechRecordBytes);
    if (!RecordFrom(out.data(), bytes, record)) return 0;
  }
  // The player's setting scales the volume in 64ths: 64 with a factor of 48 plays at 48.
  PlaySoundRecord(physical, record, int32_t(volume) * factor / 64);
  EffectChannelState[size_t(channel)].sampleId = kSpeechSampleId;
  EffectChannelState[size_t(channel)].volume = uint16_t(std::max<int16_t>(volume, 0));
  return 1;
}

// Resets bookkeeping only; no channel is stopped here.
void ResetEffectsAndMusic() {
  EffectChannelState = {};
  SampleLastChannel = {};
  SampleFound = 0;
  MusicState.currentMusic[0] = MusicState.savedMusic[0] = MusicState.path[0] = '\0';
  MusicState.currentVolume = 0;
  MusicState.fadeStep = 0;
  MusicState.fadeOutState = 0;
  MusicState.fadeIn = 0;
  MusicState.duckDown = 0;
  MusicState.duckUp = 0;
  MusicState.duckVolume = 0;
  MusicState.volumeScale = 1.0f;
  MusicState.sceneCategory = 0;
  SceneNumber = 0;
  LineDuration = 0.0f;
  footstepToggle = 0;
  effectsPaused = false;
  pausedBuffers = {};
}

int16_t MapStereoChannel(int16_t channel) {
  if (!Options.RevStereoOnOff || channel < 1 || channel > 6) return channel;
  // Odd numbers go up and even ones down, so applying the mapping twice gives the original
  // channel.
  return (channel & 1) ? int16_t(channel + 1) : int16_t(channel - 1);
}

void ChooseEffectChannel(int16_t& hint, int16_t mode) {
  const auto& list = LeftSide(hint) ? kLeftFirst : kRightFirst;
  // A hint that names no effect channel stands for its side's first channel, so that a
  // request nothing could serve never reaches the music channels.
  if (hint < 1 || hint > 4) hint = list[0];
  // Stays 0 when no channel qualifies. PlayEffect then drops a replaceable effect, but plays a
  // normal one on the hinted channel anyway.
  SampleFound = 0;
  for (int16_t c : list) {
    EffectChannel& e = EffectChannelState[size_t(c)];
    const bool free = !IsChannelPlaying(MapStereoChannel(c)) && !e.fixedMark && !e.speechMark;
    // A replaceable effect may be taken over while it still plays. A normal request clears the
    // mark so that its own sound is not taken over in turn.
    if (free || e.replaceableMark) {
      hint = c;
      SampleFound = 1;
      if (mode == 0) e.replaceableMark = 0;
      break;
    }
  }
  // Neither of these tests whether the channel plays: a normal effect interrupts it.
  if (EffectChannelState[size_t(hint)].fixedMark) {
    // When all four channels are fixed, the hint stays as it was.
    for (int16_t c : list)
      if (!EffectChannelState[size_t(c)].fixedMark) {
        hint = c;
        SampleFound = 1;
        break;
      }
  }
  if (EffectChannelState[size_t(hint)].speechMark) {
    for (int16_t c : list)
      if (!EffectChannelState[size_t(c)].speechMark) {
        hint = c;
        SampleFound = 1;
        break;
      }
  }
}

void ChooseSpeechChannel(int16_t& hint) {
  const std::array<int16_t, 2> candidates =
      LeftSide(hint) ? std::array<int16_t, 2>{1, 3} : std::array<int16_t, 2>{2, 4};
  if (hint < 1 || hint > 4) hint = candidates[0];
  // Speech never leaves its side. With hint 1, channel 1 busy and 3 idle, it moves to 3; if
  // neither is available the hint stands, and PlaySpeech interrupts that channel.
  for (int16_t c : candidates)
    if (!IsChannelPlaying(MapStereoChannel(c)) && !EffectChannelState[size_t(c)].fixedMark) {
      hint = c;
      return;
    }
}

void PlayEffect(int16_t hint, int16_t sample, int16_t volume, int16_t mode,
                std::span<const SoundRecord> samples) {
  // A sample of -1, as FindSampleByName returns for an unknown name, is silently ignored. The last
  // test keeps the index inside SampleLastChannel.
  if (sample < 0 || size_t(sample) >= samples.size() || size_t(sample) >= kMaxSceneSamples) return;
  if (!SoundAvailable() || volume > 64) return;
  // Requests are doubled and capped: 20 becomes 40, anything from 32 to 64 becomes 64, and
  // negative values become 0.
  const int32_t v = std::clamp(2 * int32_t(volume), 0, 64);
  int16_t channel = hint;
  // Fixed requests bypass the chooser and interrupt whatever plays: hint 13 always takes logical
  // channel 3.
  if (hint > 10) {
    if (hint > 16) return;
    channel = int16_t(hint - 10);
    EffectChannelState[size_t(channel)].fixedMark = 1;
  } else {
    ChooseEffectChannel(channel, mode);
    if (mode == 1) {
      if (!SampleFound) return;
      EffectChannelState[size_t(channel)].replaceableMark = 1;
    }
  }
  PlaySoundRecord(MapStereoChannel(channel), samples[size_t(sample)], v * Options.SFXVol / 64);
  SampleLastChannel[size_t(sample)] = uint8_t(channel);
  EffectChannelState[size_t(channel)].sampleId = sample;
  // Stored before the player's effects setting is applied, unlike the volume passed to
  // PlaySoundRecord.
  EffectChannelState[size_t(channel)].volume = uint16_t(v);
}

int16_t FindSampleByName(const char* name, std::span<const SampleName> names) {
  if (!name) return -1;
  // Zero-filled because the comparison covers all 14 bytes; a table entry matches only if its
  // bytes after the name are zero too.
  SampleName wanted{};
  std::memcpy(wanted.data(), name, ::strnlen(name, wanted.size()));
  const size_t count = std::min(names.size(), kMaxSceneSamples);
  for (size_t i = 0; i < count; ++i)
    if (names[i] == wanted) return int16_t(i);
  return -1;
}

void ResetFootsteps() { footstepToggle = 0; }

void PlayFootstep(float level, int32_t heroX, int32_t scroll, int16_t step1Sample,
                  int16_t step2Sample, std::span<const SoundRecord> samples) {
  // The first step of a scene is the second sample, then they alternate.
  const int16_t sample = footstepToggle ? step1Sample : step2Sample;
  // Flipped before any early return, so a step that makes no sound still advances the alternation.
  footstepToggle ^= 1;
  const double width = double(scroll) + 640.0;
  if (width <= 0.0) return;
  // With level 0.5, heroX 480 and scroll 0, the right side gets 24 and the left 8, which
  // PlayEffect doubles to 48 and 16.
  const double right = std::trunc(64.0 * level * heroX / width);
  const double left = std::trunc(64.0 * level * (640.0 - heroX + scroll) / width);
  // Clamping comes before the cast so that extreme values fit int16_t; 65 is above the limit of 64
  // that PlayEffect accepts.
  auto volume = [](double v) { return int16_t(std::clamp(v, -1.0, 65.0)); };  // 65 drops
  // Mode 1 means a step is skipped rather than cutting off another sound, and a later effect may
  // take its channel.
  PlayEffect(2, sample, volume(right), 1, samples);
  PlayEffect(1, sample, volume(left), 1, samples);
}

void ReapSoundChannels() {
  for (int16_t c = 1; c <= 4; ++c)
    if (!IsChannelPlaying(MapStereoChannel(c))) {
      // Until this runs, a fixed mark keeps the chooser from treating the channel as free even
      // though its sound has ended.
      EffectChannelState[size_t(c)].fixedMark = 0;
      EffectChannelState[size_t(c)].replaceableMark = 0;
    }
}

void PauseEffectChannels() { ToggleEffectPause(); }
void ResumeEffectChannels() { ToggleEffectPause(); }

bool IsMusicFileName(const char* name) {
  if (!name || !name[0] || name[0] == '.') return false;
  const size_t length = ::strnlen(name, kMusicNameSize);
  if (length >= kMusicNameSize) return false;
  return std::strpbrk(name, "/\\:") == nullptr;
}

void MakeMusicPath(char* buffer, size_t size, const char* name) {
  if (!buffer || size == 0) return;
  buffer[0] = 0;
  if (!IsMusicFileName(name)) {
    std::fprintf(stderr, "Not a music file name: %.40s\n", name ? name : "");
    return;
  }
  std::snprintf(buffer, size, "%sMUSIC\\%s", AppPaths.InstallDir, name);
}

void PlayMusic(const char* path, const char* name, int32_t, int16_t step) {
  CopyName(MusicState.currentMusic, name);
  // A missing or unreadable file leaves channel 5 silent; nothing more to do about it.
  PlayStream(kMusicChannel, path, 0, 0, kFlagsMusic, 44100, 0);
  // The stream starts silent, and the next fade tick raises it to full volume in a single jump.
  SetChannelVolume64(kMusicChannel, 0);
  MusicState.fadeStep = step;
  MusicState.currentVolume = int16_t(FullMusicVolume());
  // Set last because the tick may run at the same time: raised earlier, it could be consumed
  // before the muting above, leaving the music at 0.
  MusicState.fadeIn = 1;
}

void StopMusic(int32_t) {
  StopChannel(kMusicChannel);
  SetChannelVolume64(kMusicChannel, 0);
  // At 0 the ducking branches of StepMusicFade, which need more than 5, leave the stopped channel
  // alone.
  MusicState.currentVolume = 0;
}

void DuckMusicForSpeech(int16_t step) {
  if (!Options.MusDownOnOff) return;
  MusicState.duckDown = 1;
  // Ducking and restoring are exclusive, so each request cancels the other, even halfway through.
  MusicState.duckUp = 0;
  MusicState.fadeStep = step;
  const float full = float(Options.MusicVol) * MusicState.volumeScale.load();
  // Halved while someone speaks, unless already quieter than half the speech volume.
  const float target = full < float(Options.TalkVol / 2) ? full + 0.5f : full / 2 + 0.5f;
  // With a speech volume of 64 the limit is 32: full music at 60 ducks to 30, while music at 20
  // stays at 20.
  MusicState.duckVolume = int16_t(target);
}

void RestoreMusicVolume(int16_t step) {
  if (!Options.MusDownOnOff) return;
  MusicState.duckDown = 0;
  MusicState.duckUp = 1;
  MusicState.fadeStep = step;
  MusicState.duckVolume =
      int16_t(float(Options.MusicVol) * MusicState.volumeScale.load() + 0.5f);
}

// At most one rule acts per call, in the order fade out, fade in, duck down, duck up. A step of 0
// jumps straight to the target.
int32_t StepMusicFade() {
  MusicStateData& m = MusicState;
  const int32_t step = m.fadeStep.load();
  const int32_t current = m.currentVolume.load();
  if (m.fadeOutState.load() == 1) {
    // From 10 with step 4 the volume goes 6, 2, 0; on reaching 0 the state becomes 2, and this
    // branch no longer runs.
    if (step != 0 && current - step > 0) {
      m.currentVolume = int16_t(current - step);
      return current - step;
    }
    m.currentVolume = 0;
    m.fadeOutState = 2;
    return 0;
  }
  if (m.fadeIn.load()) {
    m.fadeIn = 0;
    return FullMusicVolume();
  }
  // The current volume follows the channel, so that a later restore or fade starts from
  // what is heard.
  if (m.duckDown.load() && current > 5) {
    const int32_t target = m.duckVolume.load();
    // From 60 to a target of 30 with step 8: 52, 44, 36, then exactly 30, never past it.
    if (step != 0 && current - step > target) {
      m.currentVolume = int16_t(current - step);
      return current - step;
    }
    m.currentVolume = int16_t(target);
    m.duckDown = 0;
    return target;
  }
  if (m.duckUp.load() && current > 5) {
    const int32_t target = m.duckVolume.load();
    if (step != 0 && current + step < target) {
      m.currentVolume = int16_t(current + step);
      return current + step;
    }
    m.currentVolume = int16_t(target);
    m.duckUp = 0;
    return target;
  }
  return -1;
}

void MusicFadeTick() {
  if (!SoundAvailable() || !MusicEnabled) return;
  const int32_t v = StepMusicFade();
  // 0 is a real volume and must be sent; only -1 means there is no change.
  if (v >= 0) SetChannelVolume64(kMusicChannel, v);
}

void StartSceneMusic(const char* sceneFileName, bool saveJustLoaded) {
  if (MusicCategory(sceneFileName) != MusicState.sceneCategory) SetMusicCategory(sceneFileName);
  // Restarts music only after a loaded save whose track differs from the current one, so a track
  // already playing continues without a break.
  if (std::strncmp(MusicState.savedMusic, MusicState.currentMusic, kMusicNameSize) != 0 &&
      SoundAvailable() && MusicEnabled && saveJustLoaded) {
    MakeMusicPath(MusicState.path, sizeof MusicState.path, MusicState.savedMusic);
    char name[kMusicNameSize];
    CopyName(name, MusicState.savedMusic);
    PlayMusic(MusicState.path, name, 0, 1);
  }
  SceneNumber = int16_t(NumberFromFileName(sceneFileName));
}

int32_t NumberFromFileName(const char* name) {
  if (!name) return 0;
  char digits[32] = {};
  size_t n = 0;
  // Reading starts at the third character and stops at the dot: "AB12C.X" yields "12C", loses the
  // letter and gives 12. Names too short or without digits there give 0.
  const size_t length = ::strnlen(name, 260);
  for (size_t i = 2; i < length && name[i] != '.' && n + 1 < sizeof digits; ++i)
    digits[n++] = name[i];
  if (n > 0 && static_cast<unsigned char>(digits[n - 1]) > '9') digits[--n] = '\0';
  const long value = std::strtol(digits, nullptr, 10);
  // The clamp lets StartSceneMusic narrow the result to int16_t without changing it.
  return int32_t(std::clamp<long>(value, INT16_MIN, INT16_MAX));
}

int16_t MusicCategory(const char* name) {
  const int32_t n = NumberFromFileName(name);
  // Each bound is exclusive: 30 gives 1, 31 gives 2, 75 gives 3, 100 gives 4, and 200 returns to
  // 2. A name without a number counts as 0 and gets category 1.
  if (n < 31) return 1;
  if (n < 75) return 2;
  if (n < 100) return 3;
  if (n < 200) return 4;
  return 2;
}

void SetMusicCategory(const char* name) { MusicState.sceneCategory = MusicCategory(name); }
