// vqtool-film: plays a film with the game's own player on the test backend and writes what
// it showed and played. `vqtool avx decode` runs it; its arguments are
//   vqtool-film FILM OUTDIR --mode 0|2
// `vqtool scene film` runs it to play a film inside a loaded scene:
//   vqtool-film --scene ARCHIVE NAME.CCG FILM X Y MODE [--window] [--global-film]
//               [--global PAK] [--resource PAK] [--png OUTDIR]
// The test backend's time line moves only as the player waits (its waits sleep on the
// clock) and by one millisecond between steps, as a pump would take; the sound device plays
// as much as that time lasts. So a film gives the same frames and sound on every run.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/effects.h"
#include "audio/sound.h"
#include "files/pak.h"
#include "graphics/pictures.h"
#include "avx_shared.h"
#include "graphics/display.h"
#include "movie/movie.h"
#include "movie/movie_internal.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/fake/fake.h"
#include "platform/process.h"
#include "platform/window.h"
#include "png_io.h"
#include "scene/people.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "scene/scenefilms.h"
#include "script/gamerun.h"
#include "script/scenechange.h"
#include "shell/app.h"
#include "shell/settings.h"
#include "shell/timers.h"

namespace {

constexpr int kExitOk = 0, kExitFailed = 1, kExitUsage = 2;
// A player that neither ends nor fails within this much film time is stuck.
constexpr uint64_t kGiveUpMs = 30ull * 60 * 1000;

int Fail(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "vqtool: %s\n", message.c_str());
  return kExitFailed;
}

intptr_t WindowProc(const platform::Message&) { return 0; }
int32_t NoYield() { return 0; }

// The device plays in step with the time line: 44,100 frames a second, the remainder
// carried, so however the callbacks fall the device has played exactly the time passed.
uint64_t audioPlayedMs = 0;
void PlayAudio(uintptr_t) {
  const uint64_t now = fake::NowMs();
  const uint64_t from = audioPlayedMs * platform::kAudioDeviceRate / 1000;
  const uint64_t to = now * platform::kAudioDeviceRate / 1000;
  audioPlayedMs = now;
  if (to > from) fake::AdvanceAudio(uint32_t(to - from));
}

struct Buffers {
  std::vector<std::unique_ptr<uint8_t[]>> blocks;
  uint8_t* Take(uint32_t bytes) {
    blocks.emplace_back(new uint8_t[bytes]());
    return blocks.back().get();
  }
  // The sizes the game's scene change gives the player.
  void Fill() {
    MovieBuffers.data = Take(kFilmDataBytes);
    MovieBuffers.dataBytes = kFilmDataBytes;
    MovieBuffers.overlay = Take(kFilmBufferBytes[0]);
    MovieBuffers.overlayBytes = kFilmBufferBytes[0];
    MovieBuffers.framePicture = Take(kFilmBufferBytes[1]);
    MovieBuffers.framePictureBytes = kFilmBufferBytes[1];
    MovieBuffers.soundRing = Take(kFilmBufferBytes[2]);
    MovieBuffers.soundRingBytes = kFilmBufferBytes[2];
    MovieBuffers.soundDecode = Take(kFilmBufferBytes[3]);
    MovieBuffers.soundDecodeBytes = kFilmBufferBytes[3];
    MovieBuffers.frameCopy = Take(kFilmBufferBytes[4]);
    MovieBuffers.frameCopyBytes = kFilmBufferBytes[4];
  }
};

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::vector<char> cwd(PATH_MAX);
  if (!getcwd(cwd.data(), cwd.size())) return path;
  return std::string(cwd.data()) + "/" + path;
}

void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) error = path + ": cannot write (" + std::strerror(errno) + ")";
  return ok;
}

// What the film's channel played: 44,100 Hz 16-bit stereo.
bool WriteWave(const std::string& path, const std::vector<uint8_t>& pcm, std::string& error) {
  std::vector<uint8_t> w = {'R', 'I', 'F', 'F'};
  Put32(w, uint32_t(36 + pcm.size()));
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(w, 16);
  Put16(w, 1);
  Put16(w, 2);
  Put32(w, 44100);
  Put32(w, 44100 * 4);
  Put16(w, 4);
  Put16(w, 16);
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  Put32(w, uint32_t(pcm.size()));
  w.insert(w.end(), pcm.begin(), pcm.end());
  return WriteFile(path, w, error);
}

