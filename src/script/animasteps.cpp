// The frame step of the scene's animations: their timed sounds, their next frame and their
// advance by kind, and the film elements' delta-frame films with their triggers and fade.
#include "script/animasteps.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "audio/effects.h"
#include "graphics/pictures.h"
#include "graphics/primitives.h"
#include "graphics/sprites.h"
#include "scene/costume.h"
#include "scene/hero.h"
#include "scene/scene.h"
#include "scene/scenefilms.h"
#include "script/executor.h"
#include "script/framesteps.h"
#include "script/gameclock.h"
#include "script/gameloop.h"
#include "script/gamerun.h"
#include "script/shadowcommands.h"
#include "script/validate.h"

AnimaFilmState AnimaFilm;
AnimaTriggerTable AnimaTriggers;

namespace {

// The composition picture's region: the films are composed in it.
constexpr uint32_t kCompositionBytes = kArenaSecondPictureOffset - kArenaCompositionOffset;
// What a film start clears of the arena: the screen regions.
constexpr uint32_t kFilmClearBytes = 2229999;
// The widest film drawn, and the tallest one shown.
constexpr int16_t kMaxFilmDrawWidth = 640;
constexpr int16_t kMaxFilmHeight = 480;
// An expanded delta frame larger than this is none a 640 x 480 film can hold.
constexpr uint32_t kMaxExpandedFrameBytes = 4u << 20;
// The fade runs over 32 levels; the fade-out at the end steps down by 8 from 4 frames before.
constexpr int16_t kFullLevel = 32;
constexpr int16_t kFadeOutStep = -8;
constexpr int16_t kFadeOutFrames = 4;
// The depths the scene under a mask is composed from.
constexpr int16_t kMaskDepth = 1000;
constexpr int16_t kMaskDepthNoSave = 1;
// A draw offset from here on casts no shadow.
constexpr int16_t kNoShadowOffset = 10000;

bool IsFilmKind(int16_t kind) { return kind == 5 || kind == 6; }

std::span<const SoundRecord> Samples() {
  const int16_t count = std::clamp<int16_t>(SceneSamples.count, 0, kMaxSceneSampleCount);
  return {SceneSamples.record.data(), size_t(count)};
}

uint16_t Word16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
void PutWord16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

void PlayAnimaEffects(const Anima& a) {
  int16_t value = AnimaFilm.frameCounter;
  if (a.runKind == 3 || a.runKind == 4) value = a.position;
  if (a.runKind == 1 || a.runKind == 2) value = a.frame;
  const int16_t n = std::clamp<int16_t>(a.effectCount, 0, kMaxAnimaEffects);
  for (int16_t k = 0; k < n; ++k) {
    const AnimaEffect& fx = a.effects[size_t(k)];
    if (fx.step != value || fx.track != a.track) continue;
    if (!ValidSample(fx.sample)) return;
    if (fx.channel == 0) {
      PlayEffect(1, fx.sample, fx.volume, 0, Samples());
      PlayEffect(2, fx.sample, fx.volume, 0, Samples());
    } else {
      PlayEffect(fx.channel, fx.sample, fx.volume, 0, Samples());
    }
    return;
  }
}

}  // namespace

// A mask frame: the scene under it, tinted through the mask, becomes the element's picture.
// Frame 0 is the element's own picture, which the first mask drawn overwrites: it is no mask
// to draw from.
void ShowMaskFrame(Anima& a, SceneElement& e, int16_t f) {
  if (f <= 0 || f >= a.frameCount || f >= kMaxAnimaFrames) return;
  if (!a.workBuffer || !a.frames[size_t(f)] ||
      !UnpackPicture(a.frames[size_t(f)], a.frameBytes[size_t(f)], a.workBuffer,
                     a.workBufferBytes))
    return;
  Picture8 mask;
  if (!ReadPicture8(a.workBuffer, a.workBufferBytes, mask)) return;
  if (!e.picture || Picture16Bytes(mask.Width, mask.Height) > e.pictureBytes) return;
  const int16_t x = int16_t(e.x + a.dx[size_t(f)]), y = int16_t(e.y + a.dy[size_t(f)]);
  uint16_t* pixels = reinterpret_cast<uint16_t*>(e.picture + kPicture16HeaderBytes);
  ScreenObjectList.ScreenReady = 0;
  RedrawArea(x, y, int16_t(mask.Width), int16_t(mask.Height),
             PlayState.noSaveScene ? kMaskDepthNoSave : kMaskDepth, 0, 0, mask.Width, pixels,
             a.objectId);
  BlendMaskColour(a.tint, a.workBuffer, pixels);
  PutWord16(e.picture, mask.Width);
  PutWord16(e.picture + 2, mask.Height);
  ScreenObjectList.ScreenReady = 1;
  MoveSprite(a.objectId, x, y, e.picture, kKeepScale);
}

