// The front end on the test backend: its language texts, the wipes, the menu tick and the
// after-present hook, the menu animation on a datakit stream and on hand-written bytes, the
// music fade-out, and whole runs over a small MENU.PAK: the logos, the choices, the size
// checks, no display, and entries in a row that leave nothing behind.
#include "ui/frontend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "common/gui_input.h"
#include "common/memory_screen.h"
#include "common/process_exit.h"
#include "common/scratch_folder.h"
#include "files/pak.h"
#include "graphics/display.h"
#include "graphics/sprites.h"
#include "datakit/pak_writer.h"
#include "datakit/picture_writer.h"
#include "platform/fake/fake.h"
#include "script/gameclock.h"
#include "shell/input.h"
#include "shell/settings.h"
#include "shell/shell_fixture.h"
#include "shell/timers.h"
#include "ui/gui.h"

namespace {

std::vector<uint8_t> Solid(uint16_t w, uint16_t h, uint16_t colour) {
  return datakit::WritePicture16(w, h, std::vector<uint16_t>(size_t(w) * h, colour));
}

// A 4 x 2 animation: palette, a packed full frame, a chunk of an unknown type, a delta.
datakit::Palette256 TestPalette() {
  // Index i becomes colour 0x1000 + i, so a pixel on the screen tells which index it came from,
  // and no index gives 0. Colours() builds its expected values by the same rule, and the two have
  // to change together.
  datakit::Palette256 p{};
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint16_t(0x1000 + i);
  return p;
}
std::vector<datakit::FlxChunkBytes> TestChunks() {
  // The full frame is written in delta form, as one run over all 8 pixels, and then packed. The
  // last chunk starts at pixel 2 and carries the single index 9, so only the third pixel differs
  // between the two frames. Type 9 is the unknown chunk between them.
  const std::vector<uint8_t> full =
      datakit::WriteDeltaFrame(0, {datakit::DeltaRun{0, {1, 2, 3, 4, 5, 6, 7, 8}}});
  return {datakit::FlxPaletteChunk(TestPalette()),
          datakit::FlxRleChunk(datakit::WriteRleFrame(full)),
          datakit::FlxRawChunk(9, {0xEE, 0xEE, 0xEE}),
          datakit::FlxDeltaChunk(datakit::WriteDeltaFrame(2, {datakit::DeltaRun{0, {9}}}))};
}
// With no arguments the header's count is left to the writer, and the stream reads as 2 frames. A
// given frameCount is put in the header whatever the chunks hold, and truncateTo cuts the finished
// stream to that many bytes.
std::vector<uint8_t> TestFlx(std::optional<uint16_t> frameCount = std::nullopt,
                             std::optional<size_t> truncateTo = std::nullopt) {
  datakit::FlxHeader h;
  h.frameCount = frameCount;
  h.width = 4;
  h.height = 2;
  return datakit::WriteFlxStream(h, TestChunks(), truncateTo);
}

// The picture starts with 4 bytes, the width and then the height, each low byte first. Pixels
// follow as 16-bit values row by row, so pixel 0 is in bytes 4 and 5 and pixel 5 in bytes 14 and
// 15.
uint16_t FramePixel(size_t i) {
  return uint16_t(MenuFramePicture[4 + 2 * i] | (MenuFramePicture[5 + 2 * i] << 8));
}
std::vector<uint16_t> FramePixels() {
  std::vector<uint16_t> v;
  for (size_t i = 0; i < 8; ++i) v.push_back(FramePixel(i));
  return v;
}

// The front end's yield: counts the calls made before the menu window exists (the logo
// steps) and never asks to stop.
int32_t logoYields = 0;
int32_t mostWindows = 0;  // the most toolkit windows open at once while the script ran
int32_t CountingYield() {
  if (FrontEndState.menuWindow == 0) ++logoYields;
  return 0;
}

// The front end keeps its state in globals that outlive a test, so SetUp renews them and TearDown
// undoes what a run may have left. The tests share a screen in memory, a scripted input and a
// scratch folder, into which MENU.PAK is written by its bare name.
class FrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetShellGlobals();
    platform::SetTracing(false);
    CloseAllPaks();
    Renew(ScreenObjectList);
    Renew(FrontEndState);
    Renew(GameClock);
    screen_.Attach(0x4208);
    InitGuiWindows(GuiInputScript::Yield);
    // An empty script is the default: the menu's window meets the end of the script at its first
    // yield, and the front end returns 1. Tests that need input start another script over it.
    StartMenuScript({});
    LanguageVersion = 'E';
    logoYields = 0;
    ASSERT_TRUE(folder_.Enter("vq_frontend_test"));
  }
  // Also cleans up after a run that ended halfway in a data error. Windows are closed from the top
  // down, the window count being the number of the top one, before the toolkit loses its yield.
  void TearDown() override {
    while (GuiState.windowCount > 0) CloseGuiWindow(GuiState.windowCount);
    InitGuiWindows(nullptr);
    GuiInputScript::Get().pointer = 0;
    GuiInputScript::Start({});
    CloseAllPaks();
    StopTimerSlot(1);
    LanguageVersion = 'E';
    // A data error ends the process in the middle of a run; here the test goes on.
    for (uint8_t* p : {FrontEndState.animation, FrontEndState.work, FrontEndState.screenBlock,
                       FrontEndState.logo})
      std::free(p);
    // Renewing drops the four pointers, so it has to come after the frees. Freeing them means that
    // they must be null or heap blocks by now: a test that points one at a vector's memory has to
    // set it back to null first.
    Renew(FrontEndState);
    DisplayState.ScreenPixels = nullptr;
    // After a run that was cut short the backgrounds may still point into the screen block freed
    // above, so they are cleared before anything can draw from them.
    ScreenObjectList.ScreenBackground = nullptr;
    ScreenObjectList.CompositionBackground = nullptr;
    folder_.Leave();
    ResetShellGlobals();
    platform::SetTracing(false);
  }

  // Scripted input for the menu's window, the pointer samples moving the menu's own pointer.
  static void StartMenuScript(std::vector<GuiInputFrame> frames) {
    // The hook is set after the script is started, and it reads the pointer object and picture
    // anew at each yield, because the front end creates the one and the menu tick changes the
    // other while the script is running.
    GuiInputScript::Start(std::move(frames));
    mostWindows = 0;
    GuiInputScript::Get().onYield = [] {
      mostWindows = std::max<int32_t>(mostWindows, GuiState.windowCount);
      GuiInputScript::Get().pointer = FrontEndState.pointerObject;
      GuiInputScript::Get().pointerPicture = FrontEndState.pointerPicture.load();
    };
  }

  // MENU.PAK with every file the front end reads; `change` may replace one of them.
  static void WriteMenuPak(const std::string& bigName = "", size_t bigSize = 0) {
    datakit::PakLayout pak;
    // The entry called bigName is stretched to bigSize with filler bytes, its picture header
    // staying as it was, so only its size is wrong. The default empty name matches no entry, and
    // the archive is then written unchanged.
    auto add = [&](const std::string& name, std::vector<uint8_t> bytes) {
      if (name == bigName) bytes.resize(bigSize, 0x11);
      pak.entries.push_back(datakit::PakEntry(name, std::move(bytes)));
    };
    // Each kind of picture has its own colour, so that a test can tell from one pixel what was
    // drawn there: 0x2104 is the menu screen, 0xF800 the car and 0x001F the loading picture.
    add("VOSK2.BM", Solid(640, 480, 0x2104));
    add("_SAMOCH1.BM", Solid(8, 4, 0xF800));
    add("D1.FLX", TestFlx());
    // Nine pointer pictures, WSK00.BM to WSK08.BM, one for each lean from 0 to 8.
    for (int i = 0; i < 9; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "WSK%02d.BM", i);
      add(name, Solid(4, 4, uint16_t(0x0100 + i)));
    }
    for (int i = 0; i < 40; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "CD%02d.BM", i);
      add(name, Solid(2, 2, 0x07E0));
    }
    add("LADEN.BM", Solid(10, 5, 0x001F));
    for (const char* logo : {"LOGOQX.BM", "LOGO.BM", "LOGOKZ.BM"}) add(logo, Solid(640, 480, 0xFFFF));
    ASSERT_TRUE(datakit::WritePak("MENU.PAK", pak));
  }

  // PakEntryCount answers kIoHandle for a slot that holds no archive. One slot with any other
  // answer means that a run left an archive open.
  static bool AllArchivesFree() {
    for (int32_t i = 0; i < kPakArchiveCount; ++i)
      if (PakEntryCount(i) != kIoHandle) return false;
    return true;
  }

  // A row of the back buffer is kBackBufferWidth pixels long, which is more than the 640 in view,
  // so the offset has to be counted with that width.
  uint16_t Screen(int32_t x, int32_t y) const {
    return screen_.screen[size_t(y) * kBackBufferWidth + size_t(x)];
  }

  MemoryScreen screen_;
  ScratchFolder folder_;
};