// The 640 x 480 view of the back buffer, opaque: black is a colour here, not the key.
bool WriteView(const std::string& path, std::string& error) {
  vqtool::RgbaImage image;
  image.width = 640;
  image.height = 480;
  image.rgba.assign(size_t(640) * 480 * 4, 0);
  std::lock_guard<std::recursive_mutex> lock(DisplayMutex());
  const uint16_t* screen = DisplayState.ScreenPixels;
  const int32_t pitch = DisplayState.ScreenPitch;
  const int32_t x0 = DisplayState.ViewX;
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 640; ++x) {
      uint8_t* px = &image.rgba[(size_t(y) * 640 + size_t(x)) * 4];
      const int32_t sx = x0 + x;
      const uint16_t c = screen && sx >= 0 && sx < pitch ? screen[size_t(y) * pitch + sx] : 0;
      vqtool::Rgb565ToRgba(c, px);
      px[3] = 255;
    }
  std::vector<uint8_t> png;
  if (!vqtool::EncodePng(image, png, error)) return false;
  return WriteFile(path, png, error);
}

// The test backend as the game starts it: subtitles on, the mixer's side swap and surround
// (the listener's settings) off so the sound is the film's own, the timers with `yield` for
// the game's waits, the sound device, the display, and `watch` every millisecond. The fault,
// or null.
const char* StartTestBackend(YieldFn yield, void (*watch)(uintptr_t)) {
  fake::Reset();
  SetDefaultOptions(Options);
  Options.DialogOnOff = 1;
  Options.RevStereoOnOff = 0;
  Options.SurroundOnOff = 0;
  AppState.AppWin = platform::CreateMainWindow("vqtool-film", 640, 480, WindowProc);
  InitTimers(yield);
  AppState.soundStartResult = InitSound(AppState.AppWin, NoYield, 44100);
  Options.SoundOn = AppState.soundStartResult == 0 ? 1 : 0;
  AppState.soundAvailable = Options.SoundOn;
  if (!Options.SoundOn) return "the test backend's sound device did not start";
  EnumDirectDrawDevices(AppState.AppWin, nullptr);
  if (SetupDisplay(1, 640, 480, 16, 1024, 480, 0) != 0 || !DisplayState.ScreenPixels)
    return "the test backend's display did not start";
  platform::StartPeriodic(1, watch, 0);
  return nullptr;
}