namespace {

// ---------------------------------------------------------------- films

// The film ends as at its last frame: once, it stops; looping, it starts again.
void FilmAtEnd(int16_t i, Anima& a) {
  if (a.runKind == 6) {
    FlxStream stream;
    if (ReadFlxStream(AnimaFilm.data, AnimaFilm.size, stream)) {
      AnimaFilm.frameCounter = 0;
      AnimaFilm.frameCount = int16_t(stream.FrameCount);
      AnimaFilm.width = int16_t(stream.Width);
      AnimaFilm.height = int16_t(stream.Height);
      AnimaFilm.position = kFlxHeaderBytes;
      return;
    }
  }
  EndAnima(i);
}

// The rectangle of the composition picture into the element's picture, each clipped to
// both pictures. False when nothing is left of it.
bool CopyFilmRect(SceneElement& e, uint8_t* composition) {
  AnimaFilmState& f = AnimaFilm;
  const uint32_t compW = Word16(composition), compH = Word16(composition + 2);
  const uint32_t pitch = uint32_t(std::max<int16_t>(f.drawWidth, 1));
  const uint64_t pixelCount = std::min<uint64_t>(uint64_t(compW) * compH,
                                                 (kCompositionBytes - kPicture16HeaderBytes) / 2);
  const int32_t rows = int32_t(pixelCount / pitch);
  const bool corner = f.mode == kFlxModeCornerRect;
  int32_t sx = corner ? 0 : f.rect.X, sy = corner ? 0 : f.rect.Y;
  int32_t w = f.rect.Width, h = f.rect.Height;
  if (sx < 0 || sy < 0 || w <= 0 || h <= 0) return false;
  w = std::min<int32_t>(w, int32_t(pitch) - sx);
  h = std::min<int32_t>(h, rows - sy);
  if (w <= 0 || h <= 0 || !e.picture || e.pictureBytes < kPicture16HeaderBytes) return false;
  const uint64_t room = (e.pictureBytes - kPicture16HeaderBytes) / 2;
  if (uint64_t(w) * uint64_t(h) > room) h = int32_t(room / uint64_t(w));
  if (h <= 0) return false;
  const uint16_t* src = reinterpret_cast<const uint16_t*>(composition + kPicture16HeaderBytes);
  uint16_t* dst = reinterpret_cast<uint16_t*>(e.picture + kPicture16HeaderBytes);
  for (int32_t j = 0; j < h; ++j)
    std::memcpy(dst + size_t(j) * size_t(w), src + size_t(sy + j) * pitch + size_t(sx),
                size_t(w) * 2);
  PutWord16(e.picture, uint16_t(w));
  PutWord16(e.picture + 2, uint16_t(h));
  f.drawX = corner ? f.rect.X : 0;
  f.drawY = corner ? f.rect.Y : 0;
  return true;
}

void DrawFilmPicture(Anima& a, SceneElement& e) {
  AnimaFilmState& f = AnimaFilm;
  const int16_t x = f.mode == kFlxModeFading ? e.x : int16_t(e.x + f.drawX);
  const int16_t y = f.mode == kFlxModeFading ? e.y : int16_t(e.y + f.drawY);
  if (f.fading) {
    f.fadeLevel = int16_t(f.fadeLevel + f.fadeStep);
    if (f.fadeLevel > kFullLevel - 1) {
      f.fadeLevel = kFullLevel;
      f.fading = 0;
    } else if (f.fadeLevel < 0) {
      f.fadeLevel = 0;
      f.fading = 0;
      f.fadeOutAtEnd = 0;
    }
    DrawPictureObject(f.fadeLevel, e.picture, x, y);
  }
  MoveSprite(a.objectId, x, y, e.picture, kKeepScale);
}

// The hero's main shadow follows the points of the shadow record the animation casts,
// one a frame, until they run out.
void CastFilmShadow(int16_t i, const SceneElement& e) {
  AnimaShadowTie& tie = AnimaShadowTies[size_t(i)];
  if (!tie.on || AnimaFilm.drawX >= kNoShadowOffset || tie.figure != kHeroPerson) return;
  if (!ValidShadowRecord(tie.record)) {
    tie.on = 0;
    return;
  }
  const Anima& points = Animas.a[size_t(tie.record)];
  const int16_t k = tie.counter;
  if (k >= 0 && k < points.frameCount && k < kMaxAnimaFrames)
    DrawHeroShadow(HeroMotion.poseSet, HeroMotion.facing,
                   int16_t(e.x + points.dx[size_t(k)] + AnimaFilm.drawX),
                   int16_t(e.y + points.dy[size_t(k)] + AnimaFilm.drawY), 0, -1, -1, 0);
  tie.counter = int16_t(k + 1);
  if (tie.counter >= points.frameCount) {
    tie.on = 0;
    if (tie.value) HideSprite(HeroMotion.shadowObject);
  }
}

void FilmStep(int16_t i, Anima& a) {
  AnimaFilmState& f = AnimaFilm;
  if (f.anima != i || !f.data || !ValidElement(a.element)) return;
  SceneElement& e = SceneElements.e[size_t(a.element)];

  if (f.frameCounter >= 0 && f.frameCounter < kMaxAnimaFrames) {
    const int16_t t = int16_t(a.triggerAt[size_t(f.frameCounter)] - 1);
    if (t >= 0 && t < AnimaTriggers.count && AnimaTriggers.t[size_t(t)].track == a.track)
      StartEventMacro(AnimaTriggers.t[size_t(t)].macro);
  }

  FlxStream stream;
  stream.Data = f.data;
  stream.Size = f.size;
  stream.FrameCount = uint16_t(f.frameCount);
  stream.Width = uint16_t(f.width);
  stream.Height = uint16_t(f.height);
  stream.Mode = f.mode;
  FlxChunk chunk;
  bool ok = ReadFlxChunk(stream, f.position, chunk);
  if (ok && chunk.Type == kFlxPalette) {
    ReadFlxPalette(chunk, f.palette);
    f.position = chunk.Next;
    ok = ReadFlxChunk(stream, f.position, chunk);
  }
  if (ok && chunk.Type == kFlxRect) {
    ReadFlxRect(chunk, f.rect);
    f.position = chunk.Next;
    ok = ReadFlxChunk(stream, f.position, chunk);
  }
  if (!ok) {
    FilmAtEnd(i, a);
    return;
  }

  ScreenObjectList.ScreenReady = 0;
  const bool frameChunk = chunk.Type == kFlxDeltaFrame || chunk.Type == kFlxRleFrame;
  uint8_t* composition = GameArena.compositionPicture;
  if (frameChunk && composition) {
    static std::vector<uint8_t> expanded;
    const uint8_t* frame = chunk.Frame;
    size_t frameBytes = chunk.FrameBytes;
    bool applies = frame != nullptr;
    if (applies && chunk.Type == kFlxRleFrame) {
      RleFrame rle;
      applies = ReadRleFrame(frame, frameBytes, rle) && rle.Size <= kMaxExpandedFrameBytes;
      if (applies) {
        expanded.assign(rle.Size, 0);
        applies = UnpackFrameRle(frame, frameBytes, expanded.data(), expanded.size());
        frame = expanded.data();
        frameBytes = expanded.size();
      }
    }
    if (applies) {
      const uint64_t pixels =
          std::min<uint64_t>(uint64_t(Word16(composition)) * Word16(composition + 2),
                             (kCompositionBytes - kPicture16HeaderBytes) / 2);
      // A frame that would write past the picture stops there; what it wrote stays.
      ApplyDelta(frame, frameBytes,
                 reinterpret_cast<uint16_t*>(composition + kPicture16HeaderBytes), size_t(pixels),
                 f.palette);
      if (CopyFilmRect(e, composition)) DrawFilmPicture(a, e);
    }
  }
  if (f.fadeOutAtEnd && !f.fading && f.frameCounter + kFadeOutFrames >= f.frameCount) {
    f.fading = 1;
    f.fadeStep = kFadeOutStep;
  }
  if (frameChunk || chunk.Type == kFlxEmptyFrame) {
    ++f.frameCounter;
    CastFilmShadow(i, e);
  }
  f.position = chunk.Next;
  ScreenObjectList.ScreenReady = 1;
  if (f.frameCounter >= f.frameCount) FilmAtEnd(i, a);
}

// ---------------------------------------------------------------- one animation

void ShowFrame(int16_t i, Anima& a) {
  if (FrameFormOf(a) == AnimaFrameForm::FilmStream) {
    if (IsFilmKind(a.runKind)) FilmStep(i, a);
    return;
  }
  const int16_t f = a.frame;
  a.lastDrawn = f;
  // A frame the animation does not have is not drawn; the animation moves on.
  if (f < 0 || f >= a.frameCount || !ValidElement(a.element)) return;
  SceneElement& e = SceneElements.e[size_t(a.element)];
  if (FrameFormOf(a) == AnimaFrameForm::Mask) {
    ShowMaskFrame(a, e, f);
    return;
  }
  const uint8_t* picture = AnimaFramePicture(a, f);
  if (!picture) return;
  MoveSprite(a.objectId, int16_t(e.x + a.dx[size_t(f)]), int16_t(e.y + a.dy[size_t(f)]), picture,
             kKeepScale);
}

void AdvanceOnTrack(int16_t i, Anima& a) {
  a.position = int16_t(a.position + a.direction);
  if (a.stopAtPosition && a.position == a.stopPosition) {
    a.stopAtPosition = 0;
    SaveAnimaRunState(i, int16_t(a.frame - 1));
    a.running = 0;
    return;
  }
  const int16_t length =
      a.track >= 0 && a.track < kMaxTracks ? a.trackLength[size_t(a.track)] : int16_t(0);
  if (length <= 0) {
    EndAnima(i);
    return;
  }
  if (a.position >= length || a.position < 0) {
    if (a.runKind == 3) {
      EndAnima(i);
      return;
    }
    a.position = a.position < 0 ? int16_t(length - 1) : int16_t(0);
  }
  int16_t entry = a.tracks[size_t(a.track)][size_t(a.position)];
  if (entry < 0) {
    entry = int16_t(-entry);
    // A stop at the mark waits for the mark's frame to be drawn at its turn, so that the
    // animation rests on that frame rather than on the one before it.
    if (a.stopAtMark) a.markReached = 1;
  }
  a.frame = int16_t(entry - 1);
}

// The pass of a mark's frame: it is drawn and the animation stops on it. Its sounds play
// when the animation goes on from the mark.
void StopOnMark(int16_t i, Anima& a) {
  GameClock.animaCountdowns[size_t(i)] = a.delay;
  if (a.frame != a.lastDrawn) ShowFrame(i, a);
  a.markReached = 0;
  a.stopAtMark = 0;
  SaveAnimaRunState(i, a.frame);
  a.running = 0;
}

void AdvanceByFrames(int16_t i, Anima& a) {
  const int16_t next = int16_t(a.frame + a.direction);
  if (next >= a.frameCount || next < 0) {
    if (a.runKind == 1) {
      EndAnima(i);
      return;
    }
    a.frame = next < 0 ? int16_t(a.frameCount - 1) : int16_t(0);
    return;
  }
  a.frame = next;
}

}  // namespace