// ---------------------------------------------------------------- texts

TEST_F(FrontEndTest, LanguageTextsHoldTheBytesOfEachLanguage) {
  struct Case {
    char language;
    std::vector<std::pair<size_t, std::string>> entries;
  };
  const std::string e14 = "INTRODUCTION IS NOT AVAILABLE|IN THE DEMO.";
  // Texts are compared byte for byte, so letters outside ASCII stand as hex escapes. Some literals
  // are split after an escape because it takes in every hex digit that follows: written in one
  // piece, \x92 and "aduj" would run together as \x92ad.
  const std::vector<Case> cases = {
      {'E', {{0, "/2\x04=MAIN MENU=\x04"}, {1, "Introduction"}, {2, "Load game"},
             {3, "New game"}, {4, "Exit"}, {12, "   Ok   "}, {14, e14}}},
      {'X', {{0, "/2\x04=MAIN MENU=\x04"}, {4, "Exit"}, {14, e14}}},
      {'P', {{0, "/2\x04=MENU GRY=\x04"}, {1, "Wprowadzenie"}, {2, "Za\x92" "aduj gr\x91"},
             {3, "Nowa gra"}, {4, "Wyj\x9E" "cie z gry"}, {12, "   Ok   "},
             {14, "WPROWADZENIE W WERSJI DEMO GRY|JEST NIEDOST\x90" "PNE."}}},
      {'D', {{0, "/2\x04=SPIEL MEN\x9A" "=\x04"}, {1, "Einf\x81" "hrung"}, {2, "Spiel laden"},
             {3, "Neues Spiel"}, {4, "Spiel beenden"}, {12, "   Ok   "},
             {14, "EINF\x9A" "HRUNG IST IN DER DEMO|NICHT VERF\x9A" "GBAR."}}},
  };
  for (const Case& c : cases) {
    // Filled with x first, so that an entry SetLanguageTexts does not write is noticed. Without
    // this the check of the emptied entries could pass on zeros that were there before.
    std::memset(LanguageTexts, 'x', sizeof LanguageTexts);
    LanguageVersion = c.language;
    SetLanguageTexts();
    for (const auto& [entry, text] : c.entries)
      EXPECT_EQ(std::string(LanguageTexts[entry]), text) << c.language << " entry " << entry;
    for (size_t unused : {5u, 11u, 13u, 15u, 16u})
      EXPECT_EQ(LanguageTexts[unused][0], 0) << c.language << ": unused entries are emptied";
  }
}