int Play(const std::string& filmArg, const std::string& outdirArg, int32_t mode) {
  const std::string film = Absolute(filmArg), outdir = Absolute(outdirArg);
  struct stat st;
  if (stat(film.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Fail(filmArg + ": no such film");
  if (mkdir(outdir.c_str(), 0777) != 0 && errno != EEXIST) return Fail(outdirArg + ": cannot make the folder");
  if (stat(outdir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Fail(outdirArg + ": not a folder");

  // The player names its files through the game's file layer, relative to the current
  // folder: play from the film's folder.
  const size_t slash = film.find_last_of('/');
  const std::string folder = film.substr(0, slash == 0 ? 1 : slash), base = film.substr(slash + 1);
  if (chdir(folder.c_str()) != 0) return Fail(folder + ": cannot enter the film's folder");

  if (const char* fault = StartTestBackend(NoYield, PlayAudio)) return Fail(fault);

  Buffers buffers;
  buffers.Fill();
  // The player tells its own faults on standard error, naming the film; only a failure it
  // left untold gets a line here.
  if (OpenMovie(base.c_str(), mode) != 1) {
    const bool told = Movie.error[0] != 0;
    CloseMovie();
    return told ? kExitFailed : Fail(filmArg + ": the film cannot be opened");
  }

  std::vector<platform::AudioBufferId> channel;  // channel 1's device buffers, in order
  uint32_t frames = 0;
  uint16_t parts = Movie.partsFinished, decoded = Movie.framesDecoded;
  int32_t step = 1;
  std::string error;
  while (step > 0) {
    step = MovieStep();
    if (const platform::AudioBufferId id = SoundChannels[kMovieSoundChannel].buffer.load())
      if (channel.empty() || channel.back() != id) channel.push_back(id);
    if (step < 0) break;
    // One step decodes at most one frame, and each decoded frame moves this pair.
    if (Movie.partsFinished != parts || Movie.framesDecoded != decoded) {
      parts = Movie.partsFinished;
      decoded = Movie.framesDecoded;
      char name[16];
      std::snprintf(name, sizeof name, "/%04u.png", unsigned(frames));
      if (!WriteView(outdir + name, error)) {
        CloseMovie();
        return Fail(error);
      }
      ++frames;
    }
    if (step > 0) {
      if (fake::NowMs() > kGiveUpMs) {
        CloseMovie();
        return Fail(filmArg + ": the player neither ended the film nor failed");
      }
      platform::SleepMs(1);
    }
  }
  const bool told = Movie.error[0] != 0;
  CloseMovie();
  if (step < 0) return told ? kExitFailed : Fail(filmArg + ": the player stopped on a damaged film");

  std::vector<uint8_t> pcm;
  for (platform::AudioBufferId id : channel) {
    const std::vector<uint8_t> heard = fake::AudioHeard(id);
    pcm.insert(pcm.end(), heard.begin(), heard.end());
  }
  pcm.resize(pcm.size() / 4 * 4);
  if (!WriteWave(outdir + "/sound.wav", pcm, error)) return Fail(error);
  std::printf("frames %u\nsound %zu\n", unsigned(frames), pcm.size());
  return kExitOk;
}

// ---------------------------------------------------------------- a film in a scene

struct SceneFilmArgs {
  std::string archive, scene, film, global, resource, png;
  int16_t x = 0, y = 0, mode = 0;
  bool window = false, globalFilm = false;
};

bool ParseInt16(const char* s, int16_t& v) {
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(s, &end, 10);
  if (errno != 0 || end == s || *end != 0 || n < INT16_MIN || n > INT16_MAX) return false;
  v = int16_t(n);
  return true;
}

bool ParseSceneFilmArgs(int argc, char** argv, SceneFilmArgs& a) {
  std::vector<std::string> plain;
  for (int i = 2; i < argc; ++i) {
    const std::string w = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (w == "--window") {
      a.window = true;
    } else if (w == "--global-film") {
      a.globalFilm = true;
    } else if (w == "--global") {
      if (!value(a.global)) return false;
    } else if (w == "--resource") {
      if (!value(a.resource)) return false;
    } else if (w == "--png") {
      if (!value(a.png)) return false;
    } else if (w.size() > 2 && w.compare(0, 2, "--") == 0) {
      return false;
    } else {
      plain.push_back(w);
    }
  }
  if (plain.size() != 6) return false;
  a.archive = plain[0];
  a.scene = plain[1];
  a.film = plain[2];
  return ParseInt16(plain[3].c_str(), a.x) && ParseInt16(plain[4].c_str(), a.y) &&
         ParseInt16(plain[5].c_str(), a.mode) && a.scene.size() < kPakNameSize &&
         a.film.size() < kFrameNameSize && (!a.globalFilm || !a.global.empty());
}

uint8_t GiveUp(int8_t, const char*) { return 0; }

// An archive by a host path: the archive layer names files relative to the current folder.
int32_t OpenArchive(const std::string& path) {
  const std::string full = Absolute(path);
  const size_t slash = full.find_last_of('/');
  std::vector<char> cwd(PATH_MAX);
  if (!getcwd(cwd.data(), cwd.size())) return -1;
  if (chdir(full.substr(0, slash == 0 ? 1 : slash).c_str()) != 0) {
    Fail(path + ": cannot open archive (no such folder)");
    return -1;
  }
  const int32_t archive = OpenPak(full.substr(slash + 1).c_str(), GiveUp);
  if (chdir(cwd.data()) != 0) {
    Fail("cannot return to the starting folder");
    return -1;
  }
  if (archive < 0) Fail(path + (archive == kIoOpenPak ? ": cannot open archive" : ": damaged archive (bad header or directory)"));
  return archive;
}

// The window the player will open, as it sizes and places it from the film's frame: the
// first frame for a scene film, the second for a window film. False when the film shows none.
struct FilmWindow {
  int16_t left = 0, top = 0, width = 0, height = 0, style = -1;
};
bool PlannedWindow(const SceneFilmArgs& a, FilmWindow& w) {
  const int16_t first = FilmPlayback.currentFrame, end = FilmPlayback.endFrame;
  const int16_t k = a.window ? int16_t(first + 1) : first;
  if (k < 0 || k >= end || k >= kMaxFilmFrames) return false;
  const int32_t archive = a.globalFilm ? GameArchives.global : GameArchives.scene;
  const char* name = Films.frame[size_t(k)].data();
  const int64_t size = GetPakFileSize(archive, name);
  if (size <= 0 || size > int64_t{kFilmDataBytes}) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (LoadPakFile(archive, name, bytes.data(), uint32_t(bytes.size())) < 0) return false;
  PackedPicture8 header;
  if (!ReadPackedPicture8(bytes.data(), bytes.size(), header)) return false;
  w.width = int16_t(header.Width);
  w.height = int16_t(header.Height);
  const FilmWindowPlace at = PlaceFilmWindow(a.x, a.y, w.width, w.height);
  w.left = at.left;
  w.top = at.top;
  // A framed window's style goes by its width, as the player picks its frame picture.
  if (a.window && (a.mode == 2 || a.mode == 3)) {
    static constexpr int16_t kStyleWidths[7] = {220, 240, 260, 280, 300, 310, 316};
    w.style = 0;
    for (int16_t s = 0; s < 7; ++s)
      if (kStyleWidths[s] == w.width) w.style = s;
  }
  return true;
}

// What the player did, seen at each millisecond of its waits: it plays a tick's effects, draws
// its frame and moves on to the next frame before it waits, so a wait sees them all.
struct Watch {
  bool on = false;
  int16_t start = 0;  // the frame the first tick shows
  int16_t seen = 0;   // the frame index the last look saw
  uint32_t shown = 0;
  std::array<uint32_t, kSoundChannelCount> buffers{};
  std::string png, error;
};
Watch watch;

void SnapshotChannels() {
  for (size_t c = 0; c < kSoundChannelCount; ++c) watch.buffers[c] = SoundChannels[c].buffer.load();
}

// The name of the effect a channel started: a scene sample by its number, a spoken or global
// sound by the film's effect due at this tick for that channel.
std::string EffectName(size_t channel, int32_t tick) {
  const int16_t sample = EffectChannelState[channel].sampleId;
  if (sample >= 0 && sample < SceneSamples.count && sample < kMaxSceneSampleCount)
    return std::string(SceneSamples.name[size_t(sample)].data(),
                       ::strnlen(SceneSamples.name[size_t(sample)].data(), SceneSamples.name[size_t(sample)].size()));
  const int16_t record = FilmPlayback.record;
  if (record < 0 || record > kMaxFilms) return "?";
  std::string fallback = "?";
  for (const FilmEffect& fx : Films.f[size_t(record)].effects) {
    if (fx.frame != tick) continue;
    const std::string name(fx.sample, ::strnlen(fx.sample, sizeof fx.sample));
    if (fx.channel == int16_t(channel)) return name;
    if (fallback == "?") fallback = name;
  }
  return fallback;
}

void Look(uintptr_t) {
  PlayAudio(0);
  if (!watch.on || !watch.error.empty()) return;
  const int16_t now = FilmPlayback.currentFrame;
  if (now == watch.seen) return;
  for (int16_t k = watch.seen; k < now; ++k) {
    const int32_t tick = k - watch.start + 1;
    for (size_t c = 0; c < kSoundChannelCount; ++c) {
      const uint32_t id = SoundChannels[c].buffer.load();
      if (id != 0 && id != watch.buffers[c])
        std::printf("effect %d %s %zu %u\n", tick, EffectName(c, tick).c_str(), c,
                    unsigned(EffectChannelState[c].volume));
    }
    SnapshotChannels();
    const char* name = k >= 0 && k < kMaxFilmFrames ? Films.frame[size_t(k)].data() : "";
    std::printf("frame %d %s\n", tick, name);
    if (!watch.png.empty()) {
      char file[16];
      std::snprintf(file, sizeof file, "/%04u.png", unsigned(watch.shown));
      if (!WriteView(watch.png + file, watch.error)) return;
    }
    ++watch.shown;
  }
  watch.seen = now;
}

// The game's waits yield to its message pump; here a pass of a wait is a millisecond of the
// time line, so the 5 ms tick they count moves on.
int32_t PassOneMs() {
  platform::SleepMs(1);
  return 0;
}

int PlaySceneFilm(const SceneFilmArgs& a) {
  if (const char* fault = StartTestBackend(PassOneMs, Look)) return Fail(fault);

  const std::string png = a.png.empty() ? std::string() : Absolute(a.png);
  if (!png.empty()) {
    struct stat st;
    if (mkdir(png.c_str(), 0777) != 0 && errno != EEXIST) return Fail(a.png + ": cannot make the folder");
    if (stat(png.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Fail(a.png + ": not a folder");
  }

  // The regions the films work in, as a game run has them.
  EnsureSceneRegions();
  static std::vector<uint8_t> arena(kGameArenaBytes, 0);
  GameArena.block = arena.data();
  GameArena.compositionPicture = arena.data() + kArenaCompositionOffset;
  GameArena.secondPicture = arena.data() + kArenaSecondPictureOffset;

  if ((GameArchives.scene = OpenArchive(a.archive)) < 0) return kExitFailed;
  if (!a.global.empty() && (GameArchives.global = OpenArchive(a.global)) < 0) return kExitFailed;
  if (!a.resource.empty()) {
    if ((GameArchives.interface = OpenArchive(a.resource)) < 0) return kExitFailed;
    LoadElementList();
    // The framed windows' corner masks, which a game run reads at its start.
    static constexpr int16_t kCornerWidths[7] = {220, 240, 260, 280, 300, 310, 316};
    for (size_t i = 0; i < 7; ++i) {
      const std::string name = "CM" + std::to_string(kCornerWidths[i]) + ".BIN";
      LoadInterfacePicture(name.c_str(), InterfacePictures.cornerMasks[i],
                           uint32_t(InterfacePictures.cornerMasks.kBytes));
    }
  }
  char scene[kPakNameSize] = {};
  std::memcpy(scene, a.scene.c_str(), a.scene.size());
  LoadScene(scene);
  RefreshScene();

  char film[kFrameNameSize] = {};
  std::memcpy(film, a.film.c_str(), a.film.size());
  // The film as the player will take it: a scene film the scene lacks ends the game here.
  if (a.globalFilm) LoadFilm(film);
  SelectFilm(film, a.globalFilm ? 1 : 0);
  FilmWindow w;
  if (PlannedWindow(a, w)) std::printf("window %d %d %d %d %d\n", w.left, w.top, w.width, w.height, w.style);

  watch = Watch{};
  watch.png = png;
  watch.start = a.window ? int16_t(FilmPlayback.currentFrame + 1) : FilmPlayback.currentFrame;
  watch.seen = watch.start;
  SnapshotChannels();
  watch.on = true;
  if (a.window)
    PlayFilmInWindow(film, a.x, a.y, a.mode, a.globalFilm ? 1 : 0);
  else
    PlayFilmInScene(film, a.x, a.y, a.mode);
  Look(0);
  watch.on = false;
  if (!watch.error.empty()) return Fail(watch.error);
  std::printf("end %u\n", unsigned(watch.shown));
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--scene") == 0) {
    SceneFilmArgs a;
    if (!ParseSceneFilmArgs(argc, argv, a)) {
      std::fprintf(stderr,
                   "usage: %s --scene ARCHIVE NAME.CCG FILM X Y MODE [--window] [--global-film]\n"
                   "       [--global PAK] [--resource PAK] [--png OUTDIR]\n",
                   vqtool::kFilmProgramName);
      return kExitUsage;
    }
    try {
      const int code = PlaySceneFilm(a);
      std::fflush(stdout);
      return code;
    } catch (const platform::ProcessExit& e) {
      // The game refused the scene or the film: its own message and exit code, as it ends.
      std::fputs(fake::Stdout().c_str(), stdout);
      std::fflush(stdout);
      return e.code;
    }
  }
  if (argc != 5 || std::strcmp(argv[3], "--mode") != 0 ||
      (std::strcmp(argv[4], "0") != 0 && std::strcmp(argv[4], "2") != 0)) {
    std::fprintf(stderr, "usage: %s FILM OUTDIR --mode 0|2\n", vqtool::kFilmProgramName);
    return kExitUsage;
  }
  try {
    const int code = Play(argv[1], argv[2], std::atoi(argv[4]));
    std::fflush(stdout);
    return code;
  } catch (const platform::ProcessExit& e) {
    // The game's fatal path on the test backend, which keeps what the game printed.
    std::fprintf(stderr, "vqtool: the player gave up: %s", fake::Stdout().c_str());
    return e.code == 0 ? kExitFailed : e.code;
  }
}