const uint8_t* AnimaFramePicture(Anima& a, int16_t f) {
  if (f < 0 || f >= a.frameCount || f >= kMaxAnimaFrames) return nullptr;
  const uint8_t* picture = a.frames[size_t(f)];
  if (!picture || !ValidElement(a.element)) return nullptr;
  if (FrameFormOf(a) == AnimaFrameForm::Mask) return nullptr;
  // Frame 0 is the element's own picture, already unpacked; the others are stored packed.
  if (FrameFormOf(a) == AnimaFrameForm::Packed && f > 0) {
    if (!a.workBuffer ||
        !UnpackPicture(picture, a.frameBytes[size_t(f)], a.workBuffer, a.workBufferBytes))
      return nullptr;
    picture = a.workBuffer;
  }
  return picture;
}

bool StartAnimaFilm(int16_t i, int16_t frame) {
  Anima& a = Animas.a[size_t(i)];
  if (frame < 1 || frame >= a.frameCount || frame >= kMaxAnimaFrames) return false;
  const uint8_t* data = a.frames[size_t(frame)];
  FlxStream stream;
  if (!data || !ReadFlxStream(data, a.frameBytes[size_t(frame)], stream)) return false;
  if (stream.Width == 0 || stream.Height > kMaxFilmHeight) return false;

  // One film plays at a time: a running one gives the film state up.
  const int16_t before = AnimaFilm.anima;
  if (before >= 0 && before != i && ValidAnima(before)) {
    Anima& other = Animas.a[size_t(before)];
    if (other.running && IsFilmKind(other.runKind)) EndAnima(before);
  }
  if (a.workBuffer) std::memset(a.workBuffer, 0, a.workBufferBytes);
  if (GameArena.block) {
    // The composition picture keeps its size words: the renderer goes on reading it.
    uint8_t* start = GameArena.block + kArenaCompositionOffset;
    std::memset(start + kPicture16HeaderBytes, 0, kFilmClearBytes - kPicture16HeaderBytes);
    // Nothing has been drawn into it yet (a scene whose first film is this one): without a
    // size no frame of the film would show, so it takes the film's.
    if (Word16(start) == 0 || Word16(start + 2) == 0) {
      PutWord16(start, uint16_t(std::min<int16_t>(int16_t(stream.Width), kMaxFilmDrawWidth)));
      PutWord16(start + 2, stream.Height);
    }
  }
  AnimaFilm.data = data;
  AnimaFilm.size = a.frameBytes[size_t(frame)];
  AnimaFilm.position = kFlxHeaderBytes;
  AnimaFilm.anima = i;
  AnimaFilm.frameCounter = 0;
  AnimaFilm.frameCount = int16_t(stream.FrameCount);
  AnimaFilm.width = int16_t(stream.Width);
  AnimaFilm.height = int16_t(stream.Height);
  AnimaFilm.drawWidth = std::min<int16_t>(int16_t(stream.Width), kMaxFilmDrawWidth);
  AnimaFilm.mode = stream.Mode;
  AnimaFilm.rect = {};
  AnimaFilm.drawX = AnimaFilm.drawY = 0;
  return true;
}

