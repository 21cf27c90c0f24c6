// The front end: the curtain wipe, the logos, the main menu with its dissolve, music, car,
// animation, leaning pointer and blended window, and the choice it returns.
#include "ui/frontend.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "audio/sound.h"
#include "files/pak.h"
#include "graphics/display.h"
#include "graphics/pictures.h"
#include "graphics/primitives.h"
#include "graphics/sprites.h"
#include "platform/trace.h"
#include "scene/filechecks.h"
#include "scene/scene.h"
#include "script/gameclock.h"
#include "script/gamerun.h"
#include "shell/bytes.h"
#include "shell/input.h"
#include "shell/names.h"
#include "shell/settings.h"
#include "ui/gui.h"

// SetLanguageTexts fills this before anything here reads it. Readers use fixed entry numbers, so
// an entry's position is part of its meaning: 0 is the menu title, 12 the message button.
char LanguageTexts[kLanguageTextCount][kLanguageTextSize] = {};
FrontEndStateData FrontEndState;
// Two 16-bit sizes, then the pixels. Decoded frames are applied onto what is already here, so the
// picture has to survive from one animation step to the next.
uint8_t MenuFramePicture[kMenuFrameBytes] = {};
uint8_t MenuPointerPictures[kMenuPointerSlots][kMenuPointerBytes] = {};

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr int32_t kScreenPixels = 640 * 480;
constexpr int32_t kDissolveStride = 49;  // shares no divisor with 307,200
constexpr int32_t kDissolvePause = 6400;
constexpr int16_t kPointerDepthMenu = 1950, kCarDepth = 1750, kAnimationDepth = 1800,
                  kLoadingDepth = 18;
constexpr int16_t kBackgroundDepth = 16;
constexpr int32_t kLogoSteps = 32;

// A full-size picture in static storage, so it can stand as the screen background after the front
// end's heap buffers are freed. The first two words are width and height; the rest stay 0, which
// is black.
struct BlackPicture {
  uint16_t words[2 + kScreenPixels];
  BlackPicture() : words{} {
    words[0] = 640;
    words[1] = 480;
  }
};
const BlackPicture blackPicture;

uint8_t carPicture[kMenuCarBytes];
uint8_t loadingPicture[kMenuLoadingBytes];
uint8_t extraPictures[kMenuExtraSlots][kMenuExtraBytes];
// Copy of the finished menu window, sizes included. BlendStep needs it because it overwrites the
// window's own picture at each level.
uint16_t scratchPicture[2 + kMenuWindowW * kMenuWindowH];

FrontEndStateData& S = FrontEndState;

struct Text {
  const char* bytes;
  size_t size;
};
// The length comes from the array type, less the closing zero, so the texts need no scan at run
// time.
template <size_t N>
constexpr Text T(const char (&s)[N]) { return {s, N - 1}; }

// Entries 0-4, 12 and 14 for one language; the others stay empty.
struct LanguageTable {
  Text title, intro, load, start, quit, ok, introMessage;
};
constexpr LanguageTable kEnglish{
    T("/2\x04=MAIN MENU=\x04"), T("Introduction"), T("Load game"), T("New game"), T("Exit"),
    T("   Ok   "), T("INTRODUCTION IS NOT AVAILABLE|IN THE DEMO.")};
// Some literals are split because a hex escape takes in all hex digits after it: without the
// break, "\x92" followed by "aduj" would swallow the "a" as part of the number.
constexpr LanguageTable kPolish{
    T("/2\x04=MENU GRY=\x04"), T("Wprowadzenie"), T("Za\x92" "aduj gr\x91"), T("Nowa gra"),
    T("Wyj\x9E" "cie z gry"), T("   Ok   "),
    T("WPROWADZENIE W WERSJI DEMO GRY|JEST NIEDOST\x90" "PNE.")};
constexpr LanguageTable kGerman{
    T("/2\x04=SPIEL MEN\x9A" "=\x04"), T("Einf\x81" "hrung"), T("Spiel laden"), T("Neues Spiel"),
    T("Spiel beenden"), T("   Ok   "),
    T("EINF\x9A" "HRUNG IST IN DER DEMO|NICHT VERF\x9A" "GBAR.")};

