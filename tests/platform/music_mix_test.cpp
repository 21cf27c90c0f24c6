// The music as the player hears it: the game's options at their defaults, the menu music
// started as the front end starts it, and the real mixer's output written by SDL's disk
// driver. The file's two sides are the same codes, so whatever the mixer plays of it, its
// left and right must come out equal.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "audio/effects.h"
#include "audio/sound.h"
#include "codecs/codecs.h"
#include "common/scratch_folder.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "shell/app.h"
#include "shell/settings.h"
#include "shell/timers.h"

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Codec 51 written out by hand: coded length, decoded length (4 x), loop start 0, both
// predictors 0 and step index 0, then word pairs whose right word repeats the left one.
std::vector<uint8_t> SameOnBothSides(uint32_t wordPairs) {
  std::vector<uint8_t> out;
  Put32(out, kCodecImaStereo);
  Put32(out, 8 * wordPairs);
  Put32(out, 32 * wordPairs);
  Put32(out, 0);
  out.resize(kSoundCodecHeaderSize, 0);
  std::mt19937 rng(5);
  for (uint32_t i = 0; i < wordPairs; ++i) {
    // Codes of size 0..3 either way, so the sound stays clear of the clamps.
    uint32_t word = 0;
    for (int n = 0; n < 8; ++n) word |= (rng() & 0xBu) << (4 * n);
    Put32(out, word);
    Put32(out, word);
  }
  return out;
}

struct Output {
  std::vector<int16_t> left, right;
};

Output Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Output o;
  const size_t frames = raw.size() / 4;
  o.left.resize(frames);
  o.right.resize(frames);
  for (size_t i = 0; i < frames; ++i) {
    std::memcpy(&o.left[i], raw.data() + 4 * i, 2);
    std::memcpy(&o.right[i], raw.data() + 4 * i + 2, 2);
  }
  return o;
}

size_t FirstSound(const Output& o) {
  for (size_t i = 0; i < o.left.size(); ++i)
    if (o.left[i] != 0 || o.right[i] != 0) return i;
  return o.left.size();
}

}  // namespace

TEST(MusicMix, TheDefaultOptionsPlayTheMusicWithLeftAndRightInPhase) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_music_mix"));
  ASSERT_EQ(mkdir("MUSIC", 0755), 0);
  {
    const std::vector<uint8_t> file = SameOnBothSides(2 * kStreamDecodedPerChannel / 32 + 4000);
    std::ofstream("MUSIC/TR02-22.PMS", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  }
  const std::string capture = (std::filesystem::current_path() / "out.raw").string();
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "2", 1);  // faster than real time; the content is the same

  // A first start: no stored record, so the defaults, as the game's settings give them.
  Options = OptionsRecord{};
  SetDefaultOptions(Options);
  Options.SoundOn = 1;
  ASSERT_EQ(Options.SurroundOnOff, 1) << "the stored surround option defaults to on";
  AppState.soundAvailable = 1;
  ResetEffectsAndMusic();
  ASSERT_EQ(InitTimers(nullptr), 0);
  ASSERT_EQ(InitSound(1, nullptr, 44100), 0);
  MakeMusicPath(MusicState.path, sizeof MusicState.path, "TR02-22.PMS");
  PlayMusic(MusicState.path, "TR02-22.PMS", 0, 1);
  ASSERT_EQ(IsChannelPlaying(kMusicChannel), 1);
  MusicFadeTick();  // the 14 ms tick gives the music its volume

  // Half a second of music after the silence before it.
  constexpr size_t kFrames = 22050;
  const uint64_t end = platform::NowNs() + 60'000'000'000ull;
  Output out;
  size_t start = 0;
  for (;;) {
    out = Read(capture);
    start = FirstSound(out);
    if (out.left.size() >= start + kFrames) break;
    ASSERT_LT(platform::NowNs(), end) << "the disk driver wrote too little";
    platform::SleepMs(5);
  }
  ShutdownSound();
  CloseTimers();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  AppState.soundAvailable = 0;
  ResetEffectsAndMusic();
  Options = OptionsRecord{};

  size_t sounding = 0, apart = 0;
  double sum = 0, difference = 0;
  for (size_t i = start; i < start + kFrames; ++i) {
    const double l = out.left[i], r = out.right[i];
    sounding += l != 0 ? 1 : 0;
    apart += l != r ? 1 : 0;
    sum += (l + r) * (l + r);
    difference += (l - r) * (l - r);
  }
  EXPECT_GT(sounding, kFrames / 2) << "the music is heard";
  EXPECT_EQ(apart, 0u) << "left and right alike (sum energy " << sum << ", difference energy "
                       << difference << ")";
}
