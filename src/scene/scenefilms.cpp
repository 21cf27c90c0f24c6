// Films inside scenes (a film over the frozen scene, plain or in a window that pans over
// its first frame), the full redraw of a scene with its fade-in after a scene change, and
// element shadows painted into the scene background.
#include "scene/scenefilms.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "audio/effects.h"
#include "files/pak.h"
#include "graphics/display.h"
#include "graphics/fonts.h"
#include "graphics/pictures.h"
#include "graphics/primitives.h"
#include "graphics/sprites.h"
#include "platform/trace.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "script/animasteps.h"
#include "script/gameloop.h"
#include "script/gamerun.h"
#include "shell/app.h"
#include "shell/bytes.h"
#include "shell/names.h"
#include "shell/timers.h"
#include "ui/gui.h"

std::atomic<int32_t> FadeInPending{0};
FilmPlaybackData FilmPlayback;

namespace {

using DisplayLock = std::lock_guard<std::recursive_mutex>;

// The arena regions the films and the fade work in. The frame buffer (the arena's first
// region) takes each frame file and then the window's picture; the scratch region (the
// second) takes a window film's background and every composed rectangle, which for a
// large window would not fit the staging buffer.
constexpr uint32_t kFrameBufferBytes = kArenaSecondPictureOffset - kArenaCompositionOffset;
constexpr uint32_t kScratchBytes = kArenaHeroWorkOffset - kArenaSecondPictureOffset;

constexpr int16_t kWindowEdge = 6;       // left, top
constexpr int16_t kWindowRight = 630;    // of the visible view
constexpr int16_t kWindowBottom = 470;
constexpr int16_t kBorder = 4;           // the bevelled border round a plain window
constexpr uint16_t kBorderRings = 3;     // the painter paints one ring more than it is told
constexpr int16_t kComposeDepth = 2000;  // everything but nothing above the pointer
constexpr int32_t kFadeSteps = 32;
constexpr uint32_t kFadeStepMs = 70;
constexpr int16_t kOverlayX = 304, kOverlayY = 61;
constexpr int32_t kOverlayTrack = 201;
constexpr float kFrameTintWeight = 1.5f;

uint8_t* ArenaRegion(uint32_t offset) {
  return GameArena.block ? GameArena.block + offset : nullptr;
}
uint16_t* Pixels(uint8_t* bytes) { return reinterpret_cast<uint16_t*>(bytes); }
uint32_t Align4(uint64_t bytes) { return uint32_t((bytes + 3) & ~uint64_t{3}); }

struct Rect {
  int32_t x = 0, y = 0, w = 0, h = 0;
};

// ---------------------------------------------------------------- frame files

const char* FrameName(int32_t index) {
  if (index < 0 || index >= kMaxFilmFrames) return "";
  return Films.frame[size_t(index)].data();
}

// The frame file whole into the frame buffer: its size, or 0 when the archive layer gave up
// on it (its hook has been told).
uint32_t ReadFrameFile(int32_t archive, const char* name, uint8_t* frameBuffer) {
  if (!name[0]) return 0;
  const int64_t size = GetPakFileSize(archive, name);
  if (size < 0) return 0;
  if (size > int64_t{kFrameBufferBytes}) SceneDataError("Picture too large: %s\n", name);
  if (LoadPakFile(archive, name, frameBuffer, kFrameBufferBytes) < 0) return 0;
  return uint32_t(size);
}

// The header of a frame file just read; a file too short to hold one is a data error.
PackedPicture8 FrameHeader(const char* name, const uint8_t* frameBuffer, uint32_t bytes) {
  PackedPicture8 packed;
  if (!ReadPackedPicture8(frameBuffer, bytes, packed)) SceneDataError("Bad picture %s\n", name);
  return packed;
}

// Unpacks a packed picture into the staging buffer (or another target of `capacity`).
void UnpackFrame(const char* name, const uint8_t* packed, uint32_t bytes, uint8_t* target,
                 size_t capacity) {
  const PackedPicture8 header = FrameHeader(name, packed, bytes);
  if (Picture8Bytes(header.Width, header.Height) > capacity)
    SceneDataError("Picture too large: %s\n", name);
  if (!UnpackPicture(packed, bytes, target, capacity)) SceneDataError("Bad picture %s\n", name);
}
void UnpackFrame(const char* name, const uint8_t* packed, uint32_t bytes) {
  UnpackFrame(name, packed, bytes, StagingBuffer.data(), kStagingBufferSize);
}

// The window a frame file gives: its picture's size, which must leave room for the border
// on the screen and fit the staging buffer once unpacked.
void WindowSize(const char* name, const uint8_t* frameBuffer, uint32_t bytes, int16_t& w,
                int16_t& h) {
  const PackedPicture8 header = FrameHeader(name, frameBuffer, bytes);
  if (header.Width > kMaxFilmWindowWidth || header.Height > kMaxFilmWindowHeight)
    SceneDataError("Film window too large: %s\n", name);
  if (Picture8Bytes(header.Width, header.Height) > kStagingBufferSize)
    SceneDataError("Picture too large: %s\n", name);
  w = int16_t(header.Width);
  h = int16_t(header.Height);
}

// ---------------------------------------------------------------- screen rectangles

// The scene (every shown object up to the pointer's depth) under the rectangle, into a
// buffer of the rectangle's size; what lies outside the back buffer stays 0.
void ComposeScene(const Rect& r, uint16_t* buf) {
  ClearBytes(buf, uint32_t(r.w) * uint32_t(r.h) * 2u);
  const int32_t x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
  const int32_t x1 = std::min(r.x + r.w, int32_t{kBackBufferWidth});
  const int32_t y1 = std::min(r.y + r.h, int32_t{kBackBufferHeight});
  if (x1 <= x0 || y1 <= y0) return;
  RedrawArea(int16_t(x0), int16_t(y0), int16_t(x1 - x0), int16_t(y1 - y0), kComposeDepth,
             int16_t(x0 - r.x), int16_t(y0 - r.y), uint16_t(r.w), buf, 0);
}

// The buffer of the rectangle's size onto the screen, cut to the back buffer.
void PutOnScreen(const Rect& r, const uint16_t* buf) {
  const int32_t x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
  const int32_t x1 = std::min(r.x + r.w, int32_t{kBackBufferWidth});
  const int32_t y1 = std::min(r.y + r.h, int32_t{kBackBufferHeight});
  if (x1 <= x0 || y1 <= y0) return;
  RestoreRect(int16_t(x0), int16_t(y0), int16_t(x1 - x0), int16_t(y1 - y0), uint16_t(r.w),
              int16_t(x0 - r.x), int16_t(y0 - r.y), buf);
}

// The films read their frames and compose their windows in the composition picture, where
// a film element's film keeps the frame its next delta frame changes: that part is kept
// aside while a film plays and put back after it, so the film element goes on from its own
// last frame.
class FilmElementPictureKept {
 public:
  // The part is taken as it stands before the film: the film overwrites its size words too.
  FilmElementPictureKept() : part_(AnimaFilmPicture()), kept_(part_.begin(), part_.end()) {}
  ~FilmElementPictureKept() { std::copy(kept_.begin(), kept_.end(), part_.begin()); }
  FilmElementPictureKept(const FilmElementPictureKept&) = delete;
  FilmElementPictureKept& operator=(const FilmElementPictureKept&) = delete;

