// The window toolkit on the test backend: window geometry and picture storage, the frame
// painters' pixel maps, RunGuiWindow driven by scripted input (buttons, Enter, Esc, hot
// keys, toggles, preselection), sliders with their live effects on the mixer, the ready-made
// message, question and choice windows, and the file dialogs' edit line.
#include "ui/gui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "common/gui_input.h"
#include "common/memory_screen.h"
#include "graphics/display.h"
#include "graphics/fonts.h"
#include "graphics/sprites.h"
#include "graphics/tables.h"
#include "platform/fake/fake.h"
#include "script/gamerun.h"
#include "shell/input.h"
#include "shell/timers.h"

namespace {

constexpr uint16_t kScene = 0x8C71;  // the scene background's colour
constexpr uint16_t kText1 = 0x001F, kText2 = 0xFFFF;

// Destroys a global and builds it again in the same storage, so every member is back at its
// initial value while pointers and references to the global stay usable.
template <typename T>
void Renew(T& global) {
  global.~T();
  new (&global) T();
}

// Builds a picture in the layout the toolkit reads: two header words, width and height, then w x h
// pixels in rows. Solid16(14, 29, c) gives 2 + 406 = 408 words, 816 bytes.
std::vector<uint16_t> Solid16(uint16_t w, uint16_t h, uint16_t colour) {
  std::vector<uint16_t> p(2 + size_t(w) * h, colour);
  p[0] = w, p[1] = h;
  return p;
}

uint16_t Width(uint16_t font, const char* text) { return FontTextWidth(int16_t(font), text); }
// Rounds up to the next even number as the toolkit does with widths: 101 becomes 102 and 100
// stays. Expected sizes below go through it, because they come from text widths that may be odd.
uint16_t EvenUp(uint32_t v) { return uint16_t(v + (v & 1)); }

// Gives each test a memory screen filled with kScene, a view offset of 0 and a pointer sprite,
// with the input taken from a script. The toolkit keeps its state in globals, so SetUp resets what
// an earlier test may have changed.
class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list is emptied before the pointer sprite is added below; the other way round the
    // pointer would be wiped out with the rest.
    Renew(ScreenObjectList);
    screen_.Attach(kScene);
    DisplayState.ViewX = 0;
    DisplayState.ViewY = 0;
    // A null arena is the default here. Tests about the arena's picture slabs point this at their
    // own arena_ after SetUp.
    GameArena.secondPicture = nullptr;
    Renew(InterfacePictures);
    // Held in a member because both AddSprite and StartScriptedToolkit get a pointer into it, so
    // the pixels have to last through the whole test.
    pointerPicture_ = Solid16(1, 1, 0xFFFF);
    const uint16_t pointer = AddSprite(pointerPicture_.data(), kPointerDepth, kKeepScale, 0, 0,
                                       kSceneWidth, kBackBufferHeight, 0);
    StartScriptedToolkit(pointer, pointerPicture_.data());
    GuiState.heapPictures = 0;
    GuiState.musicOff = 0;
  }
  void TearDown() override {
    // The toolkit is stopped before the globals below are cleared, while the screen and the
    // picture memory still exist.
    StopScriptedToolkit();
    // These globals point into members of the fixture, which die after TearDown. Clearing them
    // keeps a later test from reaching freed memory.
    DisplayState.ScreenPixels = nullptr;
    DisplayState.ViewX = 0;
    GameArena.secondPicture = nullptr;
  }

  // Window and control numbers start at 1, and 0 means none, so each is lowered by 1 to index its
  // array. Passing 0 would index far outside it.
  static GuiWindow& Win(uint16_t n) { return GuiWindows[n - 1u]; }
  static GuiControl& Ctl(uint16_t n, uint16_t i) { return GuiWindows[n - 1u].controls[i - 1u]; }
  uint16_t Screen(int32_t x, int32_t y) const {
    // Coordinates are those of the back buffer, whose rows are kBackBufferWidth pixels long. While
    // the view offset is 0 they equal screen coordinates.
    return screen_.screen[size_t(y) * kBackBufferWidth + size_t(x)];
  }

  MemoryScreen screen_;
  std::vector<uint16_t> pointerPicture_;
  std::vector<uint8_t> arena_;  // outlives the windows that TearDown closes
};

// ---------------------------------------------------------------- geometry

TEST_F(GuiTest, WindowsTakeEvenWidthsTheViewOffsetTheirDepthsAndAtMostTen) {
  struct Case {
    const char* what;
    int16_t x, y;
    uint16_t w, h, centred;
    int32_t viewX, viewY;
    int16_t wantX, wantY;
    uint16_t wantW;
  };
  // Centring takes half the spare room, rounded down and never below 0, and then adds the view.
  // 440 x 380 on 640 x 480 gives 100 and 50, and the view's 200 makes x 300. For 700 x 500 the
  // spare room is negative, so both stay 0 instead of -30 and -10.
  const Case cases[] = {
      {"an odd width is raised", 10, 20, 101, 50, 0, 0, 0, 10, 20, 102},
      {"an even width stays", 10, 20, 100, 50, 0, 0, 0, 10, 20, 100},
      {"the view offset is added", 10, 20, 100, 50, 0, 300, 5, 310, 25, 100},
      {"centred on the screen, then the view", 7, 7, 440, 380, 1, 200, 0, 300, 50, 440},
      {"centred with an odd width", 0, 0, 101, 81, 1, 0, 0, 269, 199, 102},
      {"centred wider than the screen", 0, 0, 700, 500, 1, 0, 0, 0, 0, 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DisplayState.ViewX = c.viewX;
    DisplayState.ViewY = c.viewY;
    const uint16_t n = OpenGuiWindow(c.x, c.y, c.w, c.h, c.centred);
    // Each case closes its window, so the next one opens as number 1 again, which is also why the
    // depth below is 1050 in every case.
    ASSERT_EQ(n, 1);
    EXPECT_EQ(Win(1).x, c.wantX);
    EXPECT_EQ(Win(1).y, c.wantY);
    EXPECT_EQ(Win(1).w, c.wantW);
    EXPECT_EQ(Win(1).depth, 1050);
    CloseGuiWindow(n);
    EXPECT_EQ(GuiState.windowCount, 0);
  }
  DisplayState.ViewX = 0;
  DisplayState.ViewY = 0;

  // Each window lies 50 above the one before it. Control ids use the numbers in between: window 2
  // has depth 1100 and its first control id 1101.
  for (uint16_t i = 1; i <= 10; ++i) {
    ASSERT_EQ(OpenGuiWindow(0, 0, 20, 20, 0), i);
    EXPECT_EQ(Win(i).depth, 1000 + 50 * i);
  }
  EXPECT_EQ(OpenGuiWindow(0, 0, 20, 20, 0), 0) << "the eleventh open gives 0";
  EXPECT_EQ(GuiState.windowCount, 10);

  AddButton(2, 0, 0, 11, 10, 1, 1, "x", "X");
  EXPECT_EQ(Ctl(2, 1).w, 12) << "a control's odd width is raised too";
  EXPECT_EQ(Ctl(2, 1).id, 1101) << "1000 + 50 x window + index";
  // (640 - 101) / 2 is 269.5 and is rounded down. In the next line the inner width exceeds the
  // outer by one, and the offset stops at 0.
  EXPECT_EQ(CentreOffset(640, 101), 269);
  EXPECT_EQ(CentreOffset(100, 101), 0);
}

// ---------------------------------------------------------------- painters

// Maps of a 12 x 10 buffer: c corner, l top and left, d right and bottom, f fill, . untouched.
const char* const kBorder2[10] = {"lllllllllllc", "llllllllllcd", "lllllllllcdd",
                                  "lllffffffddd", "lllffffffddd", "lllffffffddd",
                                  "lllffffffddd", "llcddddddddd", "lcdddddddddd",
                                  "cddddddddddd"};
// Five rings meet in the middle: there is no room left for a fill.
const char* const kBorder4[10] = {"lllllllllllc", "llllllllllcd", "lllllllllcdd",
                                  "llllllllcddd", "lllllllcdddd", "llllcddddddd",
                                  "lllcdddddddd", "llcddddddddd", "lcdddddddddd",
                                  "cddddddddddd"};

// Compares every pixel with the original colour shaded exactly once. If two rings both touched a
// pixel, it would be shaded twice and differ from the map. A border of n means n + 1 rings: border
// 2 gives the three l and d columns of kBorder2.
TEST_F(GuiTest, EachPainterDarkensItsRingsOnceAtItsLevels) {
  using Painter = void (*)(uint16_t*, uint16_t);
  struct Case {
    const char* what;
    Painter paint;
    const char* const* map;
    int16_t corner, light, dark, fill;  // -1: not painted
  };
  const Case cases[] = {
      {"window frame", [](uint16_t* b, uint16_t p) { DrawWindowFrame(12, 10, 2, p, b); }, kBorder2,
       16, 10, 22, 16},
      {"window frame, five rings",
       [](uint16_t* b, uint16_t p) { DrawWindowFrame(12, 10, 4, p, b); }, kBorder4, 16, 10, 22, 16},
      {"control frame", [](uint16_t* b, uint16_t p) { DrawControlFrame(12, 10, 2, p, b); },
       kBorder2, 6, 0, 13, 6},
      {"pressed control frame",
       [](uint16_t* b, uint16_t p) { DrawControlFramePressed(12, 10, 2, p, b); }, kBorder2, 6, 3,
       13, 10},
      {"panel frame", [](uint16_t* b, uint16_t) { DrawPanelFrame(12, 10, 2, b); }, kBorder2, 10,
       6, 13, -1},
  };
  constexpr uint16_t kColour = 0x7BEF;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The panel painter's rows are w long; the others get a wider pitch, whose extra
    // columns must stay as they were.
    const bool panel = c.fill < 0;
    const uint16_t pitch = panel ? 12 : 15;
    // The 8 words after the last row are guards; the loop at the end checks that no painter ran on
    // past row 9.
    std::vector<uint16_t> buf(size_t(pitch) * 10 + 8, kColour);
    c.paint(buf.data(), pitch);
    for (int32_t y = 0; y < 10; ++y)
      for (int32_t x = 0; x < pitch; ++x) {
        const char m = x < 12 ? c.map[y][x] : '.';
        // Any letter other than c, l or d gets the fill level, including '.', so the two lines
        // after this one have to take the unpainted pixels out again.
        int16_t level = m == 'c' ? c.corner : m == 'l' ? c.light : m == 'd' ? c.dark : c.fill;
        if (m == 'f' && panel) level = -1;
        if (m == '.') level = -1;
        // Level 0 leaves a pixel as it is.
        const uint16_t want = level <= 0 ? kColour : ShadeColour(kColour, level);
        EXPECT_EQ(buf[size_t(y) * pitch + size_t(x)], want) << "pixel " << x << ", " << y << " '"
                                                            << m << "'";
      }
    for (size_t i = size_t(pitch) * 10; i < buf.size(); ++i)
      EXPECT_EQ(buf[i], kColour) << "nothing below the buffer";
  }
}