// ---------------------------------------------------------------- wipes

TEST_F(FrontEndTest, CurtainWipeBlackensEveryVisibleRowAndNothingBeside) {
  // The whole buffer starts out white, so that a row the wipe misses and a pixel it blackens
  // beyond column 639 both show.
  std::fill(screen_.screen.begin(), screen_.screen.end(), 0xFFFF);
  CurtainWipe();
  for (int32_t y = 0; y < 480; ++y) {
    for (int32_t x = 0; x < 640; ++x) ASSERT_EQ(Screen(x, y), 0) << x << "," << y;
    ASSERT_EQ(Screen(640, y), 0xFFFF) << "the back buffer past the view is left alone";
  }
}

// The picture's values come from stepping by 7919 modulo 65535. The two have no common factor, so
// 65535 pixels pass before a value repeats, and the added 1 keeps 0 out. Pixels 0, 1 and 9 get 1,
// 7920 and 5737. Neighbours differ, so a pixel put in the wrong place is found as well as a
// missing one. The largest product, 307199 * 7919, still fits in 32 bits.
TEST_F(FrontEndTest, DissolveInScreenPutsEveryPixelOfThePicture) {
  std::vector<uint8_t> block(kMenuScreenBlockBytes, 0);
  auto* words = reinterpret_cast<uint16_t*>(block.data());
  words[0] = 640, words[1] = 480;
  for (uint32_t p = 0; p < 640u * 480u; ++p) words[2 + p] = uint16_t(1 + (p * 7919u) % 65535u);
  FrontEndState.screenBlock = block.data();
  DissolveInScreen();
  // The block belongs to the local vector. Left in the field, it would be passed to free in
  // TearDown.
  FrontEndState.screenBlock = nullptr;
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 640; ++x)
      ASSERT_EQ(Screen(x, y), words[2 + y * 640 + x]) << "pixel " << x << "," << y << " never came";
}

// The waits of the wipes on the manual time line: the timer service's pump moves time on by
// 1 ms and samples the screen; every wait shows as a run of samples of one drawing state.
struct WaitLog {
  std::function<int64_t()> progress;  // how far the drawing has come
  std::vector<std::pair<int64_t, uint64_t>> waits;  // progress, and the ms the wait took
  uint64_t since = 0;
};
// The timer service takes a plain function without a context argument, so the pump finds its log
// here. It has to be set before InitTimers and stay valid until CloseTimers.
WaitLog* waitLog = nullptr;
// A new entry begins when the progress differs from the last one, and otherwise the current entry
// grows. Five calls in a row at progress 2 give the one entry {2, 5}. Two waits with no drawing
// between them would therefore count as one.
int32_t SamplingPump() {
  WaitLog& log = *waitLog;
  const int64_t now = log.progress();
  if (log.waits.empty() || log.waits.back().first != now) {
    log.waits.push_back({now, 0});
    log.since = fake::NowMs();
  }
  fake::Advance(1);
  log.waits.back().second = fake::NowMs() - log.since;
  return 0;
}

TEST_F(FrontEndTest, CurtainWipeWaitsEverySixRowPairsAndOnceMoreAtTheEnd) {
  std::fill(screen_.screen.begin(), screen_.screen.end(), 0xFFFF);
  WaitLog log;
  // The wipe blackens whole rows, so the black pixels of column 0 are the number of rows done.
  log.progress = [&] {
    int64_t black = 0;
    for (int32_t y = 0; y < 480; ++y) black += Screen(0, y) == 0;
    return black;
  };
  waitLog = &log;
  ASSERT_EQ(InitTimers(SamplingPump), 0);
  CurtainWipe();
  CloseTimers();
  waitLog = nullptr;
  // Step k blackens an even row from the top and an odd row from the bottom, which never meet, so
  // it adds 2 to the progress. The wait at k = 6 comes after seven steps with 14 rows black, the
  // one at k = 234 with 470. The remaining five steps bring 480, where the closing wait is seen.
  ASSERT_EQ(log.waits.size(), 41u) << "k = 0, 6, ... 234, and the closing wait";
  for (size_t i = 0; i < 40; ++i) {
    EXPECT_EQ(log.waits[i].first, int64_t(12 * i + 2)) << "wait " << i << ": rows 2k and 479 - 2k";
    EXPECT_GE(log.waits[i].second, 5u) << "wait " << i;
    EXPECT_LE(log.waits[i].second, 11u) << "wait " << i;
  }
  EXPECT_EQ(log.waits[40].first, 480);
  EXPECT_GE(log.waits[40].second, 50u);
}

