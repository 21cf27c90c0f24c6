// The tail of a scene: the tear-down when the frame loop ends, the film between scenes a
// script asked for, and the change to the next scene with its archives.
//
// Main thread. While a scene is left the screen stays frozen: the composition picture is a
// copy of the back buffer, the pointer composes over it as the busy pointer, and the hook
// leaves the pointer alone (pointer hold).
#include "script/scenechange.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "audio/effects.h"
#include "audio/sound.h"
#include "files/pak.h"
#include "graphics/display.h"
#include "graphics/primitives.h"
#include "graphics/sprites.h"
#include "movie/movie.h"
#include "movie/movie_internal.h"
#include "scene/costume.h"
#include "scene/hero.h"
#include "scene/inventory.h"
#include "scene/people.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "scene/talk.h"
#include "scene/verbs.h"
#include "script/gameloop.h"
#include "script/gamerun.h"
#include "shell/app.h"
#include "shell/bytes.h"
#include "shell/input.h"
#include "shell/names.h"
#include "shell/settings.h"
#include "shell/timers.h"

void* (*FilmBufferAllocate)(size_t bytes) = nullptr;
SceneChangeStateData SceneChangeState;

namespace {

constexpr uint8_t kKeyEsc = 0x01;
constexpr int16_t kParkY = 500;  // below the screen
constexpr const char* kEndFilm = "OUTRO.AVX";
constexpr const char* kSceneAfterFilm = "SC001.CCG";
constexpr const char* kMusicAfterFilm = "TR02-22.PMS";
constexpr int32_t kFilmModeEnd = 2;
constexpr int32_t kFilmModeScene = 0;
constexpr uint32_t kSecondPictureBytes = kArenaHeroWorkOffset - kArenaSecondPictureOffset;
constexpr int16_t kViewWidth = 640;

// A name field of a fixed size, terminated inside it whatever was written there.
template <size_t N>
void CopyField(char (&out)[N], const char* field, size_t fieldSize) {
  const size_t n = std::min(::strnlen(field, fieldSize), N - 1);
  std::memcpy(out, field, n);
  out[n] = 0;
}

// The folder the scene archives and the films are read from.
void ArchiveRoot(char (&root)[kSharedNameSize]) {
  if (AppState.filmsOnDisk)
    CopyText(root, AppPaths.InstallDir);
  else
    CopyField(root, Options.MovieRoot, sizeof Options.MovieRoot);
}

// The pointer out of sight; the after-present hook leaves it alone meanwhile.
void ParkPointer() {
  PlayState.pointerParked = 1;
  MoveSpriteAlt(PointerSprite.objectId, 0, kParkY, PointerSprite.picture, kKeepScale);
  PlayState.pointerParked = 0;
}

void SetPointerOverCapture(uint8_t value) {
  std::lock_guard<std::recursive_mutex> lock(DisplayMutex());
  ScreenObjectList.PointerOverCapture = value;
}

// The composition picture back at the arena's first region, where the films in scenes
// draw; the loaded scene's background is the renderer's again.
void ThawScreen() {
  std::lock_guard<std::recursive_mutex> lock(DisplayMutex());
  if (GameArena.block) GameArena.compositionPicture = GameArena.block + kArenaCompositionOffset;
  ScreenObjectList.CapturePicture = GameArena.compositionPicture;
}

void DeleteObject(uint16_t& id) {
  DeleteSprite(id);
  id = 0;
}

void HideHead(TalkingHeadSide& side, uint16_t object) {
  if (side.face >= 0) HideSprite(object);
  side.face = -1;
  side.blinking = 0;
  side.speaking = 0;
}

// ---------------------------------------------------------------- the film

static_assert(kFilmDataBytes == kGameArenaBytes - kArenaCompositionOffset);
// Each buffer as large as the player asks of it.
static_assert(kFilmBufferBytes[0] == kMovieOverlayBytes && kFilmBufferBytes[1] == kMovieFramePictureBytes &&
              kFilmBufferBytes[2] == kMovieRingBytes && kFilmBufferBytes[3] == kMovieDecodeBytes &&
              kFilmBufferBytes[4] == kMovieFrameCopyBytes);

struct FilmBuffers {
  uint8_t* block[kFilmBufferBytes.size()] = {};