// The loop checks no pixels. It only makes the painters write into tight blocks, so a stray write
// shows through a memory checker or a damaged heap.
TEST_F(GuiTest, APainterPaintsNothingWhereALengthWouldBeNegative) {
  // Borders far larger than the frame: every row and column of the inner rings would have a
  // negative length. Heap blocks of exactly w x h, so a stray pixel is an overrun.
  struct Case {
    uint16_t w, h, border;
  };
  const Case cases[] = {{3, 2, 4}, {1, 1, 3}, {2, 5, 6}, {0, 4, 2}, {5, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " border " << c.border);
    // 0 x 4 and 5 x 0 have no pixels at all; one element is allocated so that the block is never
    // of length 0.
    const size_t n = std::max<size_t>(size_t(c.w) * c.h, 1);
    for (int painter = 0; painter < 4; ++painter) {
      // Each painter gets a fresh block, so a stray write can be put down to the painter that made
      // it.
      std::unique_ptr<uint16_t[]> buf(new uint16_t[n]);
      std::fill_n(buf.get(), n, uint16_t(0x7BEF));
      if (painter == 0) DrawWindowFrame(c.w, c.h, c.border, c.w, buf.get());
      if (painter == 1) DrawControlFrame(c.w, c.h, c.border, c.w, buf.get());
      if (painter == 2) DrawControlFramePressed(c.w, c.h, c.border, c.w, buf.get());
      if (painter == 3) DrawPanelFrame(c.w, c.h, c.border, buf.get());
    }
  }
  // The outer ring of a 3 x 2 frame is still painted once.
  std::vector<uint16_t> buf(6, 0x7BEF);
  DrawPanelFrame(3, 2, 4, buf.data());
  // Row 0 is light, light, corner and row 1 is corner, dark, dark. The top right and bottom left
  // pixels belong to both a light and a dark edge and take the corner level, 10.
  const std::vector<uint16_t> want = {ShadeColour(0x7BEF, 6), ShadeColour(0x7BEF, 6),
                                      ShadeColour(0x7BEF, 10), ShadeColour(0x7BEF, 10),
                                      ShadeColour(0x7BEF, 13), ShadeColour(0x7BEF, 13)};
  EXPECT_EQ(buf, want);
}

// ---------------------------------------------------------------- running a window

struct RunCase {
  const char* what;
  std::vector<GuiInputFrame> frames;
  // Number of the control to act on without input, or 0 for none. RunGuiWindow must set it back to
  // 0, or the next run would answer by itself.
  uint16_t preselect;
  std::string result;  // exactly, terminator not included
  // Expected choiceFlag: 1 when a control or a hot key answered, 0 when the run ended with "/0".
  uint16_t choice;
  // Tells at which frame the run answered. Acting on the press uses one frame of a click, acting
  // on the release uses two.
  int32_t framesUsed;  // -1: any
};

// A window at (100, 100): buttons A and B, a toggle T and a locked toggle L; hot key "x".
uint16_t RunWindow() {
  // Control places are relative to the window, so on screen A covers x 120 to 199 and y 120 to
  // 149, B starts at x 220, and the toggles start at y 180. Numbers follow the order of adding: A
  // is 1, B is 2, T is 3 and L is 4.
  const uint16_t w = OpenGuiWindow(100, 100, 300, 200, 0);
  AddButton(w, 20, 20, 80, 30, 1, 1, "Alpha", "A");
  AddButton(w, 120, 20, 80, 30, 1, 1, "Beta", "B");
  AddToggle(w, 20, 80, 80, 30, 0, 1, 1, "off", "on", 0, "T");
  AddToggle(w, 120, 80, 80, 30, 0, 1, 1, "off", "on", 1, "L");
  SetWindowHotKeys(w, "x");
  return w;
}

TEST_F(GuiTest, RunGuiWindowAnswersItsInputTable) {
  // The pointer rests inside the window, which reaches to 399, 299, but right of and below all
  // four controls, so it can press nothing.
  const GuiInputFrame idle{350, 250};
  // The Enter case has a click on B after the release of Enter. Its count of 3 shows that the run
  // had ended before that click. The drag case shows that a release counts only over the button
  // where the press began.
  const std::vector<RunCase> cases = {
      {"click and release over A", ClickAt(130, 130), 0, "A", 1, 2},
      {"drag off A and release", {{130, 130, 1}, {350, 250, 1}, {350, 250, 0}}, 0, "/0", 0, 3},
      {"Enter over B acts on control 1 once it is released",
       {{230, 130, 0, 13}, {230, 130, 0, 13}, {230, 130, 0, 0}, {230, 130, 1}, {230, 130, 0}},
       0, "A", 1, 3},
      {"Esc held", {{350, 250, 0, 27, true}}, 0, "/0", 0, 1},
      {"a hot key", {{350, 250, 0, 'x'}}, 0, std::string("KEYx", 4), 1, 1},
      {"a yield of 1", {{350, 250, 0, 0, false, 1}, idle}, 0, "/0", 0, 1},
      {"a preselection acts at once", {idle}, 2, "B", 1, 0},
      {"a locked toggle answers without changing", ClickAt(230, 190), 0, "L", 1, 1},
      {"a toggle flips", ClickAt(130, 190), 0, "T", 1, 2},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, so a toggle flipped in one case starts at 0 in the next.
    const uint16_t w = RunWindow();
    GuiInputScript::Start(c.frames, idle);
    GuiState.preselected = c.preselect;
    const char* r = RunGuiWindow(w);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r), c.result);
    EXPECT_EQ(std::strlen(r), c.result.size()) << "the result's exact bytes";
    EXPECT_EQ(GuiState.choiceFlag.load(), c.choice);
    // Checked in every case, since a number left behind would act at once in the next window that
    // runs.
    EXPECT_EQ(GuiState.preselected, 0);
    if (c.framesUsed >= 0) {
      EXPECT_EQ(GuiInputScript::Get().next, size_t(c.framesUsed));
    }
    EXPECT_EQ(Ctl(w, 1).state, 0) << "a button is drawn raised again";
    // Only the case that answers "T" may change the toggle, so a click elsewhere that flipped it
    // would be caught here as well.
    EXPECT_EQ(GetControlValue(w, "T"), c.result == "T" ? 1 : 0);
    EXPECT_EQ(GetControlValue(w, "L"), 0) << "the locked toggle never changes";
    CloseGuiWindow(w);
  }
}