// Clears the whole entry and copies at most kLanguageTextSize - 1 bytes, so the entry ends in a
// zero even when the text is too long and gets cut. The caller keeps entry below
// kLanguageTextCount.
void Put(size_t entry, Text t) {
  std::memset(LanguageTexts[entry], 0, kLanguageTextSize);
  std::memcpy(LanguageTexts[entry], t.bytes, std::min(t.size, kLanguageTextSize - 1));
}

uint8_t* Allocate(uint32_t bytes) {
  auto* p = static_cast<uint8_t*>(std::calloc(bytes, 1));
  if (!p) FatalError("Not enough memory for the main menu");
  return p;
}

// Nulling each pointer makes a second call harmless and lets the animation functions see that
// their data is gone. The screen backgrounds must point elsewhere first, since they refer to
// S.screenBlock.
void FreeBuffers() {
  for (uint8_t** p : {&S.animation, &S.work, &S.screenBlock, &S.logo}) {
    std::free(*p);
    *p = nullptr;
  }
}

// Reads a picture into its place: too big for it, or claiming more pixels than it holds,
// is a data error naming the file.
int32_t LoadMenuPicture(const char* name, void* buffer, uint32_t capacity) {
  // A negative size is a failed load: the buffer's header is then not checked and the negative
  // value goes back to the caller.
  const int32_t size = LoadArchivePicture(S.archive, name, buffer, capacity);
  if (size >= 0) CheckPictureHeader(name, static_cast<const uint8_t*>(buffer), size_t(size),
                                    PictureKind::Picture16);
  return size;
}

// Without a yield function the answer is no; otherwise asking also runs the yield once, so loops
// that call this keep the pump going.
bool Stop() { return S.yield && S.yield() != 0; }

// Uses S.screenBlock as its working picture and fades S.logo itself to black, so both are spent
// afterwards: the next logo is loaded afresh, and FrontEnd has to reload the menu background. A
// quit leaves at once, in mid-fade.
void ShowLogo(const char* name) {
  LoadMenuPicture(name, S.logo, kMenuLogoBytes);
  // The screen picture starts black and fades to the logo, then the logo fades to black.
  auto* screen = reinterpret_cast<uint16_t*>(S.screenBlock);
  auto black = [&] {
    std::memset(screen + 2, 0, size_t(kScreenPixels) * 2);
  };
  // FadeStep walks the sizes of its target: the logo is held to the screen picture's.
  StoreLe16(S.logo, 640);
  StoreLe16(S.logo + 2, 480);
  black();
  for (int32_t i = 0; i < kLogoSteps; ++i) {
    MarkTime();
    FadeStep(S.logo, screen);
    DrawPicture16(0, 0, screen);
    if (Stop()) return;
    // Measured from MarkTime, so fading and drawing count towards the 50 ms. That is 10 ticks, and
    // the wait ends when more than 10 have passed: 32 steps take about 1.7 seconds.
    WaitSinceMark(50);
  }
  Delay(500);
  // The screen picture changes roles here: cleared, it becomes the black target that the logo is
  // faded towards.
  black();
  for (int32_t i = 0; i < kLogoSteps; ++i) {
    MarkTime();
    FadeStep(screen, S.logo);
    DrawPicture16(0, 0, S.logo);
    if (Stop()) return;
    WaitSinceMark(30);
  }
}

// The sizes go in after the fill, which covers them too. From here on the screen lists refer to
// S.screenBlock, so it may not be freed until they are pointed elsewhere.
void InitScreenPicture() {
  std::memset(S.screenBlock, 200, kMenuScreenBlockBytes);
  StoreLe16(S.screenBlock, 640);
  StoreLe16(S.screenBlock + 2, 480);
  ScreenObjectList.ScreenBackground = S.screenBlock;
  ScreenObjectList.CompositionBackground = S.screenBlock;
}

