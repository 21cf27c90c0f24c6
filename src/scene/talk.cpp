// Talking heads, lip-sync, subtitles and dialogue choices.
//
// Texts stay the bytes the dialogue file holds (the mouth table reads the upper half as the
// build's code page) and reach the text drawing only as the argument of "%s", so a "%" in
// a line is drawn, never read as a conversion. Every picture drawn into a portrait is cut
// to its own size and to the portrait; every sequence and line is cut to its buffer.
#include "scene/talk.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "audio/effects.h"
#include "audio/sound.h"
#include "graphics/display.h"
#include "graphics/fonts.h"
#include "graphics/pictures.h"
#include "graphics/primitives.h"
#include "graphics/sprites.h"
#include "scene/dispatch.h"
#include "scene/filechecks.h"
#include "scene/scene.h"
#include "script/gameclock.h"
#include "script/gameloop.h"
#include "script/gamerun.h"
#include "script/validate.h"
#include "shell/input.h"
#include "shell/names.h"
#include "shell/settings.h"
#include "shell/timers.h"
#include "ui/gui.h"

const std::array<uint16_t, kSpeakerColourCount> SpeakerColours = {
    0xFFFF, 0xFFFF, 0xAE1C, 0xFC88, 0x9F71, 0xFC88, 0xAE1C, 0x9F71, 0xFC88,
    0xAE1C, 0x9F71, 0xFC88, 0xAE1C, 0x9F71, 0xFC88, 0xAE1C, 0x9F71,
};
DialogChoiceListData DialogChoiceList;