 private:
  std::span<uint8_t> part_;
  std::vector<uint8_t> kept_;
};

void HidePointerObjects() {
  HideSprite(InterfacePictures.frameObject);
  HideSprite(PointerSprite.objectId);
}

// The plain window's surround: the scene with a bevelled border, 4 pixels round the window.
Rect BorderRect(const FilmWindowPlace& at, int16_t w, int16_t h) {
  return {at.left - kBorder, at.top - kBorder, w + 2 * kBorder, h + 2 * kBorder};
}
void DrawBorder(const Rect& r, uint16_t* buf) {
  ComposeScene(r, buf);
  DrawPanelFrame(uint16_t(r.w), uint16_t(r.h), kBorderRings, buf);
  PutOnScreen(r, buf);
}
Rect Union(const Rect& a, const Rect& b) {
  const int32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int32_t x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}
void RestoreScene(const Rect& r, uint16_t* buf) {
  ScreenObjectList.ScreenReady = 0;
  ComposeScene(r, buf);
  PutOnScreen(r, buf);
  ScreenObjectList.ScreenReady = 1;
}

// ---------------------------------------------------------------- effects

// Plays the film's effects due at this tick, strictly in list order from e on.
void PlayDueEffects(int32_t tick, int16_t& e, bool global) {
  const int16_t record = FilmPlayback.record;
  if (record < 0 || record > kMaxFilms) return;
  const FilmRecord& film = Films.f[size_t(record)];
  const std::span<const SoundRecord> samples(
      SceneSamples.record.data(), size_t(std::clamp<int16_t>(SceneSamples.count, 0, kMaxSceneSampleCount)));
  while (e >= 0 && e < kMaxFilmEffects && film.effects[size_t(e)].frame == tick) {
    const FilmEffect& fx = film.effects[size_t(e)];
    const int16_t both[2] = {1, 2};
    const std::span<const int16_t> hints =
        fx.channel == 0 ? std::span<const int16_t>(both) : std::span<const int16_t>(&fx.channel, 1);
    for (int16_t hint : hints) {
      if (global) {
        char name[kFrameNameSize];
        CopyText(name, fx.sample);
        PlaySpeech(hint, name, sizeof name, fx.volume, 1, GameArchives.scene, GameArchives.global);
      } else {
        PlayEffect(hint, fx.sampleIndex, fx.volume, 0, samples);
      }
    }
    ++e;
  }
}

bool Paused() { return PlayState.macrosPaused.load() != 0; }

// ---------------------------------------------------------------- window frames

struct FramePictureSlot {
  alignas(4) std::array<uint8_t, kFilmFramePictureBytes> bytes{};
  uint32_t size = 0;  // 0: not read yet
  int32_t archive = -1;
};
std::array<FramePictureSlot, 5> FramePictures;
constexpr const char* kFramePictureNames[5] = {"IM240.PBM", "IM260.PBM", "IM280.PBM", "IM300.PBM",
                                               "IM312.PBM"};
// Window style 0 .. 6 by width, and the frame picture each style uses (-1: none).
constexpr int16_t kStyleWidths[7] = {220, 240, 260, 280, 300, 310, 316};
constexpr int8_t kStylePicture[7] = {-1, 0, 1, 2, 3, 4, 4};

int16_t WindowStyle(int16_t w) {
  for (int16_t s = 0; s < 7; ++s)
    if (kStyleWidths[s] == w) return s;
  return 0;
}

// The style's frame picture as stored, read on first use; null for style 0 or when the
// archive layer gave up on the file.
const FramePictureSlot* FramePicture(int16_t style, const char** name) {
  const int8_t index = kStylePicture[style];
  if (index < 0) return nullptr;
  FramePictureSlot& slot = FramePictures[size_t(index)];
  *name = kFramePictureNames[index];
  if (slot.size == 0 || slot.archive != GameArchives.interface) {
    slot.size = 0;
    const int32_t size =
        LoadInterfacePicture(*name, slot.bytes.data(), uint32_t(slot.bytes.size()));
    if (size <= 0) return nullptr;
    slot.size = uint32_t(size);
    slot.archive = GameArchives.interface;
  }
  return &slot;
}

// Cuts the window's corners: M pixels at each end of row r and of row h - 1 - r, M the
// style's mask entry r. The mask has 160 entries and no entry may reach past the row.
void CutCorners(uint16_t* buf, int16_t w, int16_t h, int16_t style) {
  const uint8_t* mask = InterfacePictures.cornerMasks[size_t(style)];
  const int32_t rows = std::min<int32_t>(h / 2, int32_t{kCornerMaskEntries});
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t m = std::min<int32_t>(Le16(mask + 2 * r), w);
    for (int32_t row : {r, int32_t(h) - 1 - r}) {
      uint16_t* p = buf + size_t(row) * size_t(w);
      std::fill(p, p + m, uint16_t{0});
      std::fill(p + (w - m), p + w, uint16_t{0});
    }
  }
}