TEST_F(GuiTest, RunningShowsTheWindowAndItsControlsAndClosingRemovesThem) {
  // Everything is drawn once before the count is taken, so the pixels read below start from a
  // complete picture of the scene.
  RedrawAllSprites(0);
  const int16_t before = ScreenObjectList.Count;
  const uint16_t w = RunWindow();
  EXPECT_EQ(Screen(110, 110), kScene) << "hidden until it runs";
  // An empty script ends the run with "/0". The window stays on screen after RunGuiWindow returns,
  // until CloseGuiWindow, which is what lets the pixels be read here.
  GuiInputScript::Start({});
  EXPECT_STREQ(RunGuiWindow(w), "/0");
  EXPECT_EQ(Screen(110, 110), ShadeColour(kScene, 16)) << "the window's darkened fill";
  EXPECT_EQ(Screen(100, 100), ShadeColour(kScene, 10)) << "its light top-left edge";
  // The last pixel of the window: 100 + 300 - 1 and 100 + 200 - 1.
  EXPECT_EQ(Screen(399, 299), ShadeColour(kScene, 22)) << "its dark bottom-right edge";
  EXPECT_NE(Screen(125, 125), ShadeColour(kScene, 16)) << "a control shows its own face";
  // Five objects: the window itself and its four controls. The pointer was already in the count
  // taken before.
  EXPECT_EQ(ScreenObjectList.Count, before + 5);
  CloseGuiWindow(w);
  EXPECT_EQ(ScreenObjectList.Count, before);
  EXPECT_EQ(Screen(110, 110), kScene) << "the scene comes back";
  EXPECT_EQ(Screen(125, 125), kScene);
}

// ---------------------------------------------------------------- sliders

class GuiSliderTest : public GuiTest {
 protected:
  // The base fixture goes first, because it resets InterfacePictures and would wipe out the
  // pictures copied in below. Sound and timers are shut down before fake::Reset, so nothing still
  // runs on the fake platform when it is reset.
  void SetUp() override {
    GuiTest::SetUp();
    ShutdownSound();
    CloseTimers();
    fake::Reset();
    ASSERT_EQ(InitTimers(nullptr), 0);
    ASSERT_EQ(InitSound(1, nullptr, 44100), 0);
    // The track is green and the knob red, both unlike the grey scene, so a test can tell from a
    // single pixel whether the knob is drawn there.
    const std::vector<uint16_t> track = Solid16(200, 10, 0x07E0);
    // Vector sizes count 16-bit words and memcpy counts bytes, hence the factor 2, here and for
    // the knob.
    std::memcpy(InterfacePictures.sliderTrack[0], track.data(), track.size() * 2);
    const std::vector<uint16_t> knob = Solid16(14, 29, 0xF800);
    std::memcpy(InterfacePictures.sliderKnob[0], knob.data(), knob.size() * 2);
    // A sound record: 12-byte header and 4,000 bytes of samples.
    sfx_.assign(12 + 4000, 0x11);
    // The first four bytes hold the sample length, lowest byte first: 0xA0 + 0x0F x 256 = 4000. It
    // has to match the bytes that follow the header.
    sfx_[0] = 0xA0, sfx_[1] = 0x0F, sfx_[2] = 0, sfx_[3] = 0;
    std::fill(sfx_.begin() + 4, sfx_.begin() + 12, 0);
    TestSounds.sfx = sfx_.data();
    TestSounds.sfxBytes = uint32_t(sfx_.size());
    TestSounds.talk = sfx_.data();
    TestSounds.talkBytes = uint32_t(sfx_.size());
  }
  void TearDown() override {
    // TestSounds points into sfx_, so it is cleared before anything else is taken down. After that
    // the order mirrors SetUp, with the base fixture last.
    TestSounds = TestSoundsData{};
    ShutdownSound();
    CloseTimers();
    fake::Reset();
    GuiTest::TearDown();
  }
  // Reads the volume that reached the fake platform's buffer. Its scale is not the slider's 0 to
  // 64, so tests compare it with the volume read after a known SetChannelVolume64.
  static int32_t Volume(int16_t channel) {
    return fake::AudioBuffer(SoundChannels[channel].buffer.load()).volume;
  }
  // A drag of the knob of slider 1 in window w: press on it, then each move, then release.
  static void Drag(uint16_t w, const std::vector<int32_t>& moves) {
    // The start point is taken from the knob's present place, 2 pixels right of and 5 below its
    // corner, so a second Drag on the same window carries on where the first left the knob.
    const GuiControl& c = Ctl(w, 1);
    int32_t x = Win(w).x + c.x + 2;
    const int32_t y = Win(w).y + c.y + 5;
    std::vector<GuiInputFrame> frames = {{x, y, 1}};
    // Each move is relative and x adds them up: {5, -10} puts the pointer at +5 and then at -5
    // from the press.
    for (int32_t d : moves) frames.push_back({x += d, y, 1});
    frames.push_back({x, y, 0});
    GuiInputScript::Start(frames, {x - 300, 400});
    // A slider answers with its own name once the button is released, even when there was no move.
    EXPECT_STREQ(RunGuiWindow(w), c.name);
  }
  std::vector<uint8_t> sfx_;
};