  // All five or none.
  bool Take() {
    for (size_t i = 0; i < kFilmBufferBytes.size(); ++i) {
      const size_t bytes = kFilmBufferBytes[i];
      void* b = FilmBufferAllocate ? FilmBufferAllocate(bytes) : std::malloc(bytes);
      block[i] = static_cast<uint8_t*>(b);
      if (!b) {
        std::fprintf(stderr, "No memory for the film buffers (%zu bytes)\n", bytes);
        Free();
        return false;
      }
    }
    // The film may use the whole arena: the next scene loads the scene regions afresh, and
    // the regions after them are cleared after the film.
    MovieBuffers.data = GameArena.block + kArenaCompositionOffset;
    MovieBuffers.dataBytes = kFilmDataBytes;
    MovieBuffers.overlay = block[0];
    MovieBuffers.overlayBytes = kFilmBufferBytes[0];
    MovieBuffers.framePicture = block[1];
    MovieBuffers.framePictureBytes = kFilmBufferBytes[1];
    MovieBuffers.soundRing = block[2];
    MovieBuffers.soundRingBytes = kFilmBufferBytes[2];
    MovieBuffers.soundDecode = block[3];
    MovieBuffers.soundDecodeBytes = kFilmBufferBytes[3];
    MovieBuffers.frameCopy = block[4];
    MovieBuffers.frameCopyBytes = kFilmBufferBytes[4];
    return true;
  }
  void Free() {
    for (uint8_t*& b : block) {
      std::free(b);
      b = nullptr;
    }
    MovieBuffers = MovieBuffersData{};
  }
};

// (InstallDir or MovieRoot) + "MOVIES\" + the film's name cut at its first "." after its
// first character + "16.AVX": "OUTRO.AVX" is read from MOVIES\OUTRO16.AVX. False when the
// path does not fit: a cut path would name another file.
bool MakeFilmPath(char (&path)[kSharedNameSize]) {
  char stem[kSceneNameSize];
  CopyField(stem, SceneChangeRequest.filmName, sizeof SceneChangeRequest.filmName);
  if (stem[0])
    if (char* dot = std::strchr(stem + 1, '.')) *dot = 0;
  ArchiveRoot(path);
  return AppendText(path, "MOVIES\\") && AppendText(path, stem) && AppendText(path, "16.AVX");
}

// Lowered one step per 10 ms. The fade tick's own ramps are called off first, and the loop
// is bounded all the same: the volume may be raised from outside while it runs.
void FadeOutMusic() {
  MusicState.fadeIn = 0;
  MusicState.duckDown = 0;
  MusicState.duckUp = 0;
  uint32_t passes = 0;
  for (int16_t v = MusicState.currentVolume; v > 0 && passes < kFilmMusicFadeLimit;
       v = MusicState.currentVolume) {
    --v;
    MusicState.currentVolume = v;
    SetChannelVolume64(kMusicChannel, v);
    Delay(10);
    ++passes;
  }
  SceneChangeState.fadePasses = passes;
  StopMusic(1);
}

void PlayFilm(const char* path, int32_t mode) {
  if (OpenMovie(path, mode) != 1) {
    CloseMovie();  // it cannot play: nothing more
    return;
  }
  bool stopped = false;
  while (MovieStep() > 0) {
    if (ProcessMessages() != 0) break;
    stopped = IsKeyDown(kKeyEsc) != 0;
    if (stopped) break;
  }
  CloseMovie();
  // The press that stopped the film is spent: the pause menu after it, or the front end
  // after the end film, would take the key still held as its own Esc and close at once.
  if (stopped)
    while (IsKeyDown(kKeyEsc))
      if (WaitMessages() != 0) break;
}

// The visible screen into the scene background at the same place, cut to the background
// picture (as wide as it was before the film) and to its region.
void CopyScreenIntoBackground(uint16_t width, uint16_t height) {
  uint8_t* background = SceneRegions.background;
  if (!background || SceneRegions.backgroundCapacity < 4) return;
  StoreLe16(background, width);
  StoreLe16(background + 2, height);
  const uint32_t pixels = (SceneRegions.backgroundCapacity - 4) / 2;
  const int32_t w = std::min<int32_t>(width, kBackBufferWidth);
  if (w <= 0) return;
  const int32_t h = std::min<int32_t>({height, kBackBufferHeight, int32_t(pixels / uint32_t(w))});
  const int32_t view = std::clamp<int32_t>(DisplayState.ViewX.load(), 0, kBackBufferWidth);
  const int32_t x0 = view, x1 = std::min<int32_t>(view + kViewWidth, w);
  if (x1 <= x0 || h <= 0) return;
  SaveRect(int16_t(x0), 0, int16_t(x1 - x0), int16_t(h), uint16_t(w), int16_t(x0), 0,
           reinterpret_cast<uint16_t*>(background + 4));
}

// ---------------------------------------------------------------- the scene change

void CloseSceneArchives() {
  if (GameArchives.scene >= 0) ClosePak(GameArchives.scene);
  GameArchives.scene = -1;
  if (GameRun.secondArchivePresent && GameArchives.second >= 0) ClosePak(GameArchives.second);
  GameArchives.second = -1;
  GameRun.secondArchivePresent = 0;
}

// The names of the scene's two archives into the run's record; a name too short to have
// an extension is a data error, as the loader would find.
void MakeArchiveNames(const char* scene) {
  CopyText(GameRun.sceneName, scene);
  if (!MakeSceneArchiveName(GameRun.sceneArchiveName, scene, "PHK") ||
      !MakeSceneArchiveName(GameRun.secondArchiveName, scene, "PH2"))
    SceneDataError("Bad scene name %s\n", scene);
  CopyText(GameRun.secondArchivePath, AppPaths.InstallDir);
  AppendText(GameRun.secondArchivePath, "DATA\\");
  AppendText(GameRun.secondArchivePath, GameRun.secondArchiveName);
}

void OpenSceneArchive() {
  char path[kSharedNameSize];
  ArchiveRoot(path);
  AppendText(path, "ACTION\\");
  AppendText(path, GameRun.sceneArchiveName);
  const int32_t archive = OpenPak(path, nullptr);
  GameArchives.scene = archive < 0 ? -1 : archive;
}

// The second archive is optional: its absence is no error and asks no hook.
void OpenSecondArchive() {
  GameArchives.second = -1;
  GameRun.secondArchivePresent = 0;
  if (!FileExists(GameRun.secondArchivePath)) return;
  const int32_t archive = OpenPak(GameRun.secondArchivePath, nullptr);
  if (archive < 0) return;
  GameArchives.second = archive;
  GameRun.secondArchivePresent = 1;
}

}  // namespace