// The archive stays open on return, because the logos and the second load of the background still
// read from it; FrontEnd closes it.
void LoadMenuPak() {
  CopyText(AppPaths.SharedName, AppPaths.InstallDir);
  AppendText(AppPaths.SharedName, "MENU.PAK");
  S.archive = OpenPak(AppPaths.SharedName, nullptr);
  if (S.archive < 0) SceneDataError("Cannot open %s\n", AppPaths.SharedName);
  LoadMenuPicture("VOSK2.BM", S.screenBlock, kMenuScreenBlockBytes);
  LoadMenuPicture("_SAMOCH1.BM", carPicture, kMenuCarBytes);
  const int32_t animation = LoadArchivePicture(S.archive, "D1.FLX", S.animation, kMenuAnimationBytes);
  for (size_t i = 0; i < kMenuPointerSlots; ++i)
    LoadMenuPicture(MakeNumberedName("WSK", int16_t(i), ".BM", 2), MenuPointerPictures[i],
                    kMenuPointerBytes);
  for (size_t i = 0; i < kMenuExtraSlots; ++i)
    LoadMenuPicture(MakeNumberedName("CD", int16_t(i), ".BM", 2), extraPictures[i], kMenuExtraBytes);
  LoadMenuPicture("LADEN.BM", loadingPicture, kMenuLoadingBytes);
  // A failed load is passed on as size 0; cast directly, a negative result would become a huge
  // unsigned size.
  StartMenuAnimation(animation < 0 ? 0 : uint32_t(animation));
}

// Waits until the hook has shown the window at this level. With no display no present
// runs the hook, and a present that never comes is not waited for long.
void RequestRedraw(int32_t request) {
  S.redrawRequest.store(request, kRelaxed);
  const uint64_t start = ReadCycleCounter();
  // In nanoseconds, the unit ReadCycleCounter returns.
  const uint64_t limit = uint64_t(kMenuBlendWaitMs) * 1'000'000ull;
  while (S.redrawRequest.load(kRelaxed) != 0) {
    if (DisplayState.SetupState.load() == 0 || Stop() || ReadCycleCounter() - start > limit) {
      // Giving up does the hook's work here: the panel is moved and the request cleared, so the
      // blend goes on and no stale request is left behind.
      MovePanel(GuiWindows[S.menuWindow - 1u].object, kMenuWindowX, kMenuWindowY);
      S.redrawRequest.store(0, kRelaxed);
      return;
    }
  }
}

// Each level starts from a fresh redraw of what lies beneath the window, then blends the scratch
// copy over it, so the levels do not pile up. ScreenReady is 0 while the picture is half built,
// which keeps MenuDrawHook out; it must be 1 again before RequestRedraw, or the hook would ignore
// the request and the wait would run to its limit.
void BlendStep(int32_t level, int32_t request) {
  GuiWindow& w = GuiWindows[S.menuWindow - 1u];
  ScreenObjectList.ScreenReady = 0;
  RedrawArea(kMenuWindowX, kMenuWindowY, int16_t(kMenuWindowW), int16_t(kMenuWindowH),
             kBackgroundDepth, 0, 0, kMenuWindowW, w.picture, 0);
  BlendPicture16(int16_t(level), scratchPicture, w.picture);
  ScreenObjectList.ScreenReady = 1;
  RequestRedraw(request);
}

// Has to run before the first BlendStep of a series, which destroys the window's picture. The
// window's pixels carry no sizes, so the two header words are added here.
void CopyWindowToScratch() {
  const GuiWindow& w = GuiWindows[S.menuWindow - 1u];
  scratchPicture[0] = kMenuWindowW;
  scratchPicture[1] = kMenuWindowH;
  std::memcpy(scratchPicture + 2, w.picture, size_t(kMenuWindowW) * kMenuWindowH * 2);
}

// The button names given here are the strings RunMenu compares, so change both together. Texts 3
// and 2 are swapped on purpose of layout: "Start" stands above "Load". Rows are 38 apart, 34 of
// button and 4 of gap.
uint16_t OpenMenuWindow() {
  const uint16_t w = OpenGuiWindow(kMenuWindowX, kMenuWindowY, kMenuWindowW, kMenuWindowH, 0);
  if (w == 0) FatalError("No window for the main menu");
  TintWindow(w, 31, 2);
  WindowText(w, 1, 0, 16, 1, 0xFFE0, 0, "%s", LanguageTexts[0]);
  const int16_t x = int16_t(CentreOffset(kMenuWindowW, 180) - 1);
  AddButton(w, x, 60, 180, 34, 1, 0, LanguageTexts[1], "Intro");
  AddButton(w, x, 98, 180, 34, 1, 0, LanguageTexts[3], "Start");
  AddButton(w, x, 136, 180, 34, 1, 0, LanguageTexts[2], "Load");
  AddButton(w, x, 174, 180, 34, 1, 0, LanguageTexts[4], "Quit");
  return w;
}