// The w x h part of the background at (ox, oy) into the window picture; what the
// background does not cover stays 0.
void CopyBackgroundPart(const uint16_t* bg, int32_t bw, int32_t bh, int32_t ox, int32_t oy,
                        uint16_t* dst, int16_t w, int16_t h) {
  ClearBytes(dst, uint32_t(w) * uint32_t(h) * 2u);
  for (int32_t j = 0; j < h; ++j) {
    const int32_t sy = oy + j;
    if (sy < 0 || sy >= bh) continue;
    const int32_t x0 = std::max(0, -ox), x1 = std::min<int32_t>(w, bw - ox);
    if (x1 <= x0) continue;
    std::memcpy(dst + size_t(j) * size_t(w) + size_t(x0), bg + size_t(sy) * size_t(bw) + size_t(ox + x0),
                size_t(x1 - x0) * 2);
  }
}

// ---------------------------------------------------------------- the scene redraw

void DrawScenePlain() {
  DrawPicture16(0, 0, SceneRegions.background);
  const int16_t elements = std::clamp<int16_t>(SceneElements.count, 0, kMaxSceneElements);
  for (int16_t i = 0; i < elements; ++i) {
    const SceneElement& e = SceneElements.e[size_t(i)];
    if (!e.hiddenAtStart && !e.animated) MoveSprite(e.objectId, e.x, e.y, e.picture, kKeepScale);
  }
  const int16_t animas = std::clamp<int16_t>(Animas.count.load(), 0, kMaxAnimas);
  for (int16_t i = 0; i < animas; ++i) {
    Anima& a = Animas.a[size_t(i)];
    if (a.element < 0 || a.element >= elements) continue;
    const SceneElement& e = SceneElements.e[size_t(a.element)];
    if (e.hiddenAtStart || a.frameCount <= 0) continue;
    const int16_t f = std::clamp<int16_t>(AnimaCurrentFrame(i), 0, int16_t(a.frameCount - 1));
    const uint8_t* picture = a.frames[size_t(f)];
    if (!picture) continue;
    // Frame 0 is the element's own picture, already unpacked; the others are stored packed.
    if (e.kind == 8 && f > 0) {
      if (!a.workBuffer ||
          !UnpackPicture(picture, a.frameBytes[size_t(f)], a.workBuffer, a.workBufferBytes))
        continue;
      picture = a.workBuffer;
    }
    MoveSprite(a.objectId, int16_t(e.x + a.dx[size_t(f)]), int16_t(e.y + a.dy[size_t(f)]), picture,
               kKeepScale);
  }
}