bool SceneArchiveExists(const char* scene) {
  char name[kRunNameSize];
  if (!MakeSceneArchiveName(name, scene, "PHK")) return false;
  char path[kSharedNameSize];
  ArchiveRoot(path);
  return AppendText(path, "ACTION\\") && AppendText(path, name) && FileExists(path);
}

// ---------------------------------------------------------------- entry points

void FreezeSceneScreen() {
  std::lock_guard<std::recursive_mutex> lock(DisplayMutex());
  uint8_t* copy = GameArena.secondPicture;
  if (!copy) return;
  GameArena.compositionPicture = copy;
  ScreenObjectList.CapturePicture = copy;
  ScreenObjectList.ScreenBackground = copy;
  ScreenObjectList.CompositionBackground = copy;
  const uint8_t* background = SceneRegions.background;
  uint16_t w = background ? Le16(background) : 0;
  uint16_t h = background ? Le16(background + 2) : 0;
  // The background's words are outside data; the copy never leaves the back buffer or
  // the region.
  w = std::min<uint16_t>(w, uint16_t(kBackBufferWidth));
  h = std::min<uint16_t>(h, uint16_t(kBackBufferHeight));
  if (w > 0) h = uint16_t(std::min<uint32_t>(h, (kSecondPictureBytes - 4) / 2 / w));
  StoreLe16(copy, w);
  StoreLe16(copy + 2, h);
  if (w == 0 || h == 0) return;
  SaveRect(0, 0, int16_t(w), int16_t(h), w, 0, 0, reinterpret_cast<uint16_t*>(copy + 4));
}