// Returns 2 for a new game, 3 for loading and 1 for leaving, which also covers a cleared
// choiceFlag and a quit from the yield. The introduction button only shows its message and stays
// in the loop, as does a result that matches nothing.
FrontEndChoice RunMenu() {
  const uint16_t w = S.menuWindow;
  for (;;) {
    const char* r = RunGuiWindow(w);
    if (ResultIs(w, "Intro", r)) {
      // Holds the blinking car and the animation still while the message is up.
      S.menuReady.store(0, kRelaxed);
      MessageWindow(LanguageTexts[14], 1, 1, LanguageTexts[12], 1, 0xFFE0);
      S.menuReady.store(1, kRelaxed);
      continue;
    }
    if (ResultIs(w, "Start", r)) return 2;
    if (ResultIs(w, "Load", r)) return 3;
    if (ResultIs(w, "Quit", r) || GuiState.choiceFlag != 1 || Stop()) return 1;
  }
}

// The current frame straight onto the screen, colour 0 left out, inside the back buffer.
void DrawFrameOnScreen(const uint8_t* picture, int16_t x, int16_t y) {
  uint16_t* screen = DisplayState.ScreenPixels;
  if (!screen || DisplayState.ScreenPitch <= 0) return;
  Picture16 p;
  if (!ReadPicture16(picture, kMenuFrameBytes, p)) return;
  // Trims only at the right and bottom edges, so x and y must not be negative.
  const int32_t w = std::min<int32_t>(p.Width, DisplayState.ScreenPitch - x);
  const int32_t h = std::min<int32_t>(p.Height, kBackBufferHeight - y);
  if (w <= 0 || h <= 0) return;
  // The source stride stays the picture's full width even when w was trimmed; otherwise the rows
  // would shear.
  BlitRectKey(0, 0, int16_t(w), int16_t(h), p.Width, reinterpret_cast<const uint16_t*>(picture) + 2,
              x, y, uint16_t(DisplayState.ScreenPitch), screen);
  MarkScreenRows(y, y + h);
}

}  // namespace

const uint16_t* const BlackScreenPicture = blackPicture.words;

void SetLanguageTexts() {
  const LanguageTable& t =
      LanguageVersion == 'P' ? kPolish : LanguageVersion == 'D' ? kGerman : kEnglish;
  for (char(&e)[kLanguageTextSize] : LanguageTexts) std::memset(e, 0, sizeof e);
  Put(0, t.title);
  Put(1, t.intro);
  Put(2, t.load);
  Put(3, t.start);
  Put(4, t.quit);
  Put(12, t.ok);
  Put(14, t.introMessage);
}

// Two sets of rows close over each other: k = 0 blackens rows 0 and 479, k = 239 rows 478 and 1.
// Even rows come from the top and odd rows from the bottom, so together they cover all 480. The
// pause falls on every sixth pass, 40 times in all.
void CurtainWipe() {
  for (int32_t k = 0; k < 240; ++k) {
    for (int16_t x = 0; x < 640; ++x) {
      PutPixel(x, int16_t(2 * k), 0);
      PutPixel(x, int16_t(479 - 2 * k), 0);
    }
    if (k % 6 == 0) Delay(5);
  }
  Delay(50);
}

void DissolveInScreen() {
  const auto* pixels = reinterpret_cast<const uint16_t*>(S.screenBlock) + 2;
  for (int32_t i = 0; i < kScreenPixels; ++i) {
    // Steps of 49 wrapped at 307,200 reach each pixel exactly once in a scattered order. For
    // example i = 14 gives 686, which is x 46, y 1, and i = 6270 gives 307,230, which wraps to 30.
    const int32_t p = int32_t((int64_t(kDissolveStride) * i) % kScreenPixels);
    PutPixel(int16_t(p % 640), int16_t(p / 640), pixels[p]);
    if (i % kDissolvePause == 0) Delay(5);
  }
}

// A stream that cannot be read leaves a picture of 0 by 0 and no frames. The size check comes
// before the sizes are stored, because StepMenuAnimation takes its pixel count from them.
void StartMenuAnimation(uint32_t size) {
  S.streamSize = size;
  S.streamPosition = kMenuAnimationStart;
  S.framesShown = 0;
  S.frameCount = 0;
  std::memset(MenuFramePicture, 0, sizeof MenuFramePicture);
  FlxStream stream;
  if (!S.animation || !ReadFlxStream(S.animation, size, stream)) return;
  if (Picture16Bytes(stream.Width, stream.Height) > kMenuFrameBytes)
    SceneDataError("File too large: %s\n", "D1.FLX");
  S.frameCount = stream.FrameCount;
  StoreLe16(MenuFramePicture, stream.Width);
  StoreLe16(MenuFramePicture + 2, stream.Height);
}