std::span<uint8_t> AnimaFilmPicture() {
  uint8_t* composition = GameArena.compositionPicture;
  const AnimaFilmState& f = AnimaFilm;
  if (!composition || f.anima < 0 || !f.data || f.width <= 0 || f.height <= 0) return {};
  const uint64_t pixels = std::min<uint64_t>(
      {uint64_t(Word16(composition)) * Word16(composition + 2), uint64_t(f.width) * uint64_t(f.height),
       (kCompositionBytes - kPicture16HeaderBytes) / 2});
  return {composition, size_t(kPicture16HeaderBytes + pixels * 2)};
}

void SaveAnimaRunState(int16_t i, int16_t frame) {
  Anima& a = Animas.a[size_t(i)];
  a.saved.delay = a.delay;
  a.saved.startDelay = a.startDelay;
  a.saved.countdown = GameClock.animaCountdowns[size_t(i)].load();
  a.saved.kind = a.runKind;
  a.saved.direction = a.direction;
  a.saved.frame = frame;
  a.saved.track = a.track;
  a.saved.position = a.position;
}

void EndAnima(int16_t i) {
  Anima& a = Animas.a[size_t(i)];
  a.running = 0;
  if (a.ownerCounted) {
    a.ownerCounted = 0;
    ReleaseOwner({a.ownerMacro, a.ownerRun});
  }
  if (AnimaFilm.anima == i) AnimaFilm.anima = -1;
}