TEST_F(FrontEndTest, DissolveInScreenWaitsEvery6400Pixels) {
  std::vector<uint8_t> block(kMenuScreenBlockBytes, 0);
  auto* words = reinterpret_cast<uint16_t*>(block.data());
  words[0] = 640, words[1] = 480;
  std::fill(words + 2, words + 2 + 640 * 480, 0x7BEF);
  FrontEndState.screenBlock = block.data();
  WaitLog log;
  // Counts the picture's single colour over the whole back buffer, so that colour must not be
  // there before the dissolve starts.
  log.progress = [&] {
    return int64_t(std::count(screen_.screen.begin(), screen_.screen.end(), uint16_t(0x7BEF)));
  };
  waitLog = &log;
  ASSERT_EQ(InitTimers(SamplingPump), 0);
  DissolveInScreen();
  CloseTimers();
  waitLog = nullptr;
  FrontEndState.screenBlock = nullptr;
  // 640 * 480 pixels in groups of 6400 give 48 waits, and none follows the last pixel. Each wait
  // comes just after a pixel whose number is a multiple of 6400, so the second one sees 6401
  // pixels. The exact counts also show that no pixel is put twice.
  ASSERT_EQ(log.waits.size(), 48u);
  for (size_t i = 0; i < log.waits.size(); ++i)
    EXPECT_EQ(log.waits[i].first, int64_t(6400 * i + 1)) << "the wait after pixel i = " << 6400 * i;
}

// The pump of a display: every yield of the blend is a present that runs the hook.
std::vector<int32_t> requestsSeen;
// Stands in for the display. A pending request is noted and the hook then clears it, which lets
// the blend go on to its next step, so each step is noted once. As 0 means no request, level 0 is
// sent as 2 on the way in and as 1 on the way out.
int32_t PresentingYield() {
  const int32_t r = FrontEndState.redrawRequest.load();
  if (r != 0) {
    requestsSeen.push_back(r);
    MenuDrawHook();
  }
  return 0;
}

TEST_F(FrontEndTest, TheWindowBlendsInAndOutInElevenStepsEachWaitingForTheHook) {
  WriteMenuPak();
  requestsSeen.clear();
  DisplayState.SetupState = 1;  // a display: the blend waits for its presents
  StartMenuScript({});
  EXPECT_EQ(FrontEnd(0, 0, PresentingYield), 1);
  DisplayState.SetupState = 0;
  const std::vector<int32_t> expected = {2, 5, 8, 11, 14, 17, 20, 23, 26, 29, 32,
                                         31, 28, 25, 22, 19, 16, 13, 10, 7, 4, 1};
  EXPECT_EQ(requestsSeen, expected) << "levels 0, 3 ... 30 in (request k + 2), 30 ... 0 out (k + 1)";
}

// ---------------------------------------------------------------- the menu tick

TEST_F(FrontEndTest, MenuTickBlinksTheCarAndCountsDownOnlyWhileTheMenuIsUp) {
  // The tick counts only with the screen ready, the menu ready and no drawing going on. The car is
  // hidden for five calls, shown from the sixth to the eleventh and hidden again on the twelfth.
  // The countdown from 10 is used up by then, so the last two calls show that it does not go below
  // 0.
  ScreenObjectList.ScreenReady = 1;
  FrontEndState.menuReady = 1;
  FrontEndState.animationCountdown = 10;
  for (int32_t call = 1; call <= 12; ++call) {
    MenuTimerTick();
    EXPECT_EQ(FrontEndState.carShown.load(), call >= 6 && call < 12 ? 1 : 0) << "call " << call;
  }
  EXPECT_EQ(FrontEndState.blinkCount.load(), 0) << "the twelfth call starts the period again";
  EXPECT_EQ(FrontEndState.animationCountdown.load(), 0) << "the countdown stops at 0";

  struct Frozen {
    uint8_t screenReady;
    uint16_t drawing;
    int32_t menuReady;
  };
  // Each row breaks just one of the three conditions. The counters start at 3 and 5, so that even
  // one tick that got through in the ten calls would change them.
  for (const Frozen& f : {Frozen{1, 1, 1}, Frozen{1, 0, 0}, Frozen{0, 0, 1}}) {
    ScreenObjectList.ScreenReady = f.screenReady;
    GuiState.drawingFlag = f.drawing;
    FrontEndState.menuReady = f.menuReady;
    FrontEndState.blinkCount = 3;
    FrontEndState.animationCountdown = 5;
    for (int i = 0; i < 10; ++i) MenuTimerTick();
    EXPECT_EQ(FrontEndState.blinkCount.load(), 3) << "ready " << int(f.screenReady) << " drawing " << f.drawing;
    EXPECT_EQ(FrontEndState.animationCountdown.load(), 5);
  }
  GuiState.drawingFlag = 0;
}