// The knob starts at 23 and a value sits at 23 + value x 170 / maximum, rounded down; a drag may
// go one pixel beyond 193, to 194. Back from there, 85 pixels of travel give 85 x 64 / 170 = 32.
TEST_F(GuiSliderTest, TheKnobFollowsTheDragWithinItsTrackAndLosesMovesPastALimit) {
  struct Case {
    const char* what;
    uint16_t maximum, value;
    std::vector<int32_t> moves;
    int16_t knob;  // relative to the slider's x
    uint16_t result;
  };
  // With {5, -10} the knob stops at 194 and then goes back the full 10 to 184, which is 161 x 64 /
  // 170 = 60. With 10 of 63 and no move the value must stay as given: reckoned back from 26 pixels
  // it would be 9.
  const Case cases[] = {
      {"64 of 64 sits at the right limit", 64, 64, {}, 193, 64},
      {"one pixel further is allowed", 64, 64, {1}, 194, 64},
      {"and no further", 64, 64, {1, 1}, 194, 64},
      {"a move past the limit stops at it", 64, 64, {5}, 194, 64},
      {"the rest of it is lost, not stored up", 64, 64, {5, -10}, 184, 60},
      {"half-way", 64, 0, {85}, 108, 32},
      {"below the left limit is lost", 64, 0, {-1, 1}, 24, 0},
      {"an odd maximum", 63, 10, {}, 23 + 26, 10},
      {"a value above the maximum stays on the track", 10, 20, {}, 193, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint16_t w = OpenGuiWindow(50, 40, 300, 150, 0);
    AddSlider(w, 20, 60, c.maximum, c.value, "Slide");
    // The knob is taller than the track and is centred on it by starting higher: 60 - 8 = 52.
    EXPECT_EQ(Ctl(w, 1).y, 52) << "the knob 8 pixels above the track";
    Drag(w, c.moves);
    EXPECT_EQ(Ctl(w, 1).x, 20 + c.knob);
    EXPECT_EQ(GetControlValue(w, "Slide"), c.result);
    const int16_t i = FindSprite(Ctl(w, 1).object);
    // FindSprite gives a negative index when the object is not listed, so this has to hold before
    // the list is indexed.
    ASSERT_GE(i, 0);
    EXPECT_EQ(ScreenObjectList.Objects[size_t(i)].X, 50 + 20 + c.knob) << "the knob is shown there";
    CloseGuiWindow(w);
  }
}

// Checks the pixels as well as the numbers: the stored place could be right while the knob is
// still drawn where it was before the last, cut move.
TEST_F(GuiSliderTest, AFastDragPastAnEndLeavesTheKnobDrawnAtThatEnd) {
  struct Case {
    const char* what;
    uint16_t value;
    int32_t step;   // the pointer's move per frame
    int16_t knob;   // where the knob ends, relative to the slider's x
    uint16_t result;
  };
  const Case cases[] = {
      {"50-pixel steps to the left", 6, -50, 23, 0},
      {"6-pixel steps to the left", 6, -6, 23, 0},
      {"50-pixel steps to the right", 0, 50, 194, 6},
      {"6-pixel steps to the right", 0, 6, 194, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint16_t w = OpenGuiWindow(50, 40, 300, 150, 0);
    AddSlider(w, 20, 60, 6, c.value, "Slide");
    // Far enough to carry the pointer well past the track's end.
    Drag(w, std::vector<int32_t>(size_t(260 / std::abs(c.step)), c.step));
    EXPECT_EQ(GetControlValue(w, "Slide"), c.result);
    EXPECT_EQ(Ctl(w, 1).x, 20 + c.knob);
    const int32_t kx = 50 + 20 + c.knob, ky = 40 + 52 + 5;
    EXPECT_EQ(Screen(kx, ky), 0xF800) << "the knob's left column is drawn at the end";
    EXPECT_EQ(Screen(kx + kSliderKnobW - 1, ky), 0xF800) << "and its right column";
    EXPECT_NE(Screen(kx - 1, ky), 0xF800) << "nothing of it left of there";
    EXPECT_NE(Screen(kx + kSliderKnobW, ky), 0xF800) << "nor right of it";
    CloseGuiWindow(w);
  }
}

TEST_F(GuiSliderTest, TheVolumeSlidersActOnTheMixerWhileTheyMove) {
  std::vector<uint8_t> music(8000, 0x22);
  ASSERT_EQ(PlaySample(5, music.data(), uint32_t(music.size()), 0, 0, kFlagsSoundRecord, 22050,
                       0, 128),
            0);
  // Takes the two volumes used as yardsticks below. They must differ, or the comparisons would
  // hold whatever the sliders did.
  SetChannelVolume64(5, 10);
  const int32_t at10 = Volume(5);
  SetChannelVolume64(5, 32);
  const int32_t at32 = Volume(5);
  ASSERT_NE(at10, at32);

  // The music: channel 5 takes the value, unless the options have switched music off.
  uint16_t w = OpenGuiWindow(0, 0, 300, 150, 0);
  AddSlider(w, 20, 60, 64, 0, "MusicVol");
  // Half the travel, 85 of 170, is the value 32, so channel 5 must go from the 32 set directly to
  // the same volume set through the slider.
  Drag(w, {85});
  EXPECT_EQ(Volume(5), at32);
  CloseGuiWindow(w);
  // The slider still moves and keeps its value of 10, so only the step that passes the value on to
  // channel 5 may depend on this flag.
  GuiState.musicOff = 1;
  w = OpenGuiWindow(0, 0, 300, 150, 0);
  AddSlider(w, 20, 60, 64, 0, "MusicVol");
  Drag(w, {27});  // 10 of 64
  // The name is matched by its beginning, so "Music" finds "MusicVol".
  EXPECT_EQ(GetControlValue(w, "Music"), 10);
  EXPECT_EQ(Volume(5), at32) << "music off: channel 5 is left alone";
  CloseGuiWindow(w);
  GuiState.musicOff = 0;

  // The effects: with channels 1 and 2 free the test sound starts on both at the value.
  ASSERT_FALSE(IsChannelPlaying(1));
  w = OpenGuiWindow(0, 0, 300, 150, 0);
  AddSlider(w, 20, 60, 64, 0, "SFXVol");
  Drag(w, {27});
  EXPECT_TRUE(IsChannelPlaying(1));
  EXPECT_TRUE(IsChannelPlaying(2));
  // Playback starts after the 12-byte header, at the first sample.
  EXPECT_EQ(SoundChannels[1].source, sfx_.data() + 12);
  const uint32_t first = SoundChannels[1].buffer.load();
  EXPECT_EQ(Volume(1), at10);
  EXPECT_EQ(Volume(2), at10);
  // While they play, a further move changes only their volume.
  Drag(w, {58});  // 85 of 170: 32
  // The same buffer handle as before shows that the playing sound was kept.
  EXPECT_EQ(SoundChannels[1].buffer.load(), first) << "not started again";
  EXPECT_EQ(Volume(1), at32);
  EXPECT_EQ(Volume(2), at32);
  CloseGuiWindow(w);
}

TEST_F(GuiTest, ASliderWithoutItsPicturesStillWorks) {
  const uint16_t w = OpenGuiWindow(0, 0, 300, 150, 0);
  // Uses the base fixture, so no slider pictures were copied in, and the header written here does
  // not describe a picture that fits.
  InterfacePictures.sliderTrack[0][0] = 0xFF;  // a header asking for more than its slot
  InterfacePictures.sliderTrack[0][2] = 0xFF;
  // The knob's place is found by dividing by the maximum, so 0 needs its own answer: the left
  // limit, 20 + 23 = 43, whatever the value.
  AddSlider(w, 20, 60, 0, 5, "S");
  EXPECT_EQ(Ctl(w, 1).x, 43) << "a maximum of 0 keeps the knob at the left";
  GuiInputScript::Start({});
  EXPECT_STREQ(RunGuiWindow(w), "/0");
}

// ---------------------------------------------------------------- message, question, choice

TEST_F(GuiTest, MessageAndQuestionWindowsHaveTheirSizesAndButtonPlaces) {
  // The ready-made windows open, run and close within one call, so their layout has to be copied
  // out while they are up. The -1 and 0 defaults differ from any real window and show up if
  // nothing was copied.
  struct Seen {
    int16_t x = -1, y = -1;
    uint16_t w = 0, h = 0, controls = 0;
    std::vector<std::array<int32_t, 4>> buttons;
    std::vector<std::string> names;
    std::string hotKeys;
  } seen;
  GuiInputScript::Start({});
  GuiInputScript::Get().onYield = [&] {
    // Yields can also happen when no window is open, and then there is no window 1 to read.
    if (GuiState.windowCount != 1) return;
    const GuiWindow& win = Win(1);
    seen.x = win.x, seen.y = win.y, seen.w = win.w, seen.h = win.h;
    // The same record serves all three windows of the test, so the lists are emptied at every
    // yield and hold only the latest window's controls.
    seen.buttons.clear();
    seen.names.clear();
    for (uint16_t i = 1; i <= win.controlCount; ++i) {
      const GuiControl& c = Ctl(1, i);
      seen.buttons.push_back({c.x, c.y, c.w, c.h});
      seen.names.push_back(c.name);
    }
    seen.hotKeys = std::string(win.hotKeys.data());
  };

  // Small font: the longest line has the most characters, not the most pixels.
  const char* text = "WWWW|iiiiiii|x";
  MessageWindow(text, 1, 0, "Ok", kText1, kText2);
  // The text with 20 pixels on either side sets the width, unless the button's caption with 30 on
  // either side needs more. The seven narrow letters are measured here although WWWW may be wider.
  uint16_t w = EvenUp(Width(1, "iiiiiii") + 40);
  if (w < Width(1, "Ok") + 60) w = EvenUp(Width(1, "Ok") + 60);
  // 70 pixels plus 14 for each line: three lines give 112, and the 24-pixel button lies 13 above
  // the bottom edge, at 112 - 13 - 24 = 75.
  uint16_t h = 70 + 3 * 14;
  uint16_t bw = EvenUp(Width(1, "Ok") + 20);
  EXPECT_EQ(seen.w, w);
  EXPECT_EQ(seen.h, h);
  EXPECT_EQ(seen.x, CentreOffset(640, w));
  EXPECT_EQ(seen.y, CentreOffset(480, h));
  ASSERT_EQ(seen.buttons.size(), 1u);
  EXPECT_EQ(seen.buttons[0], (std::array<int32_t, 4>{CentreOffset(w, bw) - 1, h - 13 - 24, bw, 24}));
  EXPECT_EQ(seen.names[0], "BtOk");
  EXPECT_EQ(GuiState.windowCount, 0);
  EXPECT_EQ(GuiState.choiceFlag.load(), 1);

  // Big font, a caption wider than the text.
  MessageWindow("a", 0, 1, "A rather long caption", kText1, kText2);
  w = EvenUp(Width(0, "A rather long caption") + 60);
  h = 86 + 22;
  bw = EvenUp(Width(0, "A rather long caption") + 20);
  EXPECT_EQ(seen.w, w);
  EXPECT_EQ(seen.h, h);
  EXPECT_EQ(seen.buttons[0], (std::array<int32_t, 4>{CentreOffset(w, bw) - 1, h - 13 - 32, bw, 32}));

  // The question: two buttons of the wider caption's width either side of the middle.
  EXPECT_EQ(QuestionWindow("Quit?", 1, 1, "Yes", "Not now", kText1, kText2), 0);
  bw = uint16_t(std::max(Width(1, "Yes"), Width(1, "Not now")) + 20);
  w = uint16_t(Width(1, "Quit?") + 40);
  if (w < 70 + 2 * bw) w = uint16_t(70 + 2 * bw);
  // Rounded only after the comparison, so the minimum of 70 + 2 x bw is taken from the unrounded
  // button width, as in the expected layout.
  w = EvenUp(w), bw = EvenUp(bw);
  h = 70 + 14;
  EXPECT_EQ(seen.w, w);
  EXPECT_EQ(seen.h, h);
  ASSERT_EQ(seen.buttons.size(), 2u);
  // For a window 170 wide with 50-pixel buttons mid is 84: the first button covers 20 to 69 and
  // the second 99 to 148, which leaves 29 pixels between them.
  const int32_t mid = CentreOffset(w, 2);
  EXPECT_EQ(seen.buttons[0], (std::array<int32_t, 4>{mid - 14 - bw, h - 13 - 24, bw, 24}));
  EXPECT_EQ(seen.buttons[1], (std::array<int32_t, 4>{mid + 15, h - 13 - 24, bw, 24}));
  EXPECT_EQ(seen.names, (std::vector<std::string>{"BtOk", "BtCl"}));
  // Esc is given to the window as a hot key, so it comes back as an answer that the question can
  // tell from its buttons.
  EXPECT_EQ(seen.hotKeys, "\x1B");
  EXPECT_EQ(GuiState.windowCount, 0);
}

// The click points are reckoned from the layout that the size test above pins down, so a change to
// the question's layout needs both tests changed.
TEST_F(GuiTest, TheQuestionAnswersItsButtonsAndSwallowsEsc) {
  // "Yes" and "No" in the small font, centred: find the buttons' screen places first.
  struct Case {
    const char* what;
    int which;  // 0 yes, 1 no, 2 Esc and then yes
    int32_t answer;
  };
  const Case cases[] = {{"yes", 0, 1}, {"no", 1, 0}, {"Esc asks again", 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint16_t bw = EvenUp(uint16_t(std::max(Width(1, "Yes"), Width(1, "No")) + 20));
    uint16_t w = uint16_t(Width(1, "Sure?") + 40);
    if (w < 70 + 2 * bw) w = uint16_t(70 + 2 * bw);
    w = EvenUp(w);
    const uint16_t h = 84;
    const int32_t x0 = CentreOffset(640, w), y0 = CentreOffset(480, h);
    // The buttons start 13 + 24 = 37 above the bottom edge, and 5 more puts the click inside them.
    const int32_t by = y0 + h - 37 + 5;
    // Yes starts at the middle - 14 - bw and No at the middle + 15; each click lands 5 pixels in
    // from the button's left edge.
    const int32_t yesX = x0 + CentreOffset(w, 2) - 14 - bw + 5, noX = x0 + CentreOffset(w, 2) + 20;
    std::vector<GuiInputFrame> frames;
    // Esc is held for two frames and then let go before the click, so the case covers a held key
    // as well as its release.
    if (c.which == 2) frames = {{10, 10, 0, 27, true}, {10, 10, 0, 27, true}, {10, 10}};
    for (const GuiInputFrame& f : ClickAt(c.which == 1 ? noX : yesX, by)) frames.push_back(f);
    GuiInputScript::Start(frames, {10, 10});
    EXPECT_EQ(QuestionWindow("Sure?", 1, 1, "Yes", "No", kText1, kText2), c.answer);
    // All frames used means that Esc did not answer earlier; if it had, the click would be left
    // over.
    EXPECT_EQ(GuiInputScript::Get().next, frames.size()) << "answered by the click";
    EXPECT_EQ(GuiState.choiceFlag.load(), 1);
    EXPECT_EQ(GuiState.windowCount, 0);
  }
}

TEST_F(GuiTest, TheMessageIgnoresEscAndClosesByItsButtonOnly) {
  const uint16_t w = EvenUp(std::max(Width(1, "Done.") + 40, Width(1, "Ok") + 60));
  const uint16_t bw = EvenUp(Width(1, "Ok") + 20), h = 70 + 14;
  // The window is centred on the screen and the button in the window, one pixel to the left; 3
  // more puts the click just inside.
  const int32_t bx = CentreOffset(640, w) + CentreOffset(w, bw) - 1 + 3;
  const int32_t by = CentreOffset(480, h) + h - 13 - 24 + 3;
  std::vector<GuiInputFrame> frames = {{5, 5, 0, 27, true}, {5, 5, 0, 27, true}, {5, 5}};
  for (const GuiInputFrame& f : ClickAt(bx, by)) frames.push_back(f);
  // Two spare frames after the click. If the message closed on Esc, more than these two would be
  // left, and if it missed the click, fewer.
  frames.push_back({5, 5});
  frames.push_back({5, 5});
  GuiInputScript::Start(frames, {5, 5});
  MessageWindow("Done.", 1, 0, "Ok", kText1, kText2);
  EXPECT_EQ(GuiInputScript::Get().next, frames.size() - 2) << "closed by the click, not by Esc";
  EXPECT_EQ(GuiState.windowCount, 0);
  EXPECT_EQ(GuiState.choiceFlag.load(), 1);
}

TEST_F(GuiTest, ChoiceWindowsNameTheirOptionsAndAnswerTheChosenCaption) {
  const char* options = "One|Two|Three";
  const uint16_t widest = Width(1, "Three");

  uint16_t n = OpenChoiceWindow(30, 40, options, 0, "Pick");
  ASSERT_EQ(n, 1);
  uint16_t w = EvenUp(widest + 60);
  EXPECT_EQ(Win(n).x, 30);
  EXPECT_EQ(Win(n).y, 40);
  EXPECT_EQ(Win(n).w, w);
  // 27 pixels for each option and 86 for the title and the Exit button: 167 for three. Exit lies
  // 39 above the bottom edge, at 128.
  EXPECT_EQ(Win(n).h, 27 * 3 + 86);
  ASSERT_EQ(Win(n).controlCount, 4);
  EXPECT_STREQ(Ctl(n, 1).name, "Exit");
  EXPECT_EQ(Ctl(n, 1).x, CentreOffset(w, 100) - 1);
  EXPECT_EQ(Ctl(n, 1).y, 27 * 3 + 86 - 39);
  EXPECT_EQ(Ctl(n, 1).w, 100);
  const char* names[] = {"BtnA", "BtnB", "BtnC"};
  const char* captions[] = {"One", "Two", "Three"};
  for (uint16_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(names[k]);
    // Exit is control 1, so the options start at control 2 and have the names BtnA, BtnB and so on
    // in their order.
    const GuiControl& c = Ctl(n, uint16_t(k + 2));
    EXPECT_STREQ(c.name, names[k]);
    EXPECT_STREQ(c.caption, captions[k]);
    EXPECT_EQ(c.x, CentreOffset(w, uint16_t(w - 20)) - 1);
    // The option rows start at 38, 65 and 92; each button is 24 high, which leaves 3 pixels
    // between two of them.
    EXPECT_EQ(c.y, 38 + 27 * k);
    EXPECT_EQ(c.w, w - 20);
    EXPECT_EQ(c.h, 24);
  }
  EXPECT_EQ(FindControl(n, "Btn"), 2) << "the first control whose name begins so";
  EXPECT_EQ(FindControl(n, "BtnC"), 4);
  EXPECT_EQ(FindControl(n, "Nope"), 0);

  struct Case {
    const char* what;
    std::vector<GuiInputFrame> frames;
    const char* answer;
  };
  const Case cases[] = {
      {"option B", ClickAt(30 + 20, 40 + 38 + 27 + 5), "Two"},
      {"option C", ClickAt(30 + 20, 40 + 38 + 54 + 5), "Three"},
      {"Exit", ClickAt(30 + CentreOffset(w, 100) + 5, 40 + 27 * 3 + 86 - 39 + 5), ""},
      {"Esc", {{5, 5, 0, 27, true}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GuiInputScript::Start(c.frames, {5, 5});
    // The same open window is asked again for each case: ChoiceResult runs it but leaves closing
    // it to the caller. Exit and Esc both give an empty string, never a null pointer.
    EXPECT_STREQ(ChoiceResult(n), c.answer);
    EXPECT_EQ(GuiState.choiceFlag.load(), 1) << "set back after every answer";
  }
  CloseGuiWindow(n);

  // The plain variant has no Exit button, so the options start at control 1 and the height needs
  // only 50 extra. The last but one argument centres it, and the 0, 0 is ignored.
  n = OpenChoiceWindowPlain(0, 0, options, 1, "Pick");
  w = EvenUp(widest + 80);
  EXPECT_EQ(Win(n).w, w);
  EXPECT_EQ(Win(n).h, 27 * 3 + 50);
  EXPECT_EQ(Win(n).x, CentreOffset(640, w));
  EXPECT_EQ(Win(n).y, CentreOffset(480, 27 * 3 + 50));
  ASSERT_EQ(Win(n).controlCount, 3) << "no Exit button";
  EXPECT_STREQ(Ctl(n, 1).name, "BtnA");
  EXPECT_EQ(Ctl(n, 1).w, w - 40);
  EXPECT_EQ(Ctl(n, 1).x, CentreOffset(w, uint16_t(w - 40)) - 1);
  CloseGuiWindow(n);
}

TEST_F(GuiTest, ResultIsComparesBeginningsAndGetControlValueTakesTheLaterControl) {
  EXPECT_EQ(ResultIs(0, "", "anything"), 1);
  EXPECT_EQ(ResultIs(0, "", ""), 1);
  // The second argument must be the beginning of the third, and the reverse does not count. An
  // empty beginning matches everything, a null on either side nothing.
  EXPECT_EQ(ResultIs(0, "Bt", "BtOk"), 1);
  EXPECT_EQ(ResultIs(0, "BtOk", "Bt"), 0);
  EXPECT_EQ(ResultIs(0, nullptr, "x"), 0);
  EXPECT_EQ(ResultIs(0, "x", nullptr), 0);

  // "Opt" begins both toggle names. The first holds 1 and the second 0, so the value shows which
  // one was read.
  const uint16_t w = OpenGuiWindow(0, 0, 300, 200, 0);
  AddToggle(w, 10, 10, 50, 20, 1, 1, 1, "a", "b", 0, "Opt");
  AddToggle(w, 10, 40, 50, 20, 0, 1, 1, "a", "b", 0, "OptTwo");
  AddButton(w, 10, 70, 50, 20, 1, 1, "c", "Other");
  EXPECT_EQ(GetControlValue(w, "Opt"), 0) << "the later of the two matching controls";
  EXPECT_EQ(GetControlValue(w, "OptT"), 0);
  EXPECT_EQ(FindControl(w, "Opt"), 1) << "the first";
  EXPECT_EQ(GetControlValue(w, "Nothing"), 0);
  // Sets the second toggle to 1 directly; the value read for "Opt" follows it, which confirms that
  // it comes from the later control.
  DrawControl(w, 2, 1, 1);
  EXPECT_EQ(GetControlValue(w, "Opt"), 1);
}

TEST_F(GuiTest, TheSecondWindowShowsTheDarkenedSceneNotTheFirst) {
  // With an arena in place the first two windows can have their pictures in its slabs, which is
  // the arrangement this test is about.
  arena_.assign(kGuiArenaWindow1Bytes + kGuiArenaWindow2Bytes, 0);
  GameArena.secondPicture = arena_.data();
  const uint16_t first = OpenGuiWindow(0, 0, 400, 300, 0);
  TintWindow(first, 0xF800, 20);
  GuiInputScript::Start({});
  RunGuiWindow(first);
  // If the tint made no difference at this pixel, the checks on the second window could not tell
  // the scene from the first window.
  ASSERT_NE(Screen(100, 100), ShadeColour(kScene, 16)) << "the first window is tinted";
  const uint16_t second = OpenGuiWindow(50, 50, 100, 100, 0);
  // Pixel 50, 50 of a window 100 wide at 50, 50, which is the pixel 100, 100 read from the screen.
  EXPECT_EQ(Win(second).picture[50 * 100 + 50], ShadeColour(kScene, 16))
      << "the scene under it, darkened by the frame's fill";
  GuiInputScript::Start({});
  RunGuiWindow(second);
  EXPECT_EQ(Screen(100, 100), ShadeColour(kScene, 16));
}

// ---------------------------------------------------------------- decisions

TEST_F(GuiTest, WindowPicturesInAGameRunNeverShareBytes) {
  arena_.assign(kGuiArenaWindow1Bytes + kGuiArenaWindow2Bytes, 0);
  GameArena.secondPicture = arena_.data();
  // The arena is split into two fixed slabs, one behind the other: window 1's starts at its
  // beginning and window 2's right after kGuiArenaWindow1Bytes.
  auto* const slab1 = reinterpret_cast<uint16_t*>(arena_.data());
  auto* const slab2 = reinterpret_cast<uint16_t*>(arena_.data() + kGuiArenaWindow1Bytes);
  struct Case {
    const char* what;
    uint16_t w1, h1, w2, h2;
    bool first, second;  // in its arena slab
  };
  // Pixels take 2 bytes. 640 x 390 needs 499,200 and fits the first slab, while 640 x 392 needs
  // 501,760 and must go elsewhere without disturbing the second window's slab.
  const Case cases[] = {
      {"both fit", 640, 390, 640, 480, true, true},
      {"the first would not fit its 500,000 bytes", 640, 392, 100, 100, false, true},
      {"a small first", 10, 10, 10, 10, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint16_t a = OpenGuiWindow(0, 0, c.w1, c.h1, 0);
    const uint16_t b = OpenGuiWindow(0, 0, c.w2, c.h2, 0);
    const uint16_t third = OpenGuiWindow(0, 0, 50, 50, 0);
    EXPECT_EQ(Win(a).picture == slab1, c.first);
    EXPECT_EQ(Win(b).picture == slab2, c.second);
    EXPECT_NE(Win(third).picture, slab2) << "windows from the third on take the heap";
    EXPECT_NE(Win(third).picture, slab1);
    // Any two pictures are disjoint.
    for (uint16_t i = 1; i <= 3; ++i)
      for (uint16_t j = uint16_t(i + 1); j <= 3; ++j) {
        const uint16_t* pi = Win(i).picture;
        const uint16_t* pj = Win(j).picture;
        const size_t ni = size_t(Win(i).w) * Win(i).h, nj = size_t(Win(j).w) * Win(j).h;
        // Each picture is a range without its end, so two of them are apart when one ends at or
        // before the start of the other.
        EXPECT_TRUE(pi + ni <= pj || pj + nj <= pi) << i << " and " << j;
      }
    // The last one opened is closed first, and with all three closed the next case gets the
    // numbers 1 to 3 again.
    CloseGuiWindow(third);
    CloseGuiWindow(b);
    CloseGuiWindow(a);
  }
  // The front end's flag: the heap for every window.
  GuiState.heapPictures = 1;
  const uint16_t a = OpenGuiWindow(0, 0, 10, 10, 0);
  EXPECT_NE(Win(a).picture, slab1);
  CloseGuiWindow(a);
  GuiState.heapPictures = 0;
}

TEST_F(GuiTest, OnlyOpenWindowNumbersAreActedOn) {
  EXPECT_STREQ(RunGuiWindow(0), "/0");
  EXPECT_EQ(GuiState.choiceFlag.load(), 0);
  const uint16_t w = OpenGuiWindow(0, 0, 200, 100, 0);
  // Set to 1 by hand so that the check below sees the refused run clear it, and not just a 0 left
  // from before.
  GuiState.choiceFlag = 1;
  EXPECT_STREQ(RunGuiWindow(2), "/0") << "a slot above the count";
  EXPECT_EQ(GuiState.choiceFlag.load(), 0);
  AddButton(0, 10, 10, 50, 20, 1, 1, "x", "X");
  AddButton(2, 10, 10, 50, 20, 1, 1, "x", "X");
  WindowText(2, 0, 0, 0, kText1, kText2, 1, "%s", "x");
  SetWindowHotKeys(2, "abc");
  TintWindow(2, 0xF800, 10);
  // GuiWindows[1] is the slot of number 2, which exists in the array although no such window is
  // open. A call without the check on the number would have left its traces there.
  EXPECT_EQ(GuiWindows[1].controlCount, 0);
  EXPECT_EQ(GuiWindows[1].hotKeys[0], 0);
  EXPECT_EQ(GuiWindows[1].tintFlag, 0);
  EXPECT_EQ(GuiWindows[0].controlCount, 0);
  const int16_t objects = ScreenObjectList.Count;
  CloseGuiWindow(0);
  CloseGuiWindow(2);
  EXPECT_EQ(GuiState.windowCount, 1) << "closing a window that is not open does nothing";
  CloseGuiWindow(w);
  EXPECT_EQ(GuiState.windowCount, 0);
  // Only the window's own object goes. The calls on numbers 0 and 2 neither added nor removed one.
  EXPECT_EQ(ScreenObjectList.Count, objects - 1);
  CloseGuiWindow(w);
  EXPECT_EQ(GuiState.windowCount, 0) << "a second close of the same window";
  EXPECT_EQ(OpenGuiWindow(0, 0, 20, 20, 0), 1);
}

TEST_F(GuiTest, TextsAreDrawnAsTextsNeverAsFormats) {
  // "5%d" read as a format would show "50" (a missing argument prints 0).
  auto messagePicture = [&](const char* text) {
    std::vector<uint16_t> seen;
    GuiInputScript::Start({});
    GuiInputScript::Get().onYield = [&] {
      if (GuiState.windowCount == 1 && seen.empty())
        seen.assign(Win(1).picture, Win(1).picture + size_t(Win(1).w) * 40);
    };
    MessageWindow(text, 1, 0, "Ok", kText1, kText2);
    return seen;
  };
  // The message's lines against the same lines drawn as texts into a window of its size.
  const char* const kWide = "WWWWWWWWWWWWWWW";
  const std::vector<uint16_t> shown = messagePicture((std::string("5%d|") + kWide).c_str());
  const uint16_t mw = EvenUp(Width(1, kWide) + 40), mh = 70 + 2 * 14;
  // The same size at the same place on the screen, so the frame and the darkened scene are equal
  // and only the text can make a difference.
  const uint16_t ref = OpenGuiWindow(int16_t(CentreOffset(640, mw)), int16_t(CentreOffset(480, mh)),
                                     mw, mh, 0);
  WindowText(ref, 0, 20, 13, kText1, kText2, 1, "%s", "5%d");
  WindowText(ref, 0, 20, 27, kText1, kText2, 1, "%s", kWide);
  // Must hold before std::equal, which reads as many pixels from the reference as the copy has.
  ASSERT_EQ(shown.size(), size_t(mw) * 40);
  EXPECT_TRUE(std::equal(shown.begin(), shown.end(), Win(ref).picture))
      << "a message line is drawn as it is";
  CloseGuiWindow(ref);

  // Options and titles of the same sizes: the widest option (by characters) sets the width.
  auto choicePicture = [&](const char* options, const char* title) {
    // The choice window is drawn when it opens, so its picture can be copied without running it.
    const uint16_t w = OpenChoiceWindow(0, 0, options, 0, title);
    std::vector<uint16_t> p(Win(w).picture, Win(w).picture + size_t(Win(w).w) * Win(w).h);
    CloseGuiWindow(w);
    return p;
  };
  // The long second option sets the width in every call, so the pictures have the same size and
  // differ only in the text under test.
  const char* const kLong = "|WWWWWWWWWWWWWWW";
  const std::vector<uint16_t> plain = choicePicture((std::string("50") + kLong).c_str(), "T");
  const std::vector<uint16_t> option = choicePicture((std::string("5%d") + kLong).c_str(), "T");
  const std::vector<uint16_t> title = choicePicture((std::string("50") + kLong).c_str(), "5%d");
  ASSERT_EQ(option.size(), plain.size());
  // Read as a format, "5%d" would come out as "50" and the two pictures would be equal.
  EXPECT_NE(option, plain) << "an option is drawn as it is";
  ASSERT_EQ(title.size(), plain.size());
  EXPECT_NE(title, choicePicture((std::string("50") + kLong).c_str(), "50"))
      << "a title is drawn as it is";
  const uint16_t c = OpenChoiceWindow(0, 0, "5%d|x", 0, "T");
  ASSERT_EQ(c, 1);
  EXPECT_STREQ(Ctl(c, 1).caption, "Exit");
  EXPECT_STREQ(Ctl(c, 2).caption, "5%d");
  CloseGuiWindow(c);

  // The same text through WindowText as its format is read as one.
  const uint16_t a = OpenGuiWindow(0, 0, 100, 40, 0);
  const uint16_t b = OpenGuiWindow(0, 0, 100, 40, 0);
  // The counterpart: here the argument 0 belongs to the format, so "5%d" gives the same pixels as
  // the text "50". 4000 is all of the 100 x 40 picture.
  WindowText(a, 0, 5, 5, kText1, kText2, 1, "5%d", 0);
  WindowText(b, 0, 5, 5, kText1, kText2, 1, "%s", "50");
  EXPECT_TRUE(std::equal(Win(a).picture, Win(a).picture + 4000, Win(b).picture))
      << "WindowText formats its own format";
}

TEST_F(GuiTest, HotKeysAreAtMostTenAndEndAtTheFirstZero) {
  struct Case {
    const char* keys;  // copied into a block of exactly its size
    size_t size;
    uint8_t key;
    bool hot;
  };
  // Each block is exactly its size: a read past the tenth character, or past a zero, would
  // leave it.
  const Case cases[] = {
      {"abcdefghijk", 11, 'j', true}, {"abcdefghijk", 11, 'k', false},
      {"abcdefghij", 10, 'j', true},  {"ab\0cd", 5, 'b', true},
      {"ab\0cd", 5, 'c', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.keys << " key " << c.key);
    const uint16_t w = OpenGuiWindow(0, 0, 100, 40, 0);
    // The block has just the given bytes, with no terminator added, so SetWindowHotKeys must stop
    // by itself after ten keys.
    std::unique_ptr<char[]> block(new char[c.size]);
    std::memcpy(block.get(), c.keys, c.size);
    SetWindowHotKeys(w, block.get());
    GuiInputScript::Start({{5, 5, 0, c.key}, {5, 5}});
    const char* r = RunGuiWindow(w);
    // A hot key answers "KEY" and the character. A character past the tenth or behind the zero is
    // ignored, and the run ends with "/0".
    EXPECT_EQ(std::string(r), c.hot ? std::string("KEY") + char(c.key) : "/0");
    CloseGuiWindow(w);
  }
}

TEST_F(GuiTest, TextsAreCutToTheirFields) {
  const std::string long60(60, 'c'), long100(100, 'i');
  const uint16_t w = OpenGuiWindow(0, 0, 600, 300, 0);
  AddButton(w, 0, 0, 50, 20, 1, 1, long60.c_str(), long60.c_str());
  AddToggle(w, 0, 30, 50, 20, 0, 1, 1, long60.c_str(), long60.c_str(), 0, "t");
  // Each field has its own limit, not counting the terminator: caption 50, name 20, off text 19
  // and on text 29, all from the same 60 characters.
  EXPECT_EQ(std::strlen(Ctl(w, 1).caption), 50u);
  EXPECT_EQ(std::strlen(Ctl(w, 1).name), 20u);
  EXPECT_EQ(std::strlen(Ctl(w, 2).offCaption), 19u);
  EXPECT_EQ(std::strlen(Ctl(w, 2).onCaption), 29u);
  CloseGuiWindow(w);

  uint16_t seenW = 0;
  GuiInputScript::Start({});
  GuiInputScript::Get().onYield = [&] {
    if (GuiState.windowCount == 1) seenW = Win(1).w;
  };
  MessageWindow(long100.c_str(), 1, 0, "Ok", kText1, kText2);
  // The line is cut before it is measured, so 100 letters give the window width of 79.
  EXPECT_EQ(seenW, EvenUp(Width(1, std::string(79, 'i').c_str()) + 40)) << "79 characters a line";
}

TEST_F(GuiTest, ControlsAreCutToTheirWindowAndWhollyOutsideOnesAreNotAdded) {
  const uint16_t w = OpenGuiWindow(0, 0, 100, 50, 0);
  AddButton(w, 80, 40, 50, 30, 1, 1, "wide", "W");
  ASSERT_EQ(Win(w).controlCount, 1);
  // Only the part inside the window remains: 100 - 80 = 20 wide and 50 - 40 = 10 high.
  EXPECT_EQ(Ctl(w, 1).w, 20);
  EXPECT_EQ(Ctl(w, 1).h, 10);
  AddButton(w, -1, -2, 10, 10, 1, 1, "left", "L");
  ASSERT_EQ(Win(w).controlCount, 2);
  EXPECT_EQ(Ctl(w, 2).x, 0);
  EXPECT_EQ(Ctl(w, 2).y, 0);
  // At x -1 one column is lost and at y -2 two rows, so 9 x 8 remains. The width stays odd here:
  // raising it to an even number comes before the cut.
  EXPECT_EQ(Ctl(w, 2).w, 9);
  EXPECT_EQ(Ctl(w, 2).h, 8);
  // A control's pixels point into its window's picture. At 0, 0 that is the picture's start, and
  // an uncut -1, -2 would point before it.
  EXPECT_EQ(Ctl(w, 2).pixels, Win(w).picture);
  // x 100 is the first column outside, -20 + 10 still ends left of the window, and y 50 is the
  // first row below it.
  AddButton(w, 100, 0, 10, 10, 1, 1, "right", "R");
  AddButton(w, -20, 0, 10, 10, 1, 1, "far left", "F");
  AddEditLine(w, 0, 50, 10, 10, 1, "E");
  EXPECT_EQ(Win(w).controlCount, 2) << "wholly outside: not added";
  GuiInputScript::Start({});
  EXPECT_STREQ(RunGuiWindow(w), "/0");
}

// ---------------------------------------------------------------- the edit line

TEST_F(GuiTest, TheEditLineTakesEachNewlyTypedCharacterOfAValidName) {
  struct Case {
    const char* what;
    std::vector<uint8_t> keys;  // the last character at each pass; 0 is a release
    const char* start;
    const char* text;
  };
  // A key types when it differs from the one seen at the pass before, so a held key counts once
  // and a repeated letter needs a 0 between. The last case starts with 49 characters: z becomes
  // the 50th and y is refused.
  const Case cases[] = {
      {"a held key types once", {'a', 'a', 'a'}, "", "a"},
      {"a release between types again", {'a', 0, 'a'}, "", "aa"},
      {"a new key types at once", {'a', 'b', 'c'}, "", "abc"},
      {"Backspace takes the last", {'a', 'b', 8}, "", "a"},
      {"Backspace on an empty line", {8, 0, 8}, "", ""},
      {"blanks and high characters", {'a', ' ', 0xE9}, "", "a \xE9"},
      {"characters a name may not hold", {'/', '\\', ':', '*', '?', '"', '<', '>', '|', 31}, "",
       ""},
      {"a tab is no character", {9}, "x", "x"},
      {"no room past 50", {'z', 0, 'y'}, "0123456789012345678901234567890123456789012345678", "0123456789012345678901234567890123456789012345678z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint16_t w = OpenGuiWindow(0, 0, 300, 100, 0);
    AddButton(w, 10, 60, 60, 24, 1, 1, "Ok", "Ok");
    // The edit line is control 2, behind the button. Control 1 is the one that Enter presses.
    AddEditLine(w, 10, 20, 280, 24, 1, "Name");
    SetControlText(w, 2, c.start);
    std::vector<GuiInputFrame> frames;
    // The pointer stays at 5, 5, outside both controls: the line takes what is typed without being
    // clicked first.
    for (uint8_t k : c.keys) frames.push_back({5, 5, 0, k});
    GuiInputScript::Start(frames, {5, 5});
    EXPECT_STREQ(RunGuiWindow(w), "/0") << "typing returns no result";
    EXPECT_STREQ(ControlText(w, 2), c.text);
    CloseGuiWindow(w);
  }
}

TEST_F(GuiTest, TheEditLineKeepsEnterAndTheHotKeysAndItsTextIsItsCaption) {
  const uint16_t w = OpenGuiWindow(0, 0, 300, 100, 0);
  AddButton(w, 10, 60, 60, 24, 1, 1, "Ok", "Ok");
  AddEditLine(w, 10, 20, 280, 24, 1, "Name");
  SetWindowHotKeys(w, "\x1B");
  // Null for a button and for a number that does not exist, but an empty string for an edit line
  // without text, so callers can tell the cases apart.
  EXPECT_EQ(ControlText(w, 1), nullptr) << "a button has no text";
  EXPECT_EQ(ControlText(w, 3), nullptr);
  EXPECT_STREQ(ControlText(w, 2), "");
  const std::string long60(60, 'n');
  SetControlText(w, 2, long60.c_str());
  EXPECT_EQ(std::strlen(ControlText(w, 2)), 50u);
  SetControlText(w, 2, "Case");

  // The s is added to "Case". Enter goes to the button and leaves no character in the line.
  GuiInputScript::Start({{5, 5, 0, 's'}, {5, 5, 0, 0}, {5, 5, 0, 13}, {5, 5, 0, 0}}, {5, 5});
  EXPECT_STREQ(RunGuiWindow(w), "Ok") << "Enter presses control 1";
  EXPECT_STREQ(ControlText(w, 2), "Cases");
  // Esc is a hot key of this window, so it ends the run, and the text typed so far is kept.
  GuiInputScript::Start({{5, 5, 0, 27}}, {5, 5});
  EXPECT_EQ(std::string(RunGuiWindow(w)), "KEY\x1B");
  EXPECT_STREQ(ControlText(w, 2), "Cases");

  // A key held while a window opens is not typed into it.
  CloseGuiWindow(w);
  // Set before the window opens, as if q were already down. The q in the first frame is then no
  // new key; only r, after the release, is typed.
  InputState.lastCharacter = 'q';
  const uint16_t v = OpenGuiWindow(0, 0, 300, 100, 0);
  AddEditLine(v, 10, 20, 280, 24, 1, "Name");
  GuiInputScript::Start({{5, 5, 0, 'q'}, {5, 5, 0, 0}, {5, 5, 0, 'r'}}, {5, 5, 0, 'q'});
  RunGuiWindow(v);
  EXPECT_STREQ(ControlText(v, 1), "r");
  CloseGuiWindow(v);
}

// A name needs 1 to 50 characters, the same limit as the edit line. A blank or a dot is allowed
// inside a name but not as its first character.
TEST(SaveNames, ValidNamesAndCharacters) {
  struct Case {
    const char* name;
    bool valid;
  };
  const std::string fifty(50, 'a'), fiftyOne(51, 'a');
  const Case cases[] = {
      {"Case one", true},    {"a", true},         {"x.sav", true},   {"a b", true},
      {"", false},           {" lead", false},    {".hidden", false}, {"a/b", false},
      {"a\\b", false},       {"a:b", false},      {"a*", false},     {"a?", false},
      {"a\"b", false},       {"a<b", false},      {"a>b", false},    {"a|b", false},
      {"tab\there", false},  {fifty.c_str(), true}, {fiftyOne.c_str(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidSaveName(c.name), c.valid) << '"' << c.name << '"';
  EXPECT_FALSE(IsValidSaveName(nullptr));
  for (int c = 0; c < 256; ++c) {
    // strchr also finds the terminator when asked for 0, but 0 is already ruled out as being below
    // 32. Everything from 128 up is allowed.
    const bool forbidden = c < 32 || std::strchr("/\\:*?\"<>|", c) != nullptr;
    // The cast keeps codes above 127 from becoming negative where char is signed.
    EXPECT_EQ(IsValidSaveNameCharacter(static_cast<unsigned char>(c)), !forbidden) << c;
  }
}

}  // namespace