void StepMenuAnimation() {
  FlxStream stream;
  if (!S.animation || !ReadFlxStream(S.animation, S.streamSize, stream)) return;
  // The end of the data, or a chunk that would run past it, starts the stream again.
  auto chunkAt = [&](FlxChunk& c) {
    // After a rewind the read is tried just once more; if the first chunk is unreadable too, the
    // step gives up instead of looping.
    if (ReadFlxChunk(stream, S.streamPosition, c)) return true;
    S.streamPosition = kMenuAnimationStart;
    S.framesShown = 0;
    return ReadFlxChunk(stream, S.streamPosition, c);
  };
  FlxChunk chunk;
  if (!chunkAt(chunk)) return;
  // A palette is taken together with the chunk after it, so it does not cost a step of its own.
  if (chunk.Type == kFlxPalette) {
    ReadFlxPalette(chunk, S.framePalette);
    S.streamPosition = uint32_t(chunk.Next);
    if (!chunkAt(chunk)) return;
  }
  const uint16_t w = Le16(MenuFramePicture), h = Le16(MenuFramePicture + 2);
  auto* pixels = reinterpret_cast<uint16_t*>(MenuFramePicture) + 2;
  const size_t pixelCount = size_t(w) * h;
  // The unpacked data is itself in delta form, hence the same ApplyDelta as below. A frame that
  // fails to unpack is still counted, which keeps framesShown in step with the stream.
  if (chunk.Type == kFlxRleFrame && chunk.Frame) {
    RleFrame rle;
    if (ReadRleFrame(chunk.Frame, chunk.FrameBytes, rle) && rle.Size <= kMenuWorkBytes &&
        UnpackFrameRle(chunk.Frame, chunk.FrameBytes, S.work, kMenuWorkBytes))
      ApplyDelta(S.work, rle.Size, pixels, pixelCount, S.framePalette);
    ++S.framesShown;
  } else if (chunk.Type == kFlxDeltaFrame && chunk.Frame) {
    ApplyDelta(chunk.Frame, chunk.FrameBytes, pixels, pixelCount, S.framePalette);
    ++S.framesShown;
  }
  // While the menu is not ready the frame is decoded but the sprite is not placed.
  if (S.menuReady.load(kRelaxed))
    MoveSprite(S.animationObject, kMenuAnimationX, kMenuAnimationY, MenuFramePicture, kKeepScale);
  S.streamPosition = uint32_t(chunk.Next);
}

// Channel volume is twice the option's value. The last call sets the exact target, which the steps
// may miss: with target 10 and step 3 they reach 9. An inStep of 0 or less goes straight to full
// volume.
void FadeToMusic(const char* path, const char* /*name*/, int32_t outStep, int32_t inStep) {
  if (!S.soundOn) return;
  FadeOutMusic(outStep);
  PlayStream(5, path, 0, 0, 0x1016, 44100, 127);
  SetChannelVolume(5, 0);
  const int32_t target = Options.MusicVol;
  if (inStep > 0)
    for (int32_t v = 0; v < target; v += inStep) {
      SetChannelVolume(5, 2 * v);
      Delay(10);
    }
  SetChannelVolume(5, 2 * target);
}

// Step 0 stops the music at once. With volume 7 and step 2 the loop sets 14, 10 and 6, then ends
// because 1 - 2 is below 0; with volume 6 it ends on meeting 2.
void FadeOutMusic(int32_t step) {
  if (!Options.SoundOn) return;
  // Signed: an odd volume and an even step pass 0 instead of meeting the step.
  if (step != 0)
    for (int32_t v = Options.MusicVol; v != step && v - step >= 0; v -= step) {
      SetChannelVolume(5, 2 * v);
      Delay(10);
    }
  StopChannel(5);
}