// The overlay of one fade step, drawn over the fading screen.
void DrawFadeOverlay(int32_t step, uint8_t* overlay, uint32_t capacity) {
  const char* name = FadeFrameNames[size_t(step)].data();
  const int64_t size = GetPakFileSize(GameArchives.global, name);
  if (size < 0) return;
  if (size > int64_t{capacity}) SceneDataError("Picture too large: %s\n", name);
  if (LoadPakFile(GameArchives.global, name, overlay, capacity) < 0) return;
  Picture16 picture;
  if (!ReadPicture16(overlay, size_t(size), picture)) SceneDataError("Bad picture %s\n", name);
  DrawPicture16(kOverlayX, kOverlayY, overlay);
}

// The fade-in after a scene change: the scene is composed off screen into picture A (the
// arena's second region, free once the new scene is loaded); the screen as it stands is
// taken into picture B (the arena's first region, which no film uses before the scene's
// first frame) and moved one step towards A at a time. B is taken at A's size, so that
// every pixel fades towards its own place in the scene, wide scenes included. The step
// overlays go after A in the second region. False when there is nothing to fade.
bool FadeSceneIn() {
  uint8_t* a = ArenaRegion(kArenaSecondPictureOffset);
  uint8_t* b = ArenaRegion(kArenaCompositionOffset);
  const uint8_t* background = SceneRegions.background;
  if (!a || !b || !background) return false;
  const uint16_t w = Le16(background), h = Le16(background + 2);
  const uint64_t bytes = Picture16Bytes(w, h);
  if (w == 0 || h == 0 || bytes > SceneRegions.backgroundCapacity || bytes > kFrameBufferBytes)
    return false;
  std::memcpy(a, background, size_t(bytes));
  {
    DisplayLock lock(DisplayMutex());
    ScreenObjectList.CapturePicture = a;
    ScreenObjectList.CaptureSwitch = 1;
  }
  const int16_t elements = std::clamp<int16_t>(SceneElements.count, 0, kMaxSceneElements);
  for (int16_t i = 0; i < elements; ++i) {
    const SceneElement& e = SceneElements.e[size_t(i)];
    if (!e.hiddenAtStart) MoveSprite(e.objectId, e.x, e.y, e.picture, kKeepScale);
  }
  const uint16_t bw = std::min<uint16_t>(w, kBackBufferWidth);
  const uint16_t bh = std::min<uint16_t>(h, kBackBufferHeight);
  StoreLe16(b, bw);
  StoreLe16(b + 2, bh);
  SaveRect(0, 0, int16_t(bw), int16_t(bh), bw, 0, 0, Pixels(b + kPicture16HeaderBytes));

  uint8_t* overlay = a + Align4(bytes);
  const uint32_t overlayCapacity = kScratchBytes - Align4(bytes);
  const bool overlays = NumberFromFileName(MusicState.currentMusic) == kOverlayTrack;
  for (int32_t step = 0; step < kFadeSteps; ++step) {
    MarkTime();
    FadeStep(a, b);
    DrawPicture16(0, 0, b);
    if (overlays) DrawFadeOverlay(step, overlay, overlayCapacity);
    if (ProcessMessages() != 0) FatalError("Oh!");
    WaitSinceMark(kFadeStepMs);
  }
  DisplayLock lock(DisplayMutex());
  ScreenObjectList.CaptureSwitch = 0;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- entry points

FilmWindowPlace PlaceFilmWindow(int16_t x, int16_t y, int16_t w, int16_t h) {
  const int32_t scroll = SceneView.scrollPosition.load();
  int32_t left = int32_t(x) - w / 2, top = int32_t(y) - h / 2;
  if (left > scroll + kWindowRight - w) left = scroll + kWindowRight - w;
  if (left < kWindowEdge) left = kWindowEdge;
  if (top > kWindowBottom - h) top = kWindowBottom - h;
  if (top < kWindowEdge) top = kWindowEdge;
  return {int16_t(left), int16_t(top)};
}

void ForgetFilmFramePictures() {
  for (FramePictureSlot& slot : FramePictures) {
    slot.size = 0;
    slot.archive = -1;
  }
}

bool SelectFilm(const char* name, int16_t global) {
  const int16_t count = std::clamp<int16_t>(Films.count, 0, kMaxFilms);
  int16_t index = count;
  if (global == 0) {
    index = -1;
    for (int16_t i = 0; i < count && index < 0; ++i)
      if (name && std::strcmp(Films.f[size_t(i)].name, name) == 0) index = i;
    if (index < 0) FatalError("No Film!!\n");
  }
  const FilmRecord& film = Films.f[size_t(index)];
  FilmPlayback.currentFrame = film.firstFrame;
  FilmPlayback.endFrame = int16_t(std::min<int32_t>(film.firstFrame + film.frameCount, kMaxFilmFrames));
  FilmPlayback.delay = film.delay;
  FilmPlayback.offsets = film.offsets;
  FilmPlayback.record = index;
  return true;
}

namespace {
// The film's current frame into the frame buffer, its name into `name`; 0 bytes (the
// screen given back) when there is none.
uint32_t ReadFirstFrame(int32_t archive, char (&name)[kFrameNameSize], uint8_t* frameBuffer) {
  CopyText(name, FrameName(FilmPlayback.currentFrame));
  const uint32_t bytes = ReadFrameFile(archive, name, frameBuffer);
  if (bytes == 0) ScreenObjectList.ScreenReady = 1;
  return bytes;
}
}  // namespace

void PlayFilmInScene(const char* name, int16_t x, int16_t y, int16_t mode) {
  if (platform::TracingOn()) platform::Trace(std::string("PlayFilmInScene ") + (name ? name : ""));
  SelectFilm(name, 0);
  const FilmElementPictureKept kept;
  uint8_t* frameBuffer = ArenaRegion(kArenaCompositionOffset);
  uint16_t* scratch = Pixels(ArenaRegion(kArenaSecondPictureOffset));
  if (!frameBuffer || FilmPlayback.currentFrame >= FilmPlayback.endFrame) return;
  ScreenObjectList.ScreenReady = 0;
  HidePointerObjects();

  const int32_t archive = GameArchives.scene;
  char shown[kFrameNameSize];
  uint32_t bytes = ReadFirstFrame(archive, shown, frameBuffer);
  if (bytes == 0) return;
  int16_t w = 0, h = 0;
  WindowSize(shown, frameBuffer, bytes, w, h);
  const FilmWindowPlace at = PlaceFilmWindow(x, y, w, h);
  const Rect border = BorderRect(at, w, h);
  DrawBorder(border, scratch);

  int32_t tick = 0;
  int16_t e = 0;
  do {
    MarkTime();
    const bool paused = Paused();
    if (!paused) ++tick;
    PlayDueEffects(tick, e, false);
    const char* frame = FrameName(FilmPlayback.currentFrame);
    if (std::strcmp(frame, shown) != 0) {
      bytes = ReadFrameFile(archive, frame, frameBuffer);
      CopyText(shown, bytes ? frame : "");
    }
    if (bytes != 0 && shown[0]) {
      UnpackFrame(shown, frameBuffer, bytes);
      if (mode == 1) {
        // Mirrored, and palette colour 0 shows black rather than the scene.
        ClearBytes(scratch, uint32_t(w) * uint32_t(h) * 2u);
        ScaleSprite8Key(w, h, 0, -1, 0, 0, StagingBuffer.data(), uint16_t(w), 0, 0, scratch);
        RestoreRect(at.left, at.top, w, h, uint16_t(w), 0, 0, scratch);
      } else {
        DrawPicture8(at.left, at.top, StagingBuffer.data());
      }
    }
    if (!paused) ++FilmPlayback.currentFrame;
    WaitSinceMark(uint32_t(std::max<int16_t>(FilmPlayback.delay, 0)));
  } while (FilmPlayback.currentFrame < FilmPlayback.endFrame);

  Delay(3u * uint32_t(std::max<int16_t>(FilmPlayback.delay, 0)));
  RestoreScene(border, scratch);
}

void PlayFilmInWindow(const char* name, int16_t x, int16_t y, int16_t mode, int16_t global) {
  if (platform::TracingOn()) platform::Trace(std::string("PlayFilmInWindow ") + (name ? name : ""));
  const bool framed = mode == 2 || mode == 3;
  if (framed) mode = int16_t(mode - 2);
  const int16_t step = mode == 1 ? -1 : 1;
  const FilmElementPictureKept kept;
  if (global) LoadFilm(name);
  SelectFilm(name, global);
  uint8_t* frameBuffer = ArenaRegion(kArenaCompositionOffset);
  uint8_t* scratch = ArenaRegion(kArenaSecondPictureOffset);
  // The second frame gives the window its size: a film without one cannot be shown.
  if (!frameBuffer || FilmPlayback.endFrame - FilmPlayback.currentFrame < 2) return;
  ScreenObjectList.ScreenReady = 0;
  HidePointerObjects();
  const int32_t archive = global ? GameArchives.global : GameArchives.scene;

  // The first frame is the background the window shows, drawn 16-bit (mirrored or not).
  char frame[kFrameNameSize];
  uint32_t bytes = ReadFirstFrame(archive, frame, frameBuffer);
  if (bytes == 0) return;
  ++FilmPlayback.currentFrame;
  UnpackFrame(frame, frameBuffer, bytes);
  const int32_t bw = Le16(StagingBuffer.data()), bh = Le16(StagingBuffer.data() + 2);
  uint16_t* background = Pixels(scratch);
  ScaleSprite8(int16_t(bw), int16_t(bh), 0, step, 0, 0, StagingBuffer.data(), uint16_t(bw), 0, 0,
               background);
  // Composed rectangles go after the background.
  const uint32_t composedAt = Align4(uint64_t(bw) * uint64_t(bh) * 2u);
  uint16_t* composed = Pixels(scratch + composedAt);
  const uint64_t composedCapacity = kScratchBytes - composedAt;

  CopyText(frame, FrameName(FilmPlayback.currentFrame));
  bytes = ReadFrameFile(archive, frame, frameBuffer);
  if (bytes == 0) {
    ScreenObjectList.ScreenReady = 1;
    return;
  }
  int16_t w = 0, h = 0;
  WindowSize(frame, frameBuffer, bytes, w, h);
  const int16_t style = WindowStyle(w);
  const FilmWindowPlace at = PlaceFilmWindow(x, y, w, h);

  // Style 0 has no frame picture: such a window, and one whose picture is missing, gets
  // the plain border (its corners are still cut).
  Rect surround = BorderRect(at, w, h);
  const char* frameName = "";
  const FramePictureSlot* picture = framed ? FramePicture(style, &frameName) : nullptr;
  if (picture) {
    UnpackFrame(frameName, picture->bytes.data(), picture->size, frameBuffer, kFrameBufferBytes);
    const int32_t fw = Le16(frameBuffer), fh = Le16(frameBuffer + 2);
    if (uint64_t(fw) * uint64_t(fh) * 2u > composedCapacity)
      SceneDataError("Picture too large: %s\n", frameName);
    const int32_t margin = (fw - w) / 2;
    const Rect tinted = {at.left - margin, at.top - margin, fw, fh};
    ComposeScene(tinted, composed);
    // The frame picture is a shading mask: its palette's blue levels weigh the tint.
    BlendMaskColour(BlendRGB565(0xFFFF, 0, kFrameTintWeight), frameBuffer, composed);
    PutOnScreen(tinted, composed);
    // A picture smaller than the window does not cover all the film draws: the restore
    // takes both.
    surround = Union(tinted, surround);
    if (uint64_t(surround.w) * uint64_t(surround.h) * 2u > composedCapacity)
      SceneDataError("Picture too large: %s\n", frameName);
  } else {
    DrawBorder(surround, composed);
  }

  uint16_t* window = Pixels(frameBuffer);
  int32_t tick = 0;
  int16_t e = 0;
  do {
    MarkTime();
    const bool paused = Paused();
    if (!paused) ++tick;
    PlayDueEffects(tick, e, global != 0);
    const int16_t k = FilmPlayback.currentFrame;
    CopyText(frame, FrameName(k));
    bytes = ReadFrameFile(archive, frame, frameBuffer);
    if (!paused) ++FilmPlayback.currentFrame;
    if (bytes != 0) {
      UnpackFrame(frame, frameBuffer, bytes);
      int32_t ox = 0, oy = 0;
      if (FilmPlayback.offsets && k >= 0 && k < kMaxFilmFrames) {
        ox = step == -1 ? bw - w - Films.dx[size_t(k)] : Films.dx[size_t(k)];
        oy = Films.dy[size_t(k)];
      }
      CopyBackgroundPart(background, bw, bh, ox, oy, window, w, h);
      if (FilmPlayback.offsets && framed) CutCorners(window, w, h, style);
      ScaleSprite8Key(w, h, 0, step, 0, 0, StagingBuffer.data(), uint16_t(w), 0, 0, window);
      RestoreRectKey(at.left, at.top, w, h, uint16_t(w), 0, 0, window);
    }
    WaitSinceMark(uint32_t(std::max<int16_t>(FilmPlayback.delay, 0)));
  } while (FilmPlayback.currentFrame < FilmPlayback.endFrame);

  Delay(3u * uint32_t(std::max<int16_t>(FilmPlayback.delay, 0)));
  RestoreScene(surround, composed);
}

void RefreshScene() {
  if (platform::TracingOn()) platform::Trace("RefreshScene");
  ScreenObjectList.ScreenReady = 0;
  const uint16_t start = SceneView.startScroll;
  SceneView.scrollPosition = start;
  DisplayState.ViewX = start;
  PlayState.macrosPaused = 1;
  const bool fade = FadeInPending.load() != 0;
  if (fade) FadeInPending = 0;
  if (!fade || !FadeSceneIn()) DrawScenePlain();
  PlayState.macrosPaused = 0;
  ScreenObjectList.ScreenReady = 1;
}

void BlitClipped(const void* picture, int16_t x, int16_t y, int16_t level) {
  const auto* source = static_cast<const uint8_t*>(ScreenObjectList.ScreenBackground);
  uint8_t* target = SceneRegions.background;
  if (!picture || !source || !target) return;
  const auto* pic = static_cast<const uint8_t*>(picture);
  const int32_t pw = Le16(pic), ph = Le16(pic + 2);
  const int32_t sw = Le16(source), tw = Le16(target);
  const int32_t width = std::min(sw, tw);
  const int32_t height = std::min<int32_t>(Le16(source + 2), Le16(target + 2));
  if (pw == 0 || ph == 0 || pw > INT16_MAX) return;
  const int32_t x0 = std::max<int32_t>(x, 0), y0 = std::max<int32_t>(y, 0);
  const int32_t x1 = std::min(int32_t(x) + pw, width);
  int32_t y1 = std::min(int32_t(y) + ph, height);

  DisplayLock lock(DisplayMutex());
  // The work buffer is as wide as the picture and holds its rows down to the last one on
  // the background; rows it cannot hold are not darkened.
  uint16_t* work = ScreenObjectList.WorkBuffer.data();
  y1 = std::min<int32_t>(y1, int32_t(y) + int32_t(kWorkBufferPixels / uint32_t(pw)));
  y1 = std::min<int32_t>(y1, int32_t(y) + INT16_MAX);
  if (x1 <= x0 || y1 <= y0) return;
  const size_t rowBytes = size_t(x1 - x0) * 2;
  for (int32_t by = y0; by < y1; ++by)
    std::memcpy(work + size_t(by - y) * size_t(pw) + size_t(x0 - x),
                source + kPicture16HeaderBytes + (size_t(by) * size_t(sw) + size_t(x0)) * 2, rowBytes);
  // An unpacked picture passes through the unpacker unchanged; one too big for the
  // staging buffer is used as it is.
  const void* shade = picture;
  const uint64_t pictureBytes = Picture8Bytes(uint16_t(pw), uint16_t(ph));
  if (pictureBytes <= kStagingBufferSize &&
      UnpackPicture(pic, size_t(pictureBytes), StagingBuffer.data(), kStagingBufferSize))
    shade = StagingBuffer.data();
  ShadeScaledSprite(int16_t(pw), int16_t(y1 - y), 0, 1, level, shade, work);
  for (int32_t by = y0; by < y1; ++by)
    std::memcpy(target + kPicture16HeaderBytes + (size_t(by) * size_t(tw) + size_t(x0)) * 2,
                work + size_t(by - y) * size_t(pw) + size_t(x0 - x), rowBytes);
}