// Lean 4 is upright, 0 and 8 are the ends. Each update compares the mouse with its x at the update
// before: moving right adds 1, moving left takes 1, and at rest the lean goes one step towards 4.
// From 8 at x 190 the rest gives 7, 6, 5, 4 and then stays at 4.
TEST_F(FrontEndTest, PointerLeansWithTheMouseAndStandsUpWhenItRests) {
  ScreenObjectList.ScreenReady = 1;
  FrontEndState.pointerLean = 0;
  FrontEndState.lastMouseX = 100;
  // The mouse x at each 7-tick update, and the lean it gives.
  const std::vector<std::pair<int32_t, int32_t>> steps = {
      {110, 1}, {120, 2}, {130, 3}, {140, 4}, {150, 5}, {160, 6}, {170, 7}, {180, 8}, {190, 8},
      {190, 7}, {190, 6}, {190, 5}, {190, 4}, {190, 4},  // upright within 4 updates
      {180, 3}, {170, 2}, {160, 1}, {150, 0}, {140, 0},
      {140, 1}, {140, 2}, {140, 3}, {140, 4}};
  for (const auto& [x, lean] : steps) {
    InputState.mouseX = x;
    for (int i = 0; i < 6; ++i) MenuTimerTick();
    ASSERT_NE(FrontEndState.pointerPhase.load(), 0) << "the lean changes only every seventh call";
    MenuTimerTick();
    EXPECT_EQ(FrontEndState.pointerLean.load(), lean) << "mouse x " << x;
    EXPECT_EQ(FrontEndState.pointerPicture.load(), MenuPointerPictures[size_t(lean)]);
  }
}

// Answers with a rectangle that begins at (100, 100) and a pointer at (10, 10), so the pointer is
// outside whenever the answer is used.
bool OutsideQuery(platform::DisplayRect& r, int32_t& x, int32_t& y) {
  r = {100, 100, 760, 620};
  x = 10, y = 10;
  return true;
}

TEST_F(FrontEndTest, MenuTickSharesTheGamesPointerWatch) {
  // The query says outside from the start, so the full-screen part also shows that its answer has
  // no effect there.
  SetScreenPointerQuery(&OutsideQuery);
  // Full screen: inside at every call, whatever was said before.
  DisplayState.ModeFlags = 2;
  for (int i = 0; i < 4; ++i) {
    InputState.PointerInside = 0;
    MenuTimerTick();
    EXPECT_EQ(InputState.PointerInside.load(), 1) << "call " << i;
  }
  // In a window every third call asks the query; outside, the buttons are let go.
  DisplayState.ModeFlags = 1;
  // The phase starts at 0, so that the query falls on the third call from here. The button is set
  // as held, because otherwise letting it go could not be seen.
  GameClock.pointerCheckPhase = 0;
  InputState.PointerInside = 1;
  InputState.buttons = 1;
  InputState.left = 1;
  MenuTimerTick();
  MenuTimerTick();
  EXPECT_EQ(InputState.PointerInside.load(), 1);
  MenuTimerTick();
  EXPECT_EQ(InputState.PointerInside.load(), 0);
  EXPECT_EQ(InputState.buttons.load(), 0u);
  EXPECT_EQ(InputState.left.load(), 0);
  SetScreenPointerQuery(nullptr);
}

TEST_F(FrontEndTest, HookClearsTheRedrawRequestAndShowsTheCarAsTheTickSays) {
  std::vector<uint16_t> car(2 + 8 * 4, 0xF800);
  car[0] = 8, car[1] = 4;
  FrontEndState.carObject = AddSprite(car.data(), 1750, kKeepScale, 0, 0, kSceneWidth, kBackBufferHeight, 0);
  MoveSprite(FrontEndState.carObject, 0, 323, car.data(), kKeepScale);
  FrontEndState.carDrawn = 1;
  auto shown = [&] { return ScreenObjectList.Objects[size_t(FindSprite(FrontEndState.carObject))].Shown; };
  // Any request other than 0 would do. It has to survive a call with the screen half drawn, since
  // the blend takes a cleared request as a sign that its step has been presented.
  FrontEndState.redrawRequest = 5;
  ScreenObjectList.ScreenReady = 0;
  MenuDrawHook();
  EXPECT_EQ(FrontEndState.redrawRequest.load(), 5) << "nothing while the screen is half drawn";
  ScreenObjectList.ScreenReady = 1;
  FrontEndState.carShown = 0;
  MenuDrawHook();
  EXPECT_EQ(FrontEndState.redrawRequest.load(), 0);
  EXPECT_EQ(shown(), 0);
  FrontEndState.carShown = 1;
  MenuDrawHook();
  EXPECT_NE(shown(), 0);
}

// ---------------------------------------------------------------- the animation