void ResetAnimasForScene() {
  for (int16_t i = 0; i < kMaxAnimas; ++i) {
    Anima& a = Animas.a[size_t(i)];
    a.running = 0;
    a.delay = a.startDelay = 0;
    a.runKind = 0;
    a.direction = 1;
    a.frame = 0;
    a.lastDrawn = -1;
    a.track = a.position = 0;
    a.ownerMacro = -1;
    a.ownerRun = 0;
    a.ownerCounted = 0;
    a.stopAtPosition = a.stopAtMark = a.markReached = 0;
    a.stopPosition = 0;
    a.saved = {};
    a.effectCount = 0;
    a.triggerAt.fill(0);
    GameClock.animaCountdowns[size_t(i)] = 0;
  }
  AnimaTriggers.count = 0;
  AnimaFilm = {};
}

void StepAnimasAndFilms() {
  const int16_t n = std::clamp<int16_t>(Animas.count.load(), 0, kMaxAnimas);
  for (int16_t i = 0; i < n; ++i) {
    Anima& a = Animas.a[size_t(i)];
    if (!a.running || GameClock.animaCountdowns[size_t(i)].load() > 0) continue;
    if (a.markReached) {
      StopOnMark(i, a);
      continue;
    }
    PlayAnimaEffects(a);
    GameClock.animaCountdowns[size_t(i)] = a.delay;
    if (a.frame != a.lastDrawn || FrameFormOf(a) == AnimaFrameForm::FilmStream) ShowFrame(i, a);
    if (!a.running) continue;
    if (a.runKind == 3 || a.runKind == 4)
      AdvanceOnTrack(i, a);
    else if (a.runKind == 1 || a.runKind == 2)
      AdvanceByFrames(i, a);
  }
}

int16_t AnimaCurrentFrame(int16_t anima) {
  if (anima < 0 || anima >= kMaxAnimas) return 0;
  return Animas.a[size_t(anima)].frame;
}