// Runs on the timer thread every 17 ms, so it only sets atomics for MenuDrawHook to act on and
// leaves the sprites alone.
void MenuTimerTick() {
  if (ScreenObjectList.ScreenReady.load(kRelaxed)) {
    if (GuiState.drawingFlag.load(kRelaxed) == 0 && S.menuReady.load(kRelaxed)) {
      const int32_t blink = S.blinkCount.fetch_add(1, kRelaxed) + 1;
      const int32_t countdown = S.animationCountdown.load(kRelaxed);
      // Written here only while it is not 0, and by the hook only when it is 0, so the two threads
      // do not overwrite each other's value.
      if (countdown != 0) S.animationCountdown.store(countdown - 1, kRelaxed);
      // The car is on for six ticks and off for six, about 100 ms each.
      if (blink == 6) S.carShown.store(1, kRelaxed);
      if (blink >= 12) {
        S.carShown.store(0, kRelaxed);
        S.blinkCount.store(0, kRelaxed);
      }
    }
    const int32_t phase = S.pointerPhase.fetch_add(1, kRelaxed) + 1;
    if (phase >= 7) {
      const int32_t x = InputState.mouseX.load(kRelaxed);
      const int32_t last = S.lastMouseX.load(kRelaxed);
      int32_t lean = S.pointerLean.load(kRelaxed);
      // Every seventh tick the lean moves one picture towards the mouse's direction, within 0 to 8
      // as it is an index, and a still mouse lets it drift back to 4: from 6 it goes to 5, then 4.
      if (x > last) lean = std::min(lean + 1, 8);
      else if (x < last) lean = std::max(lean - 1, 0);
      else lean += lean < 4 ? 1 : lean > 4 ? -1 : 0;
      S.pointerLean.store(lean, kRelaxed);
      S.lastMouseX.store(x, kRelaxed);
      S.pointerPicture.store(MenuPointerPictures[size_t(lean)], kRelaxed);
      S.pointerPhase.store(0, kRelaxed);
    }
  }
  PointerCheck();
}

// Called after a present. It carries out what the timer tick has only noted: car, animation frame,
// pending window redraw and pointer.
void MenuDrawHook() {
  if (!ScreenObjectList.ScreenReady.load(kRelaxed)) return;
  const int32_t car = S.carShown.load(kRelaxed);
  // Compared with what was last drawn, so the sprite is touched only on a change.
  if (car != S.carDrawn) {
    car ? ShowSprite(S.carObject) : HideSprite(S.carObject);
    S.carDrawn = car;
  }
  if (GuiState.drawingFlag.load(kRelaxed) == 0 && S.animationCountdown.load(kRelaxed) == 0 &&
      S.menuReady.load(kRelaxed)) {
    S.animationCountdown.store(3, kRelaxed);
    if (S.framesShown >= S.frameCount) {
      S.streamPosition = kMenuAnimationStart;
      S.framesShown = 0;
    }
    StepMenuAnimation();
  }
  if (S.redrawRequest.load(kRelaxed) != 0) {
    if (S.menuWindow != 0)
      MovePanel(GuiWindows[S.menuWindow - 1u].object, kMenuWindowX, kMenuWindowY);
    // Cleared after the move, since RequestRedraw takes 0 to mean the level has been shown.
    S.redrawRequest.store(0, kRelaxed);
  }
  if (InputState.PointerInside.load(kRelaxed) == 0) {
    HideSprite(S.pointerObject);
  } else {
    MoveSpriteAlt(S.pointerObject, int16_t(InputState.mouseX.load(kRelaxed)),
                  int16_t(InputState.mouseY.load(kRelaxed)), S.pointerPicture.load(kRelaxed),
                  kKeepScale);
  }
}