class MenuAnimationTest : public FrontEndTest {
 protected:
  // The animation code gets bare pointers into data_ and work_, so both vectors must stay
  // unchanged while it plays. Loading again fills them first and then sets the pointers anew, as
  // the old ones may no longer be valid.
  void Load(std::vector<uint8_t> bytes) {
    data_ = std::move(bytes);
    work_.assign(kMenuWorkBytes, 0);
    FrontEndState.animation = data_.data();
    FrontEndState.work = work_.data();
    StartMenuAnimation(uint32_t(data_.size()));
  }
  // Both fields point into this fixture's vectors, and the base TearDown frees whatever they hold,
  // so they are cleared before it runs.
  void TearDown() override {
    FrontEndState.animation = nullptr;
    FrontEndState.work = nullptr;
    FrontEndTest::TearDown();
  }
  std::vector<uint8_t> data_, work_;
};

std::vector<uint16_t> Colours(std::initializer_list<int> indices) {
  std::vector<uint16_t> v;
  for (int i : indices) v.push_back(uint16_t(0x1000 + i));
  return v;
}

TEST_F(MenuAnimationTest, DatakitStreamPlaysBothFrameKindsSkipsTheUnknownChunkAndRestarts) {
  Load(TestFlx());
  ASSERT_EQ(FrontEndState.frameCount, 2);
  EXPECT_EQ(MenuFramePicture[0] | (MenuFramePicture[1] << 8), 4);
  EXPECT_EQ(MenuFramePicture[2] | (MenuFramePicture[3] << 8), 2);
  const std::vector<uint16_t> first = Colours({1, 2, 3, 4, 5, 6, 7, 8});
  const std::vector<uint16_t> second = Colours({1, 2, 9, 4, 5, 6, 7, 8});
  StepMenuAnimation();
  EXPECT_EQ(FramePixels(), first) << "the palette, then the packed frame";
  EXPECT_EQ(FrontEndState.framesShown, 1);
  StepMenuAnimation();
  EXPECT_EQ(FramePixels(), first) << "a chunk of unknown type changes nothing";
  EXPECT_EQ(FrontEndState.framesShown, 1);
  StepMenuAnimation();
  EXPECT_EQ(FramePixels(), second);
  EXPECT_EQ(FrontEndState.framesShown, 2);
  EXPECT_EQ(FrontEndState.streamPosition, data_.size());
  // Clears the 8 pixels and leaves the size in front of them. The two frames differ in only one
  // pixel, so without this a restart that drew just that pixel would pass.
  std::memset(MenuFramePicture + 4, 0, 16);
  StepMenuAnimation();
  EXPECT_EQ(FramePixels(), first) << "the end of the data starts again at byte 20";
  EXPECT_EQ(FrontEndState.framesShown, 1);
}