namespace {

// ---------------------------------------------------------------- mouth shapes

struct MouthShape {
  uint8_t shape = 0, repeat = 1;
};

constexpr std::array<MouthShape, 256> MakeMouthTable() {
  std::array<MouthShape, 256> t{};
  auto set = [&t](std::initializer_list<int> codes, uint8_t shape, uint8_t repeat) {
    for (int c : codes) t[size_t(c)] = {shape, repeat};
  };
  set({' ', ',', '.', '=', 0xA8, 0xA9}, 0, 2);
  set({'A', 'E', 'O', 'a', 'e', 'o', 0xA2, 0xA4, 0xA5, 0xE0}, 4, 2);
  set({0x8F, 0x90, 0x91, 0xA3}, 4, 1);
  set({'I', 'Y', 'i', 'y'}, 2, 2);
  set({'U', 'u'}, 3, 2);
  set({'D', 'L', 'd', 'l', 0x88, 0x9D}, 2, 1);
  set({'C', 'F', 'G', 'H', 'J', 'K', 'N', 'Q', 'R', 'S', 'T', 'X', 'Z',
       'c', 'f', 'g', 'h', 'j', 'k', 'n', 'q', 'r', 's', 't', 'x', 'z',
       0x86, 0x8D, 0x92, 0x97, 0x98, 0x9C, 0x9E, 0xA0, 0xA1, 0xA6, 0xA7, 0xAB, 0xBD, 0xBE,
       0xE3, 0xE4},
      1, 1);
  set({0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF}, 0, 0);
  return t;
}
constexpr std::array<MouthShape, 256> kMouthTable = MakeMouthTable();

constexpr size_t kLeadingShapes = 2, kTrailingShapes = 10;
constexpr uint8_t kSimplePattern[10] = {0, 2, 4, 3, 1, 2, 4, 3, 1, 3};

// ---------------------------------------------------------------- places and sizes

constexpr int16_t kPortraitY = 2;
constexpr int16_t kPortraitInner = 130;  // pictures hang from (130, 130) and the 2-px frame
constexpr int16_t kRightPortraitX = 506, kLeftPortraitX = 2;
constexpr int16_t kSubtitleDepth = 990, kSubtitleBehindDepth = 1500;
constexpr int16_t kChoiceDepth = 1600;
constexpr int16_t kChoiceHeight = 25;
constexpr int16_t kSubtitleBlockLine = 24;
constexpr int16_t kScreenBottom = 479;
constexpr int16_t kViewWidth = 640;
constexpr int16_t kComposeAll = 32000;
constexpr int16_t kOpeningDepth = 10;
constexpr int16_t kShadowLevelOutline = 10, kShadowLevelBody = 6;
constexpr uint32_t kLeftButton = 1;
constexpr uint32_t kChoiceDelayMs = 200;

// Scratch: a face picture unpacked, and the scene composed behind a text.
constexpr size_t kUnpackBytes = 200000;
constexpr int16_t kTextBlockWidth = kBackBufferWidth;
constexpr size_t kTextBlockPixels = size_t(kTextBlockWidth) * kMaxSubtitleLines * 25;
alignas(4) uint8_t UnpackScratch[kUnpackBytes];
uint16_t BehindText[kTextBlockPixels];

int16_t Clamp16(int32_t v) { return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

// A new zeroed Picture16 of w x h on the heap, or null when it cannot be had.
uint8_t* NewPicture16(int16_t w, int16_t h) {
  if (w <= 0 || h <= 0) return nullptr;
  auto* p = static_cast<uint8_t*>(std::calloc(size_t(Picture16Bytes(uint16_t(w), uint16_t(h))), 1));
  if (!p) return nullptr;
  p[0] = uint8_t(w), p[1] = uint8_t(w >> 8), p[2] = uint8_t(h), p[3] = uint8_t(h >> 8);
  return p;
}
int16_t PictureWidth(const uint8_t* p) { return p ? int16_t(p[0] | p[1] << 8) : int16_t(0); }
int16_t PictureHeight(const uint8_t* p) { return p ? int16_t(p[2] | p[3] << 8) : int16_t(0); }
uint16_t* PixelsOf(uint8_t* p) {
  return reinterpret_cast<uint16_t*>(p + kPicture16HeaderBytes);
}

// Edge softening off for the objects moved meanwhile.
class SoftEdgesOff {
 public:
  SoftEdgesOff() : saved_(ScreenObjectList.SoftenSpriteEdges.load()) {
    ScreenObjectList.SoftenSpriteEdges = 0;
  }
  ~SoftEdgesOff() { ScreenObjectList.SoftenSpriteEdges = saved_; }
  SoftEdgesOff(const SoftEdgesOff&) = delete;
  SoftEdgesOff& operator=(const SoftEdgesOff&) = delete;

 private:
  int32_t saved_;
};

uint16_t TextWidth(int16_t font, const char* text) {
  return PrintFontTextWidth(font, nullptr, "%s", text);
}

// ---------------------------------------------------------------- portraits

TalkingHeadSide& SideOf(char side) {
  return side == 'R' ? TalkingHeadState.right : TalkingHeadState.left;
}
uint16_t PortraitObject(char side) { return side == 'R' ? PlayScreen.rightHead : PlayScreen.leftHead; }
uint8_t* PortraitPicture(char side) { return side == 'R' ? GameArena.rightHead : GameArena.leftHead; }
int16_t PortraitX(char side) {
  return Clamp16(View() + (side == 'R' ? kRightPortraitX : kLeftPortraitX));
}
bool Mirrored(char side) { return side != 'R' && !TalkingHeadState.leftNotMirrored; }
const Face* FaceOf(const TalkingHeadSide& s) {
  return ValidFace(s.face) ? &Faces.f[size_t(s.face)] : nullptr;
}

// The header of a stored picture, when it can be unpacked from its bytes.
bool PackedSize(const uint8_t* packed, uint32_t bytes, int16_t& w, int16_t& h) {
  w = h = 0;
  PackedPicture8 pk;
  if (!packed || !ReadReachablePackedPicture(packed, bytes, pk)) return false;
  w = int16_t(std::min<uint16_t>(pk.Width, INT16_MAX));
  h = int16_t(std::min<uint16_t>(pk.Height, INT16_MAX));
  return true;
}

// A stored picture with colour 0 transparent into the portrait's pixels, its top-left at
// (x, y), at its own size and cut to the portrait.
void DrawIntoPortrait(const uint8_t* packed, uint32_t bytes, int32_t x, int32_t y, bool mirrored,
                      uint16_t* portrait) {
  PackedPicture8 pk;
  if (!packed || !ReadReachablePackedPicture(packed, bytes, pk)) return;
  const uint64_t need = Picture8Bytes(pk.Width, pk.Height);
  if (need > kUnpackBytes || !UnpackPicture(packed, bytes, UnpackScratch, size_t(need))) return;
  const int32_t w = pk.Width, h = pk.Height;
  const int32_t x0 = std::max<int32_t>(x, 0), x1 = std::min<int32_t>(x + w, kPortraitSize);
  const int32_t y0 = std::max<int32_t>(y, 0), y1 = std::min<int32_t>(y + h, kPortraitSize);
  if (x1 <= x0 || y1 <= y0) return;
  // A mirrored picture's cut-off counts from its right edge.
  const int32_t srcX = mirrored ? (x + w) - x1 : x0 - x;
  ScaleSprite8Key(int16_t(x1 - x0), int16_t(y1 - y0), 0, mirrored ? int16_t(-1) : int16_t(1),
                  int16_t(srcX), int16_t(y0 - y), UnpackScratch, uint16_t(kPortraitSize),
                  int16_t(x0), int16_t(y0), portrait);
}

uint8_t* PreparedPortrait(char side) {
  uint8_t* picture = PortraitPicture(side);
  if (!picture) return nullptr;
  picture[0] = uint8_t(kPortraitSize), picture[1] = 0;
  picture[2] = uint8_t(kPortraitSize), picture[3] = 0;
  return picture;
}

// The frame and the face, bottom-right corner at (130, 130), over what the picture holds.
void DrawFrameAndFace(const Face& face, bool mirrored, uint16_t* pixels) {
  // The toolkit's window frame, with its darkened fill: five rings.
  DrawWindowFrame(uint16_t(kPortraitSize), uint16_t(kPortraitSize), 4, uint16_t(kPortraitSize),
                  pixels);
  int16_t w = 0, h = 0;
  if (PackedSize(face.picture, face.pictureBytes, w, h))
    DrawIntoPortrait(face.picture, face.pictureBytes, kPortraitInner - w, kPortraitInner - h,
                     mirrored, pixels);
}

// Eye or mouth x within the portrait: mirrored, it is measured from the right by the width
// of the first picture of its kind.
int32_t FeatureX(int16_t x, const uint8_t* first, uint32_t firstBytes, bool mirrored) {
  if (!mirrored) return int32_t(x) + 2;
  int16_t w = 0, h = 0;
  PackedSize(first, firstBytes, w, h);
  return int32_t(kPortraitInner) - w - x;
}

void ShowPortrait(char side, uint8_t* picture) {
  MoveSprite(PortraitObject(side), PortraitX(side), kPortraitY, picture, kKeepScale);
}

// ---------------------------------------------------------------- the end of a line

void EndLine() {
  TalkingHeadStateData& t = TalkingHeadState;
  ClearTextSprites();
  t.lipSync = 0;
  GameClock.lipSyncRunning.store(0, std::memory_order_relaxed);
  t.left.speaking = 0;
  t.right.speaking = 0;
  RestoreMusicVolume(1);
  for (int16_t c = 1; c <= 4; ++c) {
    EffectChannel& e = EffectChannelState[size_t(c)];
    if (!e.speechMark) continue;
    StopChannel(MapStereoChannel(c));
    e.speechMark = 0;
  }
  ReleaseTalkOwner();
}

// The portraits that close once no line is spoken.
void CloseAfterLine() {
  TalkingHeadStateData& t = TalkingHeadState;
  if (t.lipSync) return;
  if (DefaultReplyBusy) {
    DefaultReplyBusy = 0;
    DefaultReplyWanted = 0;
    StopTalkingHead(t.heroFaceLeft ? 'L' : 'R');
  }
  if (t.closeAfterLine) {
    t.closeAfterLine = 0;
    if (t.closeSide == 'L') {
      StopTalkingHead('L');
      t.heroFaceLeft = 0;
    } else {
      StopTalkingHead('R');
      t.heroFaceRight = 0;
    }
  }
}

// One lip-sync picture of the speaking side.
void DrawLipSyncStep(char side, const Face& face) {
  TalkingHeadStateData& t = TalkingHeadState;
  uint8_t* picture = PreparedPortrait(side);
  if (!picture) return;
  const bool mirrored = Mirrored(side);
  const int32_t eyeX = FeatureX(face.eyeX, face.eyes[0], face.eyeBytes[0], mirrored);
  const int32_t mouthX = FeatureX(face.mouthX, face.mouths[0], face.mouthBytes[0], mirrored);
  const int32_t eyeY = int32_t(face.eyeY) + 2, mouthY = int32_t(face.mouthY) + 2;
  uint16_t* pixels = PixelsOf(picture);

  ScreenObjectList.ScreenReady = 0;
  // The portrait is among the objects composed into its own picture. The background goes
  // in first and the renderer copies a picture pixel by pixel, so the portrait's pixels are
  // copied onto themselves and what it frames is the scene behind it, step after step.
  RedrawArea(PortraitX(side), kPortraitY, kPortraitSize, kPortraitSize, kComposeAll, 0, 0,
             uint16_t(kPortraitSize), pixels, PointerSprite.objectId);
  DrawFrameAndFace(face, mirrored, pixels);
  const size_t position = size_t(std::max<int16_t>(t.mouthPosition, 0));
  const uint8_t shape = position < t.mouthLength && position < t.mouth.size()
                            ? uint8_t(t.mouth[position] % 5)
                            : uint8_t(0);
  DrawIntoPortrait(face.mouths[shape], face.mouthBytes[shape], mouthX, mouthY, mirrored, pixels);
  if (t.mouthPosition % 100 == 0) {
    t.blinkRunning = 1;
    t.blinkStep = 0;
  }
  if (t.blinkRunning) {
    static constexpr uint8_t kBlinkEyes[5] = {0, 1, 2, 1, 0};
    const uint8_t eye = kBlinkEyes[std::min<uint8_t>(t.blinkStep, 4)];
    DrawIntoPortrait(face.eyes[eye], face.eyeBytes[eye], eyeX, eyeY, mirrored, pixels);
    if (++t.blinkStep >= 5) t.blinkRunning = 0;
  }
  ScreenObjectList.ScreenReady = 1;
  ShowPortrait(side, picture);
}

// ---------------------------------------------------------------- subtitles

void RemoveSubtitleSprite() {
  SubtitleStateData& s = SubtitleState;
  if (!s.picture) return;
  RemoveSprite(s.objectId);
  std::free(s.picture);
  s.picture = nullptr;
  s.objectId = 0;
}

// x held so that a block w wide centred on it stays inside the view; true when it was
// moved right off the view's left edge.
bool HoldInsideView(int16_t& x, int16_t w) {
  const int32_t scroll = View();
  if (int32_t(x) - w / 2 < scroll) {
    x = Clamp16(scroll + w / 2 + 1);
    return true;
  }
  if (int32_t(x) + w / 2 > scroll + kViewWidth) x = Clamp16(scroll + kViewWidth - w / 2 - 1);
  return false;
}

uint16_t FaceColour(int16_t face) {
  return face >= 2 && size_t(face) < SpeakerColours.size() ? SpeakerColours[size_t(face)]
                                                           : SpeakerColours[0];
}

// ---------------------------------------------------------------- choices

TextChoice* ChoiceOf(uint16_t object) {
  DialogChoiceListData& d = DialogChoiceList;
  const int16_t n = std::clamp<int16_t>(d.count, 0, kMaxDialogChoices);
  for (int16_t i = 0; i < n; ++i)
    if (d.c[size_t(i)].object == object) return &d.c[size_t(i)];
  return nullptr;
}

void ShowChoice(const TextChoice& c) { MoveSprite(c.object, c.x, c.y, c.picture, kKeepScale); }

}  // namespace

// ---------------------------------------------------------------- mouth sequences

void BuildMouthSequence(const char* text) {
  TalkingHeadStateData& t = TalkingHeadState;
  // The closing shapes always fit: the letters stop where they would crowd them out.
  constexpr size_t kLetterRoom = kMouthSequenceSize - kTrailingShapes;
  size_t n = 0;
  for (; n < kLeadingShapes; ++n) t.mouth[n] = 0;
  for (const char* p = text ? text : ""; *p && n < kLetterRoom; ++p) {
    const MouthShape m = kMouthTable[static_cast<unsigned char>(*p)];
    for (uint8_t r = 0; r < m.repeat && n < kLetterRoom; ++r) t.mouth[n++] = m.shape;
  }
  for (size_t i = 0; i < kTrailingShapes; ++i) t.mouth[n++] = 0;
  t.mouthLength = uint16_t(n);
}

void BuildMouthSequenceSimple(const char* text) {
  TalkingHeadStateData& t = TalkingHeadState;
  const size_t length = text ? std::strlen(text) : 0;
  t.duration = float(length) / 10.0f;
  const size_t n = std::min(length, kMouthSequenceSize);
  t.mouthLength = uint16_t(n);
  for (size_t i = 0; i < n; ++i) t.mouth[i] = kSimplePattern[i % 10];
  if (n > 0) t.mouth[n - 1] = 0;
}

bool SpeakLineVoice(int16_t channel, const char* text, const char* voice, int16_t volume,
                    float mouthStep) {
  TalkingHeadStateData& t = TalkingHeadState;
  char name[kVoiceNameSize];
  CopyText(name, voice);
  const bool spoken = PlaySpeech(channel, name, sizeof name, volume, 0, GameArchives.scene,
                                 GameArchives.global) != 0;
  if (spoken)
    BuildMouthSequence(text);
  else
    BuildMouthSequenceSimple(text);
  // Without speech the line lasts as long as its simple sequence, not as the last spoken
  // line did; an empty sequence or a line of no length has no pace of its own.
  const float duration = spoken ? LineDuration : t.duration;
  const uint16_t steps = t.mouthLength;
  const float interval = steps > 0 && std::isfinite(duration) && duration > 0.0f
                             ? duration / (float(steps) * mouthStep)
                             : 0.0f;
  t.mouthInterval = interval;
  t.nextMouthTime = interval;
  return spoken;
}

// ---------------------------------------------------------------- portraits

void StartTalkingHead(int16_t face, char side, uint8_t notMirrored) {
  if ((side != 'L' && side != 'R') || !ValidFace(face)) return;
  TalkingHeadStateData& t = TalkingHeadState;
  TalkingHeadSide& s = SideOf(side);
  s.face = face;
  if (side == 'L') t.leftNotMirrored = notMirrored ? 1 : 0;
  const bool mirrored = Mirrored(side);
  const Face& f = Faces.f[size_t(face)];
  s.blinking = 0;
  int16_t eyeW = 0, eyeH = 0;
  PackedSize(f.eyes[0], f.eyeBytes[0], eyeW, eyeH);
  s.eyeWidth = eyeW;
  s.eyeHeight = eyeH;
  s.eyeX = Clamp16(FeatureX(f.eyeX, f.eyes[0], f.eyeBytes[0], mirrored));
  s.y = kPortraitY;

  HideSprite(PointerSprite.objectId);
  uint8_t* picture = PreparedPortrait(side);
  if (!picture) return;
  uint16_t* pixels = PixelsOf(picture);
  RedrawArea(PortraitX(side), kPortraitY, kPortraitSize, kPortraitSize, kOpeningDepth, 0, 0,
             uint16_t(kPortraitSize), pixels, 0);
  DrawFrameAndFace(f, mirrored, pixels);
  ShowPortrait(side, picture);
}

void SetTalkingSide(char side) {
  TalkingHeadStateData& t = TalkingHeadState;
  t.speakingSide = side == 'R' ? 'R' : 'L';
  t.lipSync = 1;
  t.mouthPosition = 0;
  t.blinkRunning = 0;
  t.blinkStep = 0;
  t.textOnly = 0;
  // The line's own time: the game tick counts it while the line is spoken.
  GameClock.speechClock.store(0, std::memory_order_relaxed);
  GameClock.lipSyncRunning.store(1, std::memory_order_relaxed);
  SideOf(t.speakingSide).speaking = 1;
}

void StopTalkingHead(char side) {
  if (side != 'L' && side != 'R') return;
  TalkingHeadSide& s = SideOf(side);
  HideSprite(PortraitObject(side));
  s.face = -1;
  s.blinking = 0;
}

void UpdateTalkingHeads() {
  TalkingHeadStateData& t = TalkingHeadState;
  if (!t.textOnly) {
    const char side = t.speakingSide == 'R' ? 'R' : 'L';
    const Face* face = FaceOf(SideOf(side));
    if (!face) {
      // No portrait to move its mouth: the line has nothing to wait for.
      EndLine();
      CloseAfterLine();
      return;
    }
    DrawLipSyncStep(side, *face);
  }
  if (t.mouthPosition < INT16_MAX) ++t.mouthPosition;
  if ((MouseButtons() & kLeftButton) && ClickArmed && Options.TalkOnOff) {
    t.mouthPosition = 10000;
    ClickArmed = 0;
  }
  if (t.lipSync && t.mouthPosition >= 0 && uint16_t(t.mouthPosition) >= t.mouthLength) EndLine();
  CloseAfterLine();
}

void DrawIdleBlink(char side, int16_t eye) {
  if ((side != 'L' && side != 'R') || eye < 0 || eye > 2) return;
  const TalkingHeadSide& s = SideOf(side);
  const Face* face = FaceOf(s);
  uint8_t* picture = PreparedPortrait(side);
  if (!face || !picture) return;
  DrawIntoPortrait(face->eyes[size_t(eye)], face->eyeBytes[size_t(eye)], s.eyeX,
                   int32_t(face->eyeY) + 2, Mirrored(side), PixelsOf(picture));
  MoveSprite(PortraitObject(side), PortraitX(side), s.y, picture, kKeepScale);
}

// ---------------------------------------------------------------- subtitles

void ShowSubtitle(int16_t x, int16_t y, int16_t width, const char* text) {
  DuckMusicForSpeech(1);
  if (!Options.DialogOnOff) return;
  const TalkingHeadStateData& t = TalkingHeadState;
  const int16_t n = CountWrappedLines(width, text, 0);
  const int16_t height = int16_t(kSubtitleBlockLine * n);
  const bool left = HoldInsideView(x, width);
  uint16_t colour = FaceColour(left ? t.left.face : t.right.face);
  if (y < 0) y = 1;
  if (int32_t(y) + height > kScreenBottom) y = int16_t(kScreenBottom - height);
  if ((t.portraitLineLeft && t.heroFaceLeft) || (t.portraitLineRight && t.heroFaceRight))
    colour = SpeakerColours[0];
  RenderTextSpriteAlt(Clamp16(int32_t(x) - width / 2), y, width, SubtitleColours[4], colour, text,
                      0);
}

void ShowSubtitlePlain(int16_t x, int16_t y, int16_t width, const char* text) {
  if (!Options.DialogOnOff) return;
  const int16_t n = CountWrappedLines(width, text, 0);
  const int16_t height = int16_t(kSubtitleBlockLine * n);
  HoldInsideView(x, width);
  int32_t top = int32_t(y) - height;
  if (top < 0) top = 1;
  if (y > kScreenBottom) top = kScreenBottom - height;
  RenderTextSpriteAlt(Clamp16(int32_t(x) - width / 2), Clamp16(top), width, SubtitleColours[4],
                      SubtitleColours[5], text, 0);
}

void WrapSubtitleText(int16_t width, const char* text, int16_t font, WrappedText& out) {
  out = WrappedText{};
  if (!text) text = "";
  char line[kSubtitleLineSize] = {};
  size_t used = 0;
  const char* p = text;
  auto finish = [&] {
    if (used > 0 && line[used - 1] == ' ') line[--used] = 0;
    std::memcpy(out.line[size_t(out.count)].data(), line, used + 1);
    ++out.count;
    used = 0;
    line[0] = 0;
  };
  while (out.count < kMaxSubtitleLines) {
    if (*p == 0) {
      if (used > 0 || out.count == 0) finish();
      break;
    }
    // A word and the blank after it.
    const char* end = p;
    while (*end && *end != ' ') ++end;
    if (*end == ' ') ++end;
    const size_t length = size_t(end - p);
    bool fits = used + length < kSubtitleLineSize;
    if (fits) {
      char candidate[kSubtitleLineSize];
      std::memcpy(candidate, line, used);
      std::memcpy(candidate + used, p, length);
      candidate[used + length] = 0;
      fits = TextWidth(font, candidate) < width;
      if (fits) {
        std::memcpy(line, candidate, used + length + 1);
        used += length;
        p = end;
        continue;
      }
    }
    if (used == 0) {
      // A word wider than a whole line is never placed: the block runs out in empty lines.
      while (out.count < kMaxSubtitleLines) finish();
      break;
    }
    finish();
  }
}

int16_t CountWrappedLines(int16_t width, const char* text, int16_t font) {
  WrappedText w;
  WrapSubtitleText(width, text, font, w);
  return w.count;
}

void RenderTextSpriteAlt(int16_t x, int16_t y, int16_t width, uint16_t outline, uint16_t letter,
                         const char* text, int16_t font) {
  // A subtitle still shown would otherwise be left behind on the screen and in the heap.
  RemoveSubtitleSprite();
  if (width <= 0) return;
  WrappedText lines;
  WrapSubtitleText(width, text, font, lines);
  const int16_t lineHeight = font == 0 ? 25 : 17;
  const int16_t w = std::min(width, kTextBlockWidth);
  const int16_t h = int16_t(lines.count * lineHeight);
  uint8_t* picture = NewPicture16(w, h);
  if (!picture) return;
  SubtitleStateData& s = SubtitleState;
  s.picture = picture;
  s.objectId = AddSprite(picture, kSubtitleDepth, kKeepScale, 0, 0, kSceneWidth, kBackBufferHeight, 0);
  const int16_t screenY = Clamp16(int32_t(y) + DisplayState.ViewY.load());
  uint16_t* pixels = PixelsOf(picture);

  ScreenObjectList.ScreenReady = 0;
  RedrawArea(x, screenY, w, h, kSubtitleBehindDepth, 0, 0, uint16_t(w), BehindText, 0);
  for (int16_t i = 0; i < lines.count; ++i) {
    const char* line = lines.line[size_t(i)].data();
    const int16_t cx = int16_t((w - int32_t(TextWidth(font, line))) / 2);
    const int16_t top = int16_t(i * (lineHeight - 1));
    PrintFontTextShadow(int16_t(cx + 2), int16_t(top + 2), kShadowLevelOutline, kShadowLevelBody,
                        uint16_t(w), font, BehindText, pixels, uint16_t(h), nullptr, "%s", line);
    PrintFontText(cx, top, outline, letter, uint16_t(w), font, pixels, uint16_t(h), nullptr, "%s",
                  line);
  }
  {
    SoftEdgesOff soft;
    MoveSprite(s.objectId, x, screenY, picture, kKeepScale);
  }
  ScreenObjectList.ScreenReady = 1;
}

void ClearTextSprites() {
  RemoveSubtitleSprite();
  SubtitleState.textShown = 0;
}

// ---------------------------------------------------------------- choices

void ShowDialogChoices(int16_t x, int16_t y, int16_t first, int16_t count, uint16_t outline,
                       uint16_t letter) {
  RemoveDialogChoices();
  struct Slot {
    int32_t width = 10000;  // empty: sorted last
    int16_t line = -1;
    int16_t offset = 0;
  };
  std::array<Slot, kMaxDialogChoices> slots{};
  const int16_t n = std::clamp<int16_t>(count, 0, kMaxDialogChoices);
  for (int16_t k = 0; k < n; ++k) {
    const int32_t line = int32_t(first) + k;
    if (line < 0 || line >= DialogLines.count || line >= kMaxDialogLines) continue;
    const DialogLine& l = DialogLines.l[size_t(line)];
    if (l.used) continue;
    char text[kChoiceTextSize];
    CopyText(text, l.text);
    int32_t width = int32_t(TextWidth(0, text)) + 4;
    if (width % 2) ++width;
    slots[size_t(k)] = {width, int16_t(line), k};
  }
  for (int pass = 0; pass < kMaxDialogChoices; ++pass)
    for (size_t j = 0; j + 1 < slots.size(); ++j)
      if (slots[j].width > slots[j + 1].width) std::swap(slots[j], slots[j + 1]);

  DialogChoiceListData& d = DialogChoiceList;
  const int32_t viewX = View(), viewY = DisplayState.ViewY.load();
  for (const Slot& slot : slots) {
    if (slot.line < 0) continue;
    uint8_t* picture = NewPicture16(int16_t(slot.width), kChoiceHeight);
    if (!picture) continue;
    const int16_t m = d.count;
    TextChoice& c = d.c[size_t(m)];
    c = TextChoice{};
    c.picture = picture;
    c.object = AddSprite(picture, int16_t(kChoiceDepth + m), kKeepScale, 0, 0, kSceneWidth,
                         kBackBufferHeight, 0);
    c.x = Clamp16(int32_t(x) + viewX);
    c.y = Clamp16(int32_t(y) + kSubtitleBlockLine * m + viewY);
    c.offset = slot.offset;
    CopyText(c.text, DialogLines.l[size_t(slot.line)].text);
    ++d.count;
    RenderTextSprite(c.object, 1, c.x, c.y, outline, letter, c.text);
  }
  {
    SoftEdgesOff soft;
    for (int16_t i = 0; i < d.count; ++i) ShowChoice(d.c[size_t(i)]);
  }
  d.pressed = kNoChoicePressed;
}

void RenderTextSprite(uint16_t object, uint8_t shadow, int16_t x, int16_t y, uint16_t outline,
                      uint16_t letter, const char* text) {
  TextChoice* c = ChoiceOf(object);
  if (!c || !c->picture) return;
  const int16_t w = PictureWidth(c->picture), h = PictureHeight(c->picture);
  uint16_t* pixels = PixelsOf(c->picture);
  std::memset(pixels, 0, size_t(w) * size_t(h) * 2);
  ScreenObjectList.ScreenReady = 0;
  if (shadow) {
    // The shadow darkens the scene behind: only as much of it as the scratch holds.
    if (size_t(w) * size_t(h) <= kTextBlockPixels) {
      RedrawArea(x, y, w, h, kChoiceDepth, 0, 0, uint16_t(w), BehindText, object);
      PrintFontTextShadow(1, 1, kShadowLevelOutline, kShadowLevelBody, uint16_t(w), 0,
                          BehindText, pixels, uint16_t(h), nullptr, "%s", text);
    }
    PrintFontText(0, 0, outline, letter, uint16_t(w), 0, pixels, uint16_t(h), nullptr, "%s", text);
  } else {
    PrintFontText(1, 1, outline, letter, uint16_t(w), 0, pixels, uint16_t(h), nullptr, "%s", text);
  }
  ScreenObjectList.ScreenReady = 1;
}

int16_t HitTestTextSprites(const TextChoice* list, int16_t count) {
  if (!list) return 0;
  const PointerHitListData& hits = ScreenObjectList.PointerHitList;
  const uint16_t hitCount = std::min<uint16_t>(hits.Count, uint16_t(kMaxScreenObjects));
  const int32_t mx = InputState.mouseX.load(), my = InputState.mouseY.load();
  for (int16_t i = 0; i < count; ++i) {
    const TextChoice& c = list[i];
    if (c.x > mx || c.y > my) continue;
    for (uint16_t k = 0; k < hitCount; ++k)
      if (hits.Ids[k] == c.object) return int16_t(i + 1);
  }
  return 0;
}

uint16_t PickDialogChoice(uint16_t outline, uint16_t letter, uint16_t pressedOutline,
                          uint16_t pressedLetter) {
  DialogChoiceListData& d = DialogChoiceList;
  const int16_t n = std::clamp<int16_t>(d.count, 0, kMaxDialogChoices);
  if (n == 0) return kNoDialogChoice;
  SoftEdgesOff soft;
  auto redraw = [](TextChoice& c, uint8_t shadow, uint16_t c2, uint16_t c1) {
    RenderTextSprite(c.object, shadow, c.x, c.y, c2, c1, c.text);
    ShowChoice(c);
  };
  // One look at the pointer and the button: polling again without pumping sees the same.
  const int16_t hit = HitTestTextSprites(d.c.data(), n);
  const int16_t under = int16_t(hit - 1);
  const bool down = (MouseButtons() & kLeftButton) != 0;
  bool pressedValid = d.pressed >= 0 && d.pressed < n;
  if (hit > 0 && !pressedValid && down) {
    redraw(d.c[size_t(under)], 0, pressedOutline, pressedLetter);
    d.pressed = under;
    pressedValid = true;
  }
  if (pressedValid && under != d.pressed) {
    // Off the pressed choice: it lets go, so coming back over it later does not pick it.
    redraw(d.c[size_t(d.pressed)], 1, outline, letter);
    d.pressed = kNoChoicePressed;
    return kNoDialogChoice;
  }
  if (!pressedValid || down) return kNoDialogChoice;
  // Taken first: the pause pumps messages.
  const uint16_t offset = uint16_t(d.c[size_t(d.pressed)].offset);
  Delay(kChoiceDelayMs);
  RemoveDialogChoices();
  return offset;
}

void RemoveDialogChoices() {
  DialogChoiceListData& d = DialogChoiceList;
  const int16_t n = std::clamp<int16_t>(d.count, 0, kMaxDialogChoices);
  for (int16_t i = 0; i < n; ++i) {
    TextChoice& c = d.c[size_t(i)];
    RemoveSprite(c.object);
    std::free(c.picture);
    c = TextChoice{};
  }
  d.count = 0;
  d.pressed = kNoChoicePressed;
}