FrontEndChoice FrontEnd(int32_t soundOn, platform::WindowHandle window, YieldFn yield) {
  platform::Trace("FrontEnd " + std::to_string(soundOn));
  S.window = window;
  S.yield = yield;
  Options.SoundOn = uint16_t(soundOn);
  S.soundOn = soundOn;
  GuiState.heapPictures = 1;

  SetLanguageTexts();
  CurtainWipe();

  S.animation = Allocate(kMenuAnimationBytes);
  S.work = Allocate(kMenuWorkBytes);
  S.screenBlock = Allocate(kMenuScreenBlockBytes);
  S.logo = Allocate(kMenuLogoBytes);
  std::memset(MenuFramePicture, 0, sizeof MenuFramePicture);
  InitScreenPicture();
  LoadMenuPak();

  S.animationCountdown.store(10, kRelaxed);
  S.blinkCount.store(0, kRelaxed);
  S.carShown.store(0, kRelaxed);
  S.carDrawn = 0;
  S.pointerPhase.store(0, kRelaxed);
  S.pointerLean.store(0, kRelaxed);
  S.lastMouseX.store(InputState.mouseX.load(kRelaxed), kRelaxed);
  S.pointerPicture.store(MenuPointerPictures[0], kRelaxed);
  S.menuReady.store(0, kRelaxed);
  S.redrawRequest.store(0, kRelaxed);
  S.menuWindow = 0;

  constexpr int16_t kClipX1 = kSceneWidth, kClipY1 = kBackBufferHeight;
  S.pointerObject = AddSprite(MenuPointerPictures[0], kPointerDepthMenu, kKeepScale, 0, 0, kClipX1, kClipY1, 0);
  S.carObject = AddSprite(carPicture, kCarDepth, kKeepScale, 0, 0, kClipX1, kClipY1, 0);
  S.animationObject = AddSprite(MenuFramePicture, kAnimationDepth, kKeepScale, 0, 0, kClipX1, kClipY1, 0);
  S.loadingObject = AddSprite(loadingPicture, kLoadingDepth, kKeepScale, 0, 0, kClipX1, kClipY1, 0);
  // Started only once the atomics above are reset, because the callback may run straight away.
  StartTimerSlot(1, 17, MenuTimerTick, 1);
  Options.ShowIntro = 0;

  ShowLogo("LOGOQX.BM");
  if (LanguageVersion != 'P') ShowLogo("LOGO.BM");
  ShowLogo("LOGOKZ.BM");

  // ShowLogo used this buffer for its fades, so the background is loaded again before
  // DissolveInScreen reads it.
  LoadMenuPicture("VOSK2.BM", S.screenBlock, kMenuScreenBlockBytes);
  // With menuReady still 0 this only decodes the first frame.
  StepMenuAnimation();
  CopyText(AppPaths.SharedName, AppPaths.InstallDir);
  AppendText(AppPaths.SharedName, "MUSIC\\TR02-22.PMS");
  char music[kSharedNameSize];
  CopyText(music, AppPaths.SharedName);
  FadeToMusic(music, "TR02-22.PMS", 0, 1);
  DissolveInScreen();
  MoveSprite(S.carObject, kMenuCarX, kMenuCarY, carPicture, kKeepScale);
  S.carDrawn = 1;
  AfterPresentHook = MenuDrawHook;

  S.menuWindow = OpenMenuWindow();
  CopyWindowToScratch();
  S.menuReady.store(0, kRelaxed);
  ScreenObjectList.ScreenBackground = S.screenBlock;
  ScreenObjectList.CompositionBackground = S.screenBlock;
  // Eleven levels, 0 to 30. The request value only has to differ from 0, which means none pending;
  // this is why the closing loop passes k + 1.
  for (int32_t k = 0; k <= 30; k += 3) BlendStep(k, k + 2);
  S.menuReady.store(1, kRelaxed);

  const FrontEndChoice choice = RunMenu();

  // Copied again, as the window's picture now holds the last blend and whatever was drawn on it
  // since.
  CopyWindowToScratch();
  S.menuReady.store(0, kRelaxed);
  for (int32_t k = 30; k >= 0; k -= 3) BlendStep(k, k + 1);
  CloseGuiWindow(S.menuWindow);
  S.menuWindow = 0;
  FadeOutMusic(2);

  ClosePak(S.archive);
  S.archive = -1;
  StopTimerSlot(1);
  HideSprite(S.pointerObject);
  HideSprite(S.carObject);
  ScreenObjectList.ScreenReady = 0;
  HideSprite(S.animationObject);
  // With its sprite hidden, the last frame is put directly on the screen so that it stays visible
  // while the menu is taken down.
  DrawFrameOnScreen(MenuFramePicture, kMenuAnimationX, kMenuAnimationY);
  if (choice == 2 || choice == 3) DrawPicture16(215, 200, loadingPicture);
  ScreenObjectList.ScreenReady = 1;
  AfterPresentHook = EmptyPresentHook;

  // No redraw before the game run's set-up may read the freed screen picture.
  ScreenObjectList.ScreenBackground = BlackScreenPicture;
  ScreenObjectList.CompositionBackground = BlackScreenPicture;
  FreeBuffers();
  GuiState.heapPictures = 0;
  if (choice == 1) CurtainWipe();
  return choice;
}