TEST_F(MenuAnimationTest, AFrameCountThatLiesOrACutChunkRestartsAtTheFirstChunk) {
  // 50 frames claimed, 2 there: the stream still restarts where its data ends.
  Load(TestFlx(50));
  for (int i = 0; i < 20; ++i) {
    StepMenuAnimation();
    ASSERT_LE(FrontEndState.streamPosition, data_.size());
    ASSERT_LE(FrontEndState.framesShown, 2);
  }
  // The last chunk cut short: it is never read, and the stream starts again.
  const size_t whole = TestFlx().size();
  // Three bytes fewer cut into the delta chunk at the end. The first step shows the full frame and
  // the second passes the unknown chunk. The third finds the cut chunk, goes back to the start and
  // shows the full frame within the same step.
  Load(TestFlx(std::nullopt, whole - 3));
  StepMenuAnimation();
  StepMenuAnimation();
  std::memset(MenuFramePicture + 4, 0, 16);
  StepMenuAnimation();
  EXPECT_EQ(FramePixels(), Colours({1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(FrontEndState.framesShown, 1);
}

TEST_F(MenuAnimationTest, HandWrittenStreamWithAPaletteAndADeltaFrame) {
  // The header is 20 bytes and is followed directly by the chunks. Bytes 4, 6 and 8 are the low
  // bytes of the frame count, the width and the height.
  std::vector<uint8_t> b(20, 0);
  b[4] = 1;  // one frame
  b[6] = 2;  // 2 x 1
  b[8] = 1;
  // The length is stored low byte first, 6 + 2 * 256 = 518: the chunk's own 6 bytes and 256
  // colours of 2 bytes. Colour i is 0x8000 + i, so the indices 5 and 6 that end the delta chunk
  // come out as 0x8005 and 0x8006.
  b.insert(b.end(), {4, 0, 6, 2, 0, 0});  // a palette chunk of 518 bytes
  for (int i = 0; i < 256; ++i) b.insert(b.end(), {uint8_t(i), 0x80});
  // A delta chunk: its frame from byte 2, the frame's size the chunk length (14).
  b.insert(b.end(), {1, 0, 14, 0, 0, 0, 0, 0, 0, 0, 0, 2, 5, 6});
  Load(b);
  StepMenuAnimation();
  EXPECT_EQ(FramePixel(0), 0x8005);
  EXPECT_EQ(FramePixel(1), 0x8006);
  EXPECT_EQ(FrontEndState.framesShown, 1);
}

TEST_F(MenuAnimationTest, AFrameTooBigForItsPictureIsADataError) {
  datakit::FlxHeader h;
  h.width = 200;
  h.height = 200;  // 80,004 bytes
  std::vector<uint8_t> bytes = datakit::WriteFlxStream(h, TestChunks());
  fake::Stdout().clear();
  // Load only starts the animation and takes no step, so the size in the header is refused before
  // any frame is unpacked. The chunks themselves hold no more than 8 pixels.
  EXPECT_EQ(ExitCodeOf([&] { Load(bytes); }), 1);
  EXPECT_NE(fake::Stdout().find("File too large: D1.FLX"), std::string::npos) << fake::Stdout();
}

// ---------------------------------------------------------------- music

TEST_F(FrontEndTest, FadeOutMusicAlwaysEndsAndStopsTheChannel) {
  // Going down from 35 in steps of 2 passes from 1 to -1 without meeting 0, and a step of 0 does
  // not lower the volume at all. The fade has to end in both cases.
  Options.SoundOn = 1;
  for (uint16_t volume : {0, 1, 2, 35, 64})
    for (int32_t step : {0, 1, 2}) {
      Options.MusicVol = volume;
      FadeOutMusic(step);  // an unsigned count would never end for 35 and 2
      EXPECT_EQ(IsChannelPlaying(5), 0) << volume << " step " << step;
    }
}

// ---------------------------------------------------------------- whole runs

TEST_F(FrontEndTest, WithNoDisplayThreeEntriesReturnAndLeaveNothingBehind) {
  WriteMenuPak();
  // Several entries in one process, because something left behind by one run may only do harm in
  // the next.
  for (int run = 0; run < 3; ++run) {
    GuiInputScript::Start({});  // the menu's window sees the script end at once: "/0"
    EXPECT_EQ(FrontEnd(0, 0, CountingYield), 1) << "run " << run;
    EXPECT_TRUE(AllArchivesFree()) << "run " << run;
    EXPECT_EQ(TimerSlots[1].id.load(), kFreeSlotId) << "run " << run;
    EXPECT_EQ(AfterPresentHook.load(), &EmptyPresentHook) << "run " << run;
    EXPECT_EQ(GuiState.heapPictures, 0);
    EXPECT_EQ(GuiState.windowCount, 0);
    EXPECT_EQ(FrontEndState.screenBlock, nullptr);
    // Both backgrounds are the black picture, never the freed screen picture.
    ASSERT_EQ(ScreenObjectList.ScreenBackground, BlackScreenPicture);
    ASSERT_EQ(ScreenObjectList.CompositionBackground, BlackScreenPicture);
  }
  EXPECT_EQ(BlackScreenPicture[0], 640);
  EXPECT_EQ(BlackScreenPicture[1], 480);
  for (size_t i = 2; i < 2 + 640u * 480u; ++i) ASSERT_EQ(BlackScreenPicture[i], 0) << i;
}

TEST_F(FrontEndTest, ThePolishBuildShowsTwoLogosTheOthersThree) {
  WriteMenuPak();
  for (const auto& [language, logos] : {std::pair{'E', 3}, std::pair{'P', 2}, std::pair{'D', 3}}) {
    LanguageVersion = language;
    // The counter runs on from entry to entry, so it is set back for each language. The expected
    // totals are 192 yields for three logos and 128 for two.
    logoYields = 0;
    GuiInputScript::Start({});
    EXPECT_EQ(FrontEnd(0, 0, CountingYield), 1);
    EXPECT_EQ(logoYields, logos * 64) << language << ": 32 steps in and 32 out for each logo";
  }
}

// Time stands still unless something moves it on, so the waits between the logo steps end only
// because this pump adds 1 ms at each call.
int32_t ClockPump() {
  fake::Advance(1);
  return 0;
}
std::vector<uint64_t> logoStepTimes;
int32_t TimingYield() {
  if (FrontEndState.menuWindow == 0) logoStepTimes.push_back(fake::NowMs());
  return 0;
}

TEST_F(FrontEndTest, LogoStepsKeepTheirPaceOnTheTimeLine) {
  WriteMenuPak();
  logoStepTimes.clear();
  ASSERT_EQ(InitTimers(ClockPump), 0);
  StartMenuScript({});
  EXPECT_EQ(FrontEnd(0, 0, TimingYield), 1);
  CloseTimers();
  ASSERT_EQ(logoStepTimes.size(), 3u * 64u);
  for (size_t logo = 0; logo < 3; ++logo)
    for (size_t step = 1; step < 64; ++step) {
      // Steps are counted within a logo and begin at 1, so the gap between one logo's last step
      // and the next one's first is not checked. Step 32 is the first of the fade out, and its gap
      // holds both the last 50 ms step and the 500 ms hold.
      const size_t i = logo * 64 + step;
      const uint64_t gap = logoStepTimes[i] - logoStepTimes[i - 1];
      // Fading in a step every 50 ms, then the 500 ms hold, then a step every 30 ms.
      const uint64_t low = step < 32 ? 50 : step == 32 ? 550 : 30;
      EXPECT_GE(gap, low) << "logo " << logo << " step " << step;
      EXPECT_LE(gap, low + 20) << "logo " << logo << " step " << step;
    }
}

TEST_F(FrontEndTest, TheMenusButtonsGiveTheChoices) {
  struct Case {
    const char* what;
    std::vector<GuiInputFrame> input;
    FrontEndChoice choice;
    int32_t windows;
  };
  // Two frames bring the mouse to the point before the button goes down, and a last one follows
  // the release. The four buttons used below stand in one column, 38 pixels apart.
  auto click = [](int32_t x, int32_t y) {
    return std::vector<GuiInputFrame>{{x, y, 0}, {x, y, 0}, {x, y, 1}, {x, y, 0}, {x, y, 0}};
  };
  const std::vector<Case> cases = {
      {"Start", click(320, 305), 2, 1},
      {"Load", click(320, 343), 3, 1},
      {"Quit", click(320, 381), 1, 1},
      {"Esc", {{320, 100, 0, 0, true}}, 1, 1},
      // The message window, then the menu again, which the script's end leaves.
      {"Intro", click(320, 267), 1, 2},
  };
  WriteMenuPak();
  // What the menu screen shows while the menu waits: the 8 x 4 car at (0, 323), nothing of
  // it beside. The corners and the pixels just outside are read from the screen.
  struct Look {
    int32_t x, y;
    bool car;
  };
  const Look carLooks[] = {{0, 323, true},  {7, 323, true},  {0, 326, true},  {7, 326, true},
                           {8, 323, false}, {0, 322, false}, {0, 327, false}, {8, 326, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartMenuScript(c.input);
    std::vector<bool> carSeen;
    // The hook set by StartMenuScript still has to run, as it counts the windows and passes on the
    // menu's pointer. It is copied before being replaced, so that the new hook can call it without
    // calling itself.
    const std::function<void()> shared = GuiInputScript::Get().onYield;
    GuiInputScript::Get().onYield = [&] {
      shared();
      // The look is taken once, at the first yield with the menu window open and ready. If that
      // moment never came, carSeen would stay empty and the size check after the run would fail.
      if (FrontEndState.menuWindow != 0 && FrontEndState.menuReady.load() && carSeen.empty())
        for (const Look& l : carLooks) carSeen.push_back(Screen(l.x, l.y) == 0xF800);
    };
    EXPECT_EQ(FrontEnd(0, 0, CountingYield), c.choice);
    EXPECT_EQ(mostWindows, c.windows);
    EXPECT_TRUE(AllArchivesFree());
    ASSERT_EQ(carSeen.size(), std::size(carLooks));
    for (size_t i = 0; i < carSeen.size(); ++i)
      EXPECT_EQ(carSeen[i], carLooks[i].car) << "car at " << carLooks[i].x << "," << carLooks[i].y;

    // After the menu: a game about to start shows the 10 x 5 loading picture at (215, 200)
    // over the menu screen, unwiped; leaving the program wipes the screen black.
    const bool game = c.choice == 2 || c.choice == 3;
    for (int32_t y = 195; y < 210; ++y)
      for (int32_t x = 210; x < 230; ++x) {
        const bool loading = x >= 215 && x < 225 && y >= 200 && y < 205;
        ASSERT_EQ(Screen(x, y), game ? (loading ? 0x001F : 0x2104) : 0) << x << "," << y;
      }
    for (const auto& [x, y] : {std::pair{100, 100}, std::pair{600, 20}, std::pair{320, 470}})
      EXPECT_EQ(Screen(x, y), game ? 0x2104 : 0) << "the menu screen at " << x << "," << y;
    // The animation's last frame stays drawn at (309, 39), its colour 0 letting the screen
    // through.
    int framePixels = 0;
    // Looks at the 4 x 2 frame with a border of one or two pixels around it. MenuFramePicture
    // still holds the last frame after the run, so the screen is compared with whichever frame
    // that was: (310, 40) is pixel 5.
    for (int32_t y = 38; y < 42; ++y)
      for (int32_t x = 307; x < 315; ++x) {
        const bool inFrame = x >= 309 && x < 313 && y >= 39 && y < 41;
        const uint16_t f = inFrame ? FramePixel(size_t((y - 39) * 4 + (x - 309))) : 0;
        framePixels += f != 0;
        EXPECT_EQ(Screen(x, y), !game ? 0 : f != 0 ? f : 0x2104)
            << "the animation at " << x << "," << y;
      }
    // If all the frame's pixels were 0, the comparison above would pass on the bare menu screen.
    // This makes sure that there was something to see.
    EXPECT_GT(framePixels, 0);
  }
}

TEST_F(FrontEndTest, APictureTooBigForItsSlotIsADataErrorNamingIt) {
  // One byte more than the slot holds is the smallest excess that has to be refused. WSK03.BM is
  // neither the first nor the last pointer picture, so the message must name the entry at fault.
  WriteMenuPak("WSK03.BM", kMenuPointerBytes + 1);
  fake::Stdout().clear();
  EXPECT_EQ(ExitCodeOf([] { FrontEnd(0, 0, CountingYield); }), 1);
  EXPECT_NE(fake::Stdout().find("File too large: WSK03.BM"), std::string::npos) << fake::Stdout();
}

}  // namespace
