// vqtool-film: plays a film with the game's own player on the test backend and writes what
// it showed and played. `vqtool avx decode` runs it; its arguments are
//   vqtool-film FILM OUTDIR --mode 0|2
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

#include "audio/sound.h"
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

  fake::Reset();
  SetDefaultOptions(Options);
  Options.DialogOnOff = 1;
  // The mixer's side swap and surround are the listener's settings: off, the sound is the
  // film's own.
  Options.RevStereoOnOff = 0;
  Options.SurroundOnOff = 0;
  AppState.AppWin = platform::CreateMainWindow("vqtool-film", 640, 480, WindowProc);
  InitTimers(NoYield);
  AppState.soundStartResult = InitSound(AppState.AppWin, NoYield, 44100);
  Options.SoundOn = AppState.soundStartResult == 0 ? 1 : 0;
  AppState.soundAvailable = Options.SoundOn;
  if (!Options.SoundOn) return Fail("the test backend's sound device did not start");
  EnumDirectDrawDevices(AppState.AppWin, nullptr);
  if (SetupDisplay(1, 640, 480, 16, 1024, 480, 0) != 0 || !DisplayState.ScreenPixels)
    return Fail("the test backend's display did not start");
  platform::StartPeriodic(1, PlayAudio, 0);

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

}  // namespace

int main(int argc, char** argv) {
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