void TearDownScene() {
  VerbState.pointerEnabled = 0;
  ParkPointer();
  FreezeSceneScreen();

  if (VerbState.held) ReturnHeldToolToInventory();
  DeleteObject(HeroMotion.heroObject);
  const int16_t persons = std::clamp<int16_t>(Persons.count, 0, kMaxPersons);
  for (int16_t i = 0; i < persons; ++i) DeleteObject(Persons.p[size_t(i)].objectId);
  if (ShadowSettings.on) {
    // The second shadow of insertions is a play-screen object: it lives with the game.
    DeleteObject(HeroMotion.shadowObject);
    for (int16_t i = 0; i < persons; ++i) DeleteObject(PersonShadows.p[size_t(i)].objectId);
  }
  if (SubtitleState.textShown) ClearTextSprites();
  HideHead(TalkingHeadState.right, PlayScreen.rightHead);
  HideHead(TalkingHeadState.left, PlayScreen.leftHead);
  RemoveDialogChoices();
}

void PlayFilmBetweenScenes() {
  for (int16_t channel = 1; channel <= 4; ++channel) StopChannel(channel);
  ScreenObjectList.ScreenReady = 0;
  PlayState.pointerHold = 1;

  const uint8_t* background = SceneRegions.background;
  const uint16_t width = background ? Le16(background) : 0;
  const uint16_t height = background ? Le16(background + 2) : 0;

  char film[kSceneNameSize];
  CopyField(film, SceneChangeRequest.filmName, sizeof SceneChangeRequest.filmName);
  const bool endFilm = std::strcmp(film, kEndFilm) == 0;
  if (endFilm) SceneChangeRequest.endOfGame = 1;

  FadeOutMusic();

  ScreenObjectList.ScreenReady = 0;
  VerbState.pointerEnabled = 0;
  PlayState.pointerHold = 1;
  // A scroll still asked for (the hero's walk to a wide scene's end) would slide the film
  // out of its view between frames.
  PlayState.scrollRequest = 0;
  HideSprite(PointerSprite.objectId);
  FreeSceneSounds();
  FreeAnimas();
  FreePersons();

  FilmBuffers buffers;
  char path[kSharedNameSize];
  if (!MakeFilmPath(path)) {
    std::fprintf(stderr, "Film path too long: %s\n", film);
  } else if (GameArena.block && buffers.Take()) {
    PlayFilm(path, endFilm ? kFilmModeEnd : kFilmModeScene);
  }
  Delay(50);
  buffers.Free();
  // The talking heads are drawn over what their pictures hold: not over the film's data.
  if (GameArena.block)
    std::memset(GameArena.block + kArenaStripOffset, 0, kGameArenaBytes - kArenaStripOffset);

  CopyScreenIntoBackground(width, height);

  LoadVerbIconsNormal();
  ClearInventory();
  ResetVerb();
  DestroySceneObjects();
  CopyText(SceneChangeRequest.sceneName, kSceneAfterFilm);

  FreezeSceneScreen();
  PlayState.positionRestored = 0;
  PlayState.pauseMenuRequest = 1;
}

void ChangeScene() {
  char scene[kSceneNameSize];
  CopyField(scene, SceneChangeRequest.sceneName, sizeof SceneChangeRequest.sceneName);

  CloseSceneArchives();
  MakeArchiveNames(scene);
  OpenSceneArchive();

  SetPointerOverCapture(1);
  BusyPointerVisible = 1;
  MoveMousePointer(320, 240);

  OpenSecondArchive();
  LoadScene(scene);  // changes its argument in place

  VerbState.pointerEnabled = 0;
  ScreenObjectList.ScreenReady = 0;
  PlayState.pointerHold = 1;
  PlayState.macrosPaused = 1;  // the next scene pass lets them run after "PRE"

  if (PlayState.pauseMenuRequest) {
    MakeMusicPath(MusicState.path, sizeof MusicState.path, kMusicAfterFilm);
    PlayMusic(MusicState.path, kMusicAfterFilm, 0, 1);
  }

  ParkPointer();
  ThawScreen();
  SetPointerOverCapture(0);
}
