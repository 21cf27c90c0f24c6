// The verbs and the pointer: the verb menu, the pointer's frames per verb and target, the
// look cursor, the verb-change zoom and the after-present hook's guards and hover result.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/gui_input.h"
#include "common/scratch_folder.h"
#include "datakit/pak_writer.h"
#include "datakit/picture_writer.h"
#include "files/pak.h"
#include "graphics/display.h"
#include "graphics/sprites.h"
#include "scene/dispatch.h"
#include "scene/inventory.h"
#include "scene/pointer.h"
#include "scene/scene.h"
#include "scene/talk.h"
#include "scene/verbs.h"
#include "script/executor_fixture.h"
#include "script/gameclock.h"
#include "script/gameloop.h"
#include "script/gamerun.h"
#include "shell/input.h"
#include "shell/names.h"
#include "common/stand_ins.h"
#include "ui/gui.h"

using namespace macro_fixture;

namespace {

// Slot of the script variable used as the gun flag. SetUp publishes it through
// WellKnownVariables.gun, so the code under test and the tests read and write the same variable.
constexpr int16_t kGunVariable = 12;

// Makes a one-colour 16-bit picture file in memory: 4 bytes of header, then 2 bytes for each
// pixel. The product is taken in size_t because two uint16_t values would be multiplied as int.
std::vector<uint8_t> Solid16(uint16_t w, uint16_t h, uint16_t colour = 0xFFFF) {
  return datakit::WritePicture16(w, h, std::vector<uint16_t>(size_t(w) * h, colour));
}

// Puts the same picture into all N slots. Each slot is zeroed first so no bytes of an earlier,
// longer picture remain. A picture longer than B bytes is cut to fit, but its header still states
// the full size; the oversized magnifier test depends on that.
template <size_t N, size_t B>
void Fill(PictureSlots<N, B>& set, const std::vector<uint8_t>& picture) {
  for (size_t i = 0; i < N; ++i) {
    set.slot[i].fill(0);
    std::memcpy(set[i], picture.data(), std::min(picture.size(), B));
  }
}

// Finds a slot by address, not by content, since Fill makes the slots of a set identical. A
// pointer to slot 4 with the tag "P" gives "P4"; a pointer outside the set gives an empty string.
template <size_t N, size_t B>
std::string SlotName(const PictureSlots<N, B>& set, const void* p, const char* tag) {
  for (size_t i = 0; i < N; ++i)
    if (set[i] == p) return tag + std::to_string(i);
  return {};
}

// Which frame the pointer shows: "P4" pointer frame 4, "H", "S", "T" hit, shoot, take,
// "I" the exit inwards, "<" scroll left, "B" busy, "L" the look picture, "held".
std::string Shown() {
  // The picture is loaded once, so the comparisons below all judge the same value.
  const void* p = PointerSprite.picture.load();
  const InterfacePicturesData& f = InterfacePictures;
  for (const std::string& s :
       {SlotName(f.pointerFrames, p, "P"), SlotName(f.hitFrames, p, "H"),
        SlotName(f.shootFrames, p, "S"), SlotName(f.takeFrames, p, "T"),
        SlotName(f.exitIn, p, "I"), SlotName(f.scrollLeft, p, "<")})
    if (!s.empty()) return s;
  for (size_t i = 0; i < BusyPointerFrames.size(); ++i)
    if (BusyPointerFrames[i].data() == p) return "B" + std::to_string(i);
  if (p == PointerState.lookPicture.data()) return "L";
  // The null test comes first because heldIcon can be null too; without it a pointer with no
  // picture would be reported as "held".
  if (p != nullptr && p == VerbState.heldIcon) return "held";
  return "?";
}

// Looks an object up by its id among the first Count entries and returns null when it is not
// there. The result points into the list itself, so the tests look it up again after a present
// instead of keeping it.
const ScreenObject* Object(uint16_t id) {
  for (int16_t i = 0; i < ScreenObjectList.Count; ++i)
    if (ScreenObjectList.Objects[size_t(i)].Id == id) return &ScreenObjectList.Objects[size_t(i)];
  return nullptr;
}

// Fixture for the verb and pointer tests. It adds a software screen, a one-colour background and
// fresh pointer globals to the macro fixture, so a test can run presents and script frames without
// a window.
class VerbsTest : public MacroTest {
 protected:
  // The order matters: Reset renews ScreenObjectList, so the background pointers have to be set
  // after it, or they would be lost.
  void SetUp() override {
    MacroTest::SetUp();
    Reset();
    screen_.assign(size_t{kBackBufferWidth} * kBackBufferHeight, 0);
    background_ = Solid16(kBackBufferWidth, kBackBufferHeight, 0x1234);
    DisplayState.ScreenPixels = screen_.data();
    // The pitch equals the row length in 16-bit pixels, as screen_ is one block with no padding
    // between rows.
    DisplayState.ScreenPitch = kBackBufferWidth;
    // Both backgrounds share one buffer filled with 0x1234, the value the look cursor test expects
    // to see through the lens. The list holds plain pointers, so background_ has to outlive their
    // use.
    ScreenObjectList.CompositionBackground = background_.data();
    ScreenObjectList.ScreenBackground = background_.data();
    WellKnownVariables.gun = kGunVariable;
    platform::TraceLog().clear();
    StandInAnswers().clear();
  }
  // The globals outlive the fixture object, so its buffers are taken out of them here, before
  // screen_ and background_ are destroyed. Reset does this for the backgrounds, the next line for
  // the screen.
  void TearDown() override {
    Reset();
    DisplayState.ScreenPixels = nullptr;
    WellKnownVariables = {};
    StandInAnswers().clear();
    MacroTest::TearDown();
  }
  // Renews the globals these tests share, before and after each test. PlayScreen, CaptionState,
  // DisplayState, SceneElements and InventorySlots are not among them, so a test that changes one
  // of those has to set it up or put it back itself.
  static void Reset() {
    Renew(VerbState);
    Renew(PointerState);
    Renew(PlayState);
    Renew(GameClock);
    Renew(ScreenObjectList);
    Renew(SubtitleState);
    Renew(DialogChoice);
    Renew(SceneAreas);
    Renew(InterfacePictures);
    PointerSprite.picture = nullptr;
    PointerSprite.objectId = 0;
    // Idle is 1 when the pointer is on no target. A test that wants the on-target animation sets
    // it to 0.
    PointerIdle = 1;
    PointerOverTarget = 0;
    BusyPointerVisible = 0;
    InputState.mouseX = 0;
    InputState.mouseY = 0;
    InputState.PointerInside = 0;
  }
  // The pointer object as the game run set-up makes it, on a ready screen.
  void MakePointer() {
    // The first byte is the low byte of the picture's width, so zero is taken to mean an empty
    // slot. A test may therefore fill the frames before calling this and keep its own sizes, as
    // the zoom tests do with 20 x 20 and 3 x 3.
    if (InterfacePictures.pointerFrames[4][0] == 0)
      Fill(InterfacePictures.pointerFrames, Solid16(20, 20));
    PointerSprite.objectId =
        AddSprite(InterfacePictures.pointerFrames[4], kPointerDepth, kKeepScale, 0, 0,
                  kSceneWidth, kBackBufferHeight, 0);
    PointerSprite.picture = InterfacePictures.pointerFrames[4];
    ScreenObjectList.ScreenReady = 1;
    InputState.PointerInside = 1;
    VerbState.pointerEnabled = 1;
    // With the default 20 x 20 frame, a mouse at x 300 puts the object's left edge at 290.
    InputState.mouseX = 300;
    InputState.mouseY = 200;
  }
  // One frame's pointer step with its countdown run out.
  static std::string Animate() {
    // AnimateCursor does nothing until the countdown is 0, and reloads it after a step. It has to
    // be cleared before each call, or only the first call would move the animation.
    GameClock.cursorCountdown = 0;
    AnimateCursor();
    return Shown();
  }

  std::vector<uint16_t> screen_;
  std::vector<uint8_t> background_;
};

// ---------------------------------------------------------------- the verb menu

TEST_F(VerbsTest, TheVerbMenuOffersTheGunOnlyWithItAndItsAnswerBecomesTheVerb) {
  struct Row {
    int16_t gun;
    int64_t answer;  // the option clicked, from 1; 0 closes the menu with Esc
    int16_t verb;
    const char* name;
  };
  // The option's place in the menu is not the verb's number: 1 is pointing, 2 take, 3 hit, 4 look
  // and 5 shoot. The rows that choose nothing expect the verb held on entry, hit.
  const Row rows[] = {
      {0, 0, kVerbHit, "UDERZENIE"},  {0, 1, kVerbPointing, "POKAZANIE"},
      {0, 2, kVerbTake, "BRANIE"},    {0, 3, kVerbHit, "UDERZENIE"},
      {0, 4, kVerbLook, "PATRZENIE"}, {0, 5, kVerbHit, "UDERZENIE"},
      {1, 5, kVerbShoot, "STRZELANIE"}, {1, 0, kVerbHit, "UDERZENIE"},
  };
  MakePointer();
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "GUN " << r.gun << " answer " << r.answer);
    VerbState.verb = kVerbHit;
    // Starts out different from the current verb. Leaving the menu with Esc must still copy the
    // kept verb here, which would not show if both began equal.
    VerbState.chosenVerb = kVerbPointing;
    VerbState.verbName = "UDERZENIE";
    WriteVariable(kGunVariable, r.gun);
    // Values other than zero, so that the checks after the menu can tell restored flags from
    // cleared ones.
    GameClock.scrolled = 1;
    PlayState.scrollRequest = -1;
    InitGuiWindows(GuiInputScript::Yield);
    // The plain choice window at (40, 50): option k's button at (19, 38 + 27k) inside it.
    // Option 5 without the gun is a click on the window where no button lies.
    std::vector<GuiInputFrame> script =
        r.answer == 0 ? std::vector<GuiInputFrame>{GuiInputFrame{300, 200, 0, 0, true}}
                      : ClickAt(40 + 19 + 10, 50 + 38 + 27 * int32_t(r.answer - 1) + 10);
    // Option 3, for example, is clicked at x 40 + 19 + 10 = 69 and y 50 + 38 + 27 * 2 + 10 = 152,
    // ten pixels inside the button's corner.
    GuiInputScript::Start(script, GuiInputFrame{300, 200});
    GuiInputScript::Get().pointer = PointerSprite.objectId;
    GuiInputScript::Get().pointerPicture = PointerSprite.picture.load();
    std::vector<std::string> captions;
    int32_t windowX = -1, windowY = -1;
    // The window exists only while ShowVerbMenu runs, so it is examined from inside its yields.
    // The guard takes the captions once, at the first yield with exactly one window open; later
    // yields leave them alone. The lambda refers to this row's locals and must not run after they
    // are gone.
    GuiInputScript::Get().onYield = [&] {
      if (!captions.empty() || GuiState.windowCount != 1) return;
      const GuiWindow& w = GuiWindows[0];
      windowX = w.x, windowY = w.y;
      for (uint16_t i = 0; i < w.controlCount; ++i) captions.push_back(w.controls[i].caption);
    };
    ShowVerbMenu(40, 50);
    GuiInputScript::Get().pointer = 0;
    // The captions are the menu's own words. They differ from verbName, which is the first part of
    // a handler macro's name, as in UDERZENIE-STOL.
    const std::vector<std::string> expected =
        r.gun ? std::vector<std::string>{"Pointer", "Take", "Hit", "Examine", "Colt"}
              : std::vector<std::string>{"Pointer", "Take", "Hit", "Examine"};
    EXPECT_EQ(captions, expected) << "the options, and no Exit button";
    EXPECT_EQ(windowX, 40);
    EXPECT_EQ(windowY, 50);
    EXPECT_EQ(GuiState.windowCount, 0) << "the menu closes its window";
    EXPECT_EQ(VerbState.verb, r.verb);
    EXPECT_EQ(VerbState.chosenVerb, r.verb) << "the menu's verb is the one to return to";
    EXPECT_STREQ(VerbState.verbName, r.name);
    EXPECT_EQ(GameClock.scrolled, 1) << "the scroll flags come back after the menu";
    EXPECT_EQ(PlayState.scrollRequest, -1);
    EXPECT_EQ(PointerState.verbMenuOpen, 0);
  }
  // Takes the scripted yield out of the GUI again. The held button state is cleared by hand
  // because Reset leaves it alone.
  InitGuiWindows(nullptr);
  InputState.held[1] = 0;
}

// Verbs 0 to 4 have their own names, and the others tried here, 5, 14 and 21, fall back to the
// pointing name. The exit name is filled again before each call since a pointing name clears it.
TEST_F(VerbsTest, VerbNamesResetAndRefresh) {
  const std::pair<int16_t, const char*> names[] = {
      {0, "POKAZANIE"}, {1, "PATRZENIE"}, {2, "UDERZENIE"}, {3, "STRZELANIE"},
      {4, "BRANIE"},    {5, "POKAZANIE"}, {14, "POKAZANIE"}, {21, "POKAZANIE"}};
  for (const auto& [verb, name] : names) {
    CopyText(VerbState.exitName, "TO_IN");
    SetVerbName(verb);
    EXPECT_STREQ(VerbState.verbName, name) << verb;
    EXPECT_EQ(VerbState.exitName[0] == 0, std::strcmp(name, "POKAZANIE") == 0)
        << "the exit name goes with the pointing name, verb " << verb;
  }

  // Builds the full state of a held item, so that ResetVerb is seen to clear the verb, the verb to
  // return to, the held flag and the item's name together.
  VerbState.verb = VerbState.chosenVerb = kVerbHeld;
  VerbState.held = 1;
  CopyText(VerbState.heldName, "KLUCZ");
  ResetVerb();
  EXPECT_EQ(VerbState.verb, 0);
  EXPECT_EQ(VerbState.chosenVerb, 0);
  EXPECT_EQ(VerbState.held, 0);
  EXPECT_STREQ(VerbState.heldName, "");
  EXPECT_STREQ(VerbState.verbName, "POKAZANIE");

  PointerIdle = 1;
  // For a verb other than pointing, RefreshPointerCursor only enables the pointer. For pointing it
  // also shows the upright frame, 4, and clears the idle flag, as the second half checks.
  VerbState.verb = kVerbHit;
  RefreshPointerCursor();
  EXPECT_EQ(VerbState.pointerEnabled, 1);
  EXPECT_EQ(PointerIdle, 1) << "another verb keeps its cursor";
  VerbState.verb = kVerbPointing;
  VerbState.pointerEnabled = 0;
  RefreshPointerCursor();
  EXPECT_EQ(Shown(), "P4");
  EXPECT_EQ(PointerIdle, 0);
  EXPECT_EQ(VerbState.pointerEnabled, 1);
}

// ---------------------------------------------------------------- the verb icons

uint8_t NoRetry(int8_t, const char*) { return 0; }

// The loaders find each icon by name in the interface pak, size its block from the file and set
// the gun variable as well: 1 for the gun set and 0 for the normal set.
TEST_F(VerbsTest, EachVerbIconSetIsReadIntoBlocksOfItsFilesOwnSizesAndSetsGun) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter());
  // Icons of different sizes, the largest far beyond any cursor slot.
  const char* plain[] = {"POCISK.BM", "STRZA_1.BM", "REKA_1.BM", "PIESC_1.BM", "LUPA_1.BM"};
  const char* gun[] = {"POCISK2.BM", "STRZA_2.BM", "REKA_2.BM", "PIESC_2.BM", "LUPA_2.BM"};
  datakit::PakLayout pak;
  // The two sets alternate in the pak, and the widths differ from file to file. Gun icons also
  // differ in colour, from 0x0202 to 0x0206, so an icon read into the wrong place shows up in the
  // checks below.
  for (uint16_t i = 0; i < 5; ++i) {
    pak.entries.push_back(datakit::PakEntry(plain[i], Solid16(uint16_t(10 + i), 10, 0x0101)));
    pak.entries.push_back(
        datakit::PakEntry(gun[i], Solid16(uint16_t(200 + 50 * i), 60, uint16_t(0x0202 + i))));
  }
  ASSERT_TRUE(datakit::WritePak("RESOURCE.PAK", pak));
  GameArchives.interface = OpenPak("RESOURCE.PAK", &NoRetry);
  ASSERT_GE(GameArchives.interface, 0);

  LoadVerbIconsGun();
  EXPECT_EQ(ReadVariable(kGunVariable), 1);
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(gun[i]);
    // The last gun icon is 400 x 60, so its block is 4 + 400 * 60 * 2 = 48004 bytes.
    const int32_t bytes = 4 + (200 + 50 * int32_t(i)) * 60 * 2;
    EXPECT_EQ(CursorSet.bytes[i], bytes);
    ASSERT_NE(CursorSet.icon[i], nullptr);
    const uint8_t* last = CursorSet.icon[i] + bytes - 2;  // the file's last pixel, kept whole
    EXPECT_EQ(last[0] | last[1] << 8, 0x0202 + int(i));
  }
  // Loading the small set over the large one must replace the recorded sizes too: the first goes
  // from 24004 bytes to 4 + 10 * 10 * 2 = 204.
  LoadVerbIconsNormal();
  EXPECT_EQ(ReadVariable(kGunVariable), 0);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(CursorSet.bytes[i], 4 + (10 + int32_t(i)) * 10 * 2);
  ClosePak(GameArchives.interface);
  // Back to a negative handle, since an open pak has one of 0 or more and the global would
  // otherwise still name the closed pak.
  GameArchives.interface = -1;
}

// ---------------------------------------------------------------- the animation

TEST_F(VerbsTest, EachVerbsFramesOnAndOffATarget) {
  struct Row {
    const char* what;
    int16_t verb;
    bool onTarget;
    int16_t frame, step;  // the index the verb starts from
    std::vector<std::string> frames;
  };
  // At either end of its range an index spends one step turning round, so the end frame shows
  // twice: pointing goes P7, P8, P8, P7. A step on a skipped count repeats the frame as well. Hit
  // reaches H9 on count 11, is skipped on 12 and turns on 13, which gives H9 three times. Off a
  // target, hit, shoot and take run on until they reach their rest frame and stay there.
  const Row rows[] = {
      {"pointing pulses", 0, true, 4, 1,
       {"P5", "P6", "P7", "P8", "P8", "P7", "P6", "P5", "P4", "P3", "P2", "P1", "P0", "P0", "P1"}},
      {"hit runs on counts not divisible by 4", 2, true, 0, 1,
       {"H1", "H2", "H3", "H3", "H4", "H5", "H6", "H6", "H7", "H8", "H9", "H9", "H9", "H8"}},
      {"hit rests at 4", 2, false, 6, 1,
       {"H7", "H8", "H9", "H9", "H9", "H8", "H7", "H7", "H6", "H5", "H4", "H4", "H4"}},
      {"shoot runs on counts not divisible by 10", 3, true, 0, 1,
       {"S1", "S2", "S3", "S3", "S2", "S1", "S0", "S0", "S1", "S1", "S2"}},
      {"shoot rests at 0", 3, false, 2, 1, {"S3", "S3", "S2", "S1", "S0", "S0", "S0"}},
      {"take rests at 0", 4, false, 3, -1, {"T2", "T1", "T0", "T0", "T0"}},
      {"take runs", 4, true, 8, 1, {"T9", "T9", "T8", "T8", "T7"}},
      {"an exit cycles every time", 14, false, 12, 1, {"I13", "I14", "I14", "I13", "I12"}},
      {"a scroll cycles on a target too", kVerbScrollLeft, true, 13, 1, {"<14", "<14", "<13"}},
  };
  // Equal to lastMouseX below, so the mouse counts as still and no tilt mixes into the frames.
  InputState.mouseX = 100;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Also starts the step counter afresh for each row; the skipped counts in the expected frames
    // are counted from there.
    Renew(PointerState);
    PointerState.lastMouseX = 100;
    VerbState.verb = r.verb;
    PointerIdle = r.onTarget ? 0 : 1;
    // Pointing keeps its index in pointerFrame, apart from the frame index the other verbs in this
    // table use. The starting value has to go into the one the verb reads.
    if (r.verb == 0) {
      PointerState.pointerFrame = r.frame;
    } else {
      PointerState.frame = r.frame;
    }
    PointerState.step = r.step;
    std::vector<std::string> got;
    for (size_t i = 0; i < r.frames.size(); ++i) got.push_back(Animate());
    EXPECT_EQ(got, r.frames);
  }
}

TEST_F(VerbsTest, OffATargetThePointerTiltsWithTheMouseAndSettlesUpright) {
  struct Row {
    const char* why;
    int16_t verb;
    uint8_t idle, pauseMenu, aiming, subtitle;
  };
  // Each row gives one reason for the tilting pointer and leaves the others off. Rows write all
  // the flags, so none leaks into the next, and the last row leaves aimWheelOpen at 0, which Reset
  // would not do.
  const Row rows[] = {{"off a target", 0, 1, 0, 0, 0},
                      {"the pause menu", 0, 0, 1, 0, 0},
                      {"aiming", 0, 0, 0, 1, 0},
                      {"look off a target", 1, 1, 0, 0, 0},
                      {"a subtitle, whatever the verb", 2, 0, 0, 0, 1}};
  // The mouse starts from 100. Moving right leans the pointer one frame up, to 8 at most; moving
  // left leans it one down, to 0 at least; standing still brings it one frame back toward 4. So
  // 101 to 104 give 5 to 8, the repeated 105 settles from 8 to 4, and 104 down to 101 gives 3 to
  // 0.
  const int32_t xs[] = {101, 102, 103, 104, 105, 105, 105, 105, 105, 105, 104, 103, 102,
                        101, 100, 99};
  const std::vector<std::string> pointer = {"P5", "P6", "P7", "P8", "P8", "P7", "P6", "P5",
                                            "P4", "P4", "P3", "P2", "P1", "P0", "P0", "P0"};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Renew(PointerState);
    PointerState.lastMouseX = 100;
    VerbState.verb = r.verb;
    PointerIdle = r.idle;
    PlayState.pauseMenuOpen = r.pauseMenu;
    PlayScreen.aimWheelOpen = r.aiming;
    SubtitleState.textShown = r.subtitle;
    std::vector<int16_t> frames;
    for (int32_t x : xs) {
      InputState.mouseX = x;
      Animate();
      frames.push_back(PointerState.pointerFrame);
    }
    std::vector<int16_t> expected;
    // Only the numbers are compared, because with the look verb pointerFrame tilts in the same way
    // while the picture shown is the look picture.
    for (const std::string& s : pointer) expected.push_back(int16_t(std::stoi(s.substr(1))));
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(Shown(), r.verb == kVerbLook ? "L" : "P0");
  }
}

TEST_F(VerbsTest, LookAdvancesOnOddCountsHeldShowsTheIconBusyCyclesAndTheCountdownWaits) {
  VerbState.verb = kVerbLook;
  PointerIdle = 0;
  std::vector<int16_t> look;
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(Animate(), "L");
    look.push_back(PointerState.lookIndex);
  }
  // The index moves on the first, third and fifth steps and waits on the even ones. It reaches 13
  // on the seventh, spends the ninth turning round and is back at 12 on the eleventh, so 13
  // appears four times.
  EXPECT_EQ(look, (std::vector<int16_t>{10, 10, 11, 11, 12, 12, 13, 13, 13, 13, 12}));

  // A picture of one pixel: width 1, height 1, then the colour. Shown recognises it by its
  // address.
  const uint16_t icon[4] = {1, 1, 0xF800, 0};
  VerbState.verb = kVerbHeld;
  VerbState.heldIcon = icon;
  EXPECT_EQ(Animate(), "held");

  // Take rests at 0 off a target, but an item's caption keeps it going; the quick-save
  // message (a caption of no slot) does not.
  VerbState.verb = kVerbTake;
  PointerIdle = 1;
  PointerState.frame = 0;
  PointerState.stepCounter = 0;
  CaptionState.state = 2;
  CaptionState.slot = -1;
  EXPECT_EQ(Animate(), "T0");
  CaptionState.slot = 3;
  EXPECT_EQ(Animate(), "T1");
  EXPECT_EQ(Animate(), "T2");
  // Reset does not renew CaptionState, so it is put back here. A caption left on would also keep
  // the later animations going.
  CaptionState.state = 0;
  CaptionState.slot = -1;

  // The verb is still take at this point: the busy pointer over a captured screen comes before the
  // verb's own frames.
  ScreenObjectList.PointerOverCapture = 1;
  GameClock.busyPointerFrame = 8;
  EXPECT_EQ(Animate(), "B9");
  EXPECT_EQ(Animate(), "B0") << "ten of the busy frames";
  EXPECT_EQ(Animate(), "B1");
  ScreenObjectList.PointerOverCapture = 0;

  VerbState.verb = kVerbHit;
  PointerState.frame = 0;
  // With the countdown at 1 the call neither changes the picture nor lowers the countdown. At 0 it
  // takes a step and reloads the countdown with kCursorFrameDelay.
  GameClock.cursorCountdown = 1;
  const void* before = PointerSprite.picture.load();
  AnimateCursor();
  EXPECT_EQ(PointerSprite.picture.load(), before) << "not before the countdown has run out";
  EXPECT_EQ(GameClock.cursorCountdown, 1);
  GameClock.cursorCountdown = 0;
  AnimateCursor();
  EXPECT_EQ(GameClock.cursorCountdown, kCursorFrameDelay);
}

// ---------------------------------------------------------------- the look cursor

TEST_F(VerbsTest, TheLookCursorLensesTheSceneInsideItsMagnifier) {
  // A 10 x 10 magnifier: a one-pixel ring of 0xF800 around a clear middle.
  std::vector<uint16_t> ring(100, 0);
  for (int i = 0; i < 10; ++i) ring[size_t(i)] = ring[size_t(90 + i)] = ring[size_t(i * 10)] =
      ring[size_t(i * 10 + 9)] = 0xF800;
  Fill(InterfacePictures.lookFrames, datakit::WritePicture16(10, 10, ring));
  datakit::Palette128 palette{};
  // The lens is 4 x 4 and is centred in the 10 x 10 magnifier, so it covers 3 to 6 in both
  // directions. The scene has one colour throughout, so the result does not depend on which scene
  // pixel a lens entry picks.
  Fill(InterfacePictures.lookLenses,
       datakit::WritePicture8(4, 4, palette, std::vector<uint8_t>(16, 0)));
  VerbState.verb = kVerbLook;
  PointerIdle = 0;
  InputState.mouseX = 50;
  InputState.mouseY = 60;
  // No pointer object exists in this test. The call still composes the look picture and sets the
  // point the game acts at.
  DrawCursor();
  const uint8_t* look = PointerState.lookPicture.data();
  ASSERT_EQ(look[0] | look[1] << 8, 10);
  ASSERT_EQ(look[2] | look[3] << 8, 10);
  // Reads a pixel of the composed picture, low byte first, after the 4-byte header. Pixel (3, 3)
  // lies at byte 4 + 33 * 2 = 70.
  auto at = [look](int x, int y) {
    const uint8_t* p = look + 4 + (y * 10 + x) * 2;
    return uint16_t(p[0] | p[1] << 8);
  };
  EXPECT_EQ(at(0, 0), 0xF800) << "the magnifier's ring";
  EXPECT_EQ(at(3, 3), 0x1234) << "the scene under the lens, at (3, 3)";
  EXPECT_EQ(at(6, 6), 0x1234);
  EXPECT_EQ(at(7, 7), 0) << "outside the lens area";
  // The look cursor acts 4 pixels left of and above the mouse: 50 - 4 and 60 - 4.
  EXPECT_EQ(GameMousePoint.x, 46);
  EXPECT_EQ(GameMousePoint.y, 56);
}

TEST_F(VerbsTest, AMagnifierLargerThanTheLookBufferDrawsNothing) {
  // The frame's header claims 40 x 40, more than any magnifier slot holds.
  std::vector<uint8_t> big = Solid16(40, 40, 0xFFFF);
  // Fill cuts the picture to the slot's size but leaves 40 x 40 in the header. DrawCursor has to
  // judge the stated size before it copies pixels, or it would run past the slot and the look
  // buffer.
  Fill(InterfacePictures.lookFrames, big);
  VerbState.verb = kVerbLook;
  PointerIdle = 0;
  DrawCursor();
  const uint8_t* look = PointerState.lookPicture.data();
  EXPECT_EQ(look[0] | look[1] << 8, 0) << "an empty look picture";
}

// ---------------------------------------------------------------- the hook

TEST_F(VerbsTest, TheHookHidesThePointerOutsideTheWindowOrUnderAFileDialog) {
  MakePointer();
  GameScreenHook();
  ASSERT_NE(Object(PointerSprite.objectId), nullptr);
  EXPECT_EQ(Object(PointerSprite.objectId)->Shown, 1);
  EXPECT_EQ(Object(PointerSprite.objectId)->X, 300 - 10) << "centred on the mouse";

  InputState.PointerInside = 0;
  GameScreenHook();
  EXPECT_EQ(Object(PointerSprite.objectId)->Shown, 0);
  InputState.PointerInside = 1;
  GameScreenHook();
  EXPECT_EQ(Object(PointerSprite.objectId)->Shown, 1);
  // Any value other than zero stands for an open dialog. It has to go back to 0 before the rows
  // below, as an open dialog would hide the pointer in them too.
  DisplayState.FileDialogWindow = 7;
  GameScreenHook();
  EXPECT_EQ(Object(PointerSprite.objectId)->Shown, 0);
  DisplayState.FileDialogWindow = 0;

  // Not drawn: disabled, screen not ready, held or parked by the game loop; the busy
  // pointer over a captured screen draws anyway.
  struct Row {
    const char* why;
    uint8_t enabled, ready, hold, parked, capture, busy;
    bool drawn;
  };
  const Row rows[] = {{"enabled", 1, 1, 0, 0, 0, 0, true},
                      {"disabled", 0, 1, 0, 0, 0, 0, false},
                      {"not ready", 1, 0, 0, 0, 0, 0, false},
                      {"held", 1, 1, 1, 0, 0, 0, false},
                      {"parked", 1, 1, 0, 1, 0, 0, false},
                      {"busy over the capture", 0, 0, 0, 0, 1, 1, true},
                      {"capture without the busy pointer", 0, 0, 0, 0, 1, 0, false}};
  // The mouse moves one pixel for each row, so the object's X matches only if this very present
  // drew it. The first row draws at 291; in the second the mouse is at 302 and the object must
  // still be at 291, not 292.
  int32_t x = 300;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    VerbState.pointerEnabled = r.enabled;
    ScreenObjectList.ScreenReady = r.ready;
    PlayState.pointerHold = r.hold;
    PlayState.pointerParked = r.parked;
    ScreenObjectList.PointerOverCapture = r.capture;
    BusyPointerVisible = r.busy;
    InputState.mouseX = ++x;
    GameScreenHook();
    EXPECT_EQ(Object(PointerSprite.objectId)->X == x - 10, r.drawn);
  }
}

TEST_F(VerbsTest, PointerIdleFollowsTheHoverForTheVerbs) {
  // A target's handler is a macro named after the verb and the area, joined by a hyphen. STOL gets
  // one for four verbs but none for looking, and SZAFA gets none at all. Only the names matter
  // here, so the macros are empty.
  AddMacro("POKAZANIE-STOL", {});
  AddMacro("UDERZENIE-STOL", {});
  AddMacro("STRZELANIE-STOL", {});
  AddMacro("BRANIE-STOL", {});
  MakePointer();
  struct Row {
    const char* why;
    int16_t verb;
    const char* name;
    const char* area;  // under the mouse, or null
    uint8_t idle;
  };
  // The four verbs with handlers need one for the area under the mouse. A held item needs only an
  // area, so SZAFA counts for it, while exits and scrolls stay idle even over STOL.
  const Row rows[] = {
      {"pointing at a handler", 0, "POKAZANIE", "STOL", 0},
      {"pointing at no handler", 0, "POKAZANIE", "SZAFA", 1},
      {"pointing at nothing", 0, "POKAZANIE", nullptr, 1},
      {"hitting a handler", 2, "UDERZENIE", "STOL", 0},
      {"looking at no handler", 1, "PATRZENIE", "STOL", 1},
      {"shooting at a handler", 3, "STRZELANIE", "STOL", 0},
      {"shooting at no handler", 3, "STRZELANIE", "SZAFA", 1},
      {"taking a handler", 4, "BRANIE", "STOL", 0},
      {"taking no handler", 4, "BRANIE", "SZAFA", 1},
      {"taking nothing", 4, "BRANIE", nullptr, 1},
      {"a held item over a target", kVerbHeld, "POKAZANIE", "SZAFA", 0},
      {"a held item over nothing", kVerbHeld, "POKAZANIE", nullptr, 1},
      {"an exit is always idle", 14, "POKAZANIE", "STOL", 1},
      {"a scroll too", kVerbScrollRight, "POKAZANIE", "STOL", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Renew(SceneAreas);
    if (r.area) {
      SceneArea& a = SceneAreas.a[0];
      CopyText(a.name, r.area);
      a.triangleCount = 1;
      // One triangle large enough to contain the mouse at (300, 200), so the area is hit wherever
      // the pointer's hot spot lies.
      a.t[0] = AreaTriangle{-5000, -100, 500, 20000, 6000, -100};
      SceneAreas.highest = 0;
    }
    VerbState.verb = r.verb;
    VerbState.verbName = r.name;
    VerbState.held = r.verb == kVerbHeld;
    CopyText(VerbState.heldName, r.verb == kVerbHeld ? "KLUCZ" : "");
    PointerState.lastVerb = r.verb;  // no verb change: no zoom
    // Starts from the opposite of the expected value, so a hook that leaves the flag untouched
    // fails in each row.
    PointerIdle = 1 - r.idle;
    GameScreenHook();
    EXPECT_EQ(PointerIdle, r.idle);
  }
}

TEST_F(VerbsTest, ThePauseOrVerbMenuTiltsThePointerEveryThirdPresent) {
  MakePointer();
  PlayState.pauseMenuOpen = 1;
  PointerState.lastMouseX = 300;
  InputState.mouseX = 320;  // moved right: each tilt leans one frame further
  std::vector<int16_t> frames;
  for (int i = 0; i < 6; ++i) {
    GameScreenHook();
    frames.push_back(PointerState.pointerFrame);
    PointerState.lastMouseX = 300;
  }
  // The pointer leans on the third and the sixth present only, from 4 to 5 and then to 6. Putting
  // lastMouseX back to 300 makes each of those see a move to the right. A move of 20 pixels still
  // leans it just one frame.
  EXPECT_EQ(frames, (std::vector<int16_t>{4, 4, 5, 5, 5, 6}));
}

// ---------------------------------------------------------------- the verb-change zoom

TEST_F(VerbsTest, AVerbChangeShrinksTheOldPointerToAQuarterAndGrowsTheNewOne) {
  // The shapes tell the two halves of the zoom apart: the old pointer is square at any scale, and
  // the new one, 10 x 30, is taller than wide.
  Fill(InterfacePictures.pointerFrames, Solid16(20, 20));
  Fill(InterfacePictures.hitFrames, Solid16(10, 30));
  MakePointer();
  GameScreenHook();  // the plain pointer drawn once
  VerbState.verb = kVerbHit;
  PointerSprite.picture = InterfacePictures.hitFrames[0];
  std::vector<std::pair<int16_t, int16_t>> sizes;
  // The limit of 40 presents keeps the test from hanging if the zoom does not end.
  for (int i = 0; i < 40 && sizes.size() < 40; ++i) {
    InputState.mouseX = 300;
    GameScreenHook();
    const ScreenObject* o = Object(PointerSprite.objectId);
    EXPECT_EQ(PointerIdle, 1) << "nothing is a target while the zoom runs";
    if (!PointerState.zoomRunning) break;  // ended: this present drew nothing new
    ASSERT_EQ(o->Image, PointerState.zoomPicture.data());
    sizes.emplace_back(o->Width, o->Height);
    // The mouse moves between presents, and DrawCursor has to keep the acting point up to date
    // although the zoom decides what is drawn. The next round puts the mouse back to 300.
    InputState.mouseX = 350;
    DrawCursor();
    // A click during the zoom acts where the pointer is (the hit cursor's hot spot is 7 to
    // the left of the mouse).
    EXPECT_EQ(GameMousePoint.x, 350 - 7) << "the point the game acts at follows the mouse";
  }
  ASSERT_GE(sizes.size(), 10u);
  // Down: the square old pointer from below 20 to about a quarter.
  size_t turn = 0;
  while (turn < sizes.size() && sizes[turn].first == sizes[turn].second) ++turn;
  ASSERT_GT(turn, 5u);
  // 20 * 0.92 is 18.4, cut to 18. The first present after the change already shrinks the pointer.
  EXPECT_EQ(sizes[0].first, 18) << "0.92 of 20";
  for (size_t i = 1; i < turn; ++i) EXPECT_LT(sizes[i].first, sizes[i - 1].first) << i;
  EXPECT_GE(sizes[turn - 1].first, 4);
  EXPECT_LE(sizes[turn - 1].first, 5) << "a quarter";
  // Up: the new, tall pointer grows back toward its full size.
  for (size_t i = turn; i < sizes.size(); ++i) {
    EXPECT_NE(sizes[i].first, sizes[i].second) << "the new pointer, " << i;
    if (i > turn) {
      EXPECT_GT(sizes[i].second, sizes[i - 1].second) << i;
    }
  }
  // The last zoomed picture is at least nine tenths of the height of 30 but not yet all of it,
  // because the full size is shown with the picture itself and not with the zoom buffer.
  EXPECT_GE(sizes.back().second, 27);
  EXPECT_LT(sizes.back().second, 30);
  // The zoom has ended: the present after it shows the picture as it is.
  GameScreenHook();
  EXPECT_EQ(Object(PointerSprite.objectId)->Image, InterfacePictures.hitFrames[0]);
  EXPECT_EQ(PointerState.zoomRunning, 0);
}

TEST_F(VerbsTest, AZoomOfSizeZeroOrOfAPictureLargerThanItsBufferDrawsNothing) {
  // 3 x 3 shrinks to nothing below a third; the object keeps its last drawn size.
  Fill(InterfacePictures.pointerFrames, Solid16(3, 3));
  MakePointer();
  GameScreenHook();
  VerbState.verb = kVerbHit;
  PointerSprite.picture = InterfacePictures.pointerFrames[0];
  // The first present has to run unconditionally, since it is the one that starts the zoom and
  // sets zoomRunning.
  for (int i = 0; i < 30 && (i == 0 || PointerState.zoomRunning); ++i) {
    GameScreenHook();
    EXPECT_GT(Object(PointerSprite.objectId)->Width, 0) << i;
  }

  // A held icon of 100 x 100 pixels is more than the zoom's buffer can take.
  std::vector<uint8_t> huge = Solid16(100, 100);
  VerbState.verb = kVerbHeld;
  // The large picture is both the old and the new one, so either half of the zoom would have to
  // scale 100 x 100 pixels. The verb change still starts the zoom, but the object keeps its
  // earlier image.
  PointerState.lastPicture = huge.data();
  PointerSprite.picture = huge.data();
  const void* before = Object(PointerSprite.objectId)->Image;
  GameScreenHook();
  EXPECT_EQ(PointerState.zoomRunning, 1);
  EXPECT_EQ(Object(PointerSprite.objectId)->Image, before) << "nothing drawn";
}

// ---------------------------------------------------------------- TAKE

TEST_F(VerbsTest, TakeHoldsTheElementOnThePointerWhereItGrowsInFromAFifth) {
  // Reset does not cover the elements and the inventory, so this test renews them itself before
  // filling them.
  Renew(SceneElements);
  Renew(InventorySlots);
  Fill(InterfacePictures.pointerFrames, Solid16(20, 20));
  MakePointer();
  GameScreenHook();  // the plain pointer drawn once
  // An item held before goes back into the inventory.
  const std::vector<uint8_t> rope = Solid16(6, 6, 0x0F0F);
  VerbState.held = 1;
  VerbState.verb = kVerbHeld;
  VerbState.heldIcon = rope.data();
  CopyText(VerbState.heldName, "LINA");
  // Makes the held verb the one last seen, so that taking the key does not look like a verb change
  // and the growth can be watched without the other zoom.
  PointerState.lastVerb = kVerbHeld;
  // The key: a Picture8 element, its pixels picking colours of its palette.
  datakit::Palette128 palette{};
  // The key's pixels have the value 6 and come out as entry 3: a pixel value is twice the palette
  // index, the byte offset of a 16-bit colour.
  palette[3] = 0x7BEF;
  std::vector<uint8_t> key = datakit::WritePicture8(20, 10, palette,
                                                    std::vector<uint8_t>(200, 6));
  SceneElement& e = SceneElements.e[0];
  CopyText(e.name, "KLUCZ.PBM");
  e.picture = key.data();
  e.pictureBytes = uint32_t(key.size());
  e.objectId = AddSprite(key.data(), 100, 1.0f, 0, 0, kSceneWidth, kBackBufferHeight, 0);
  SceneElements.count = 1;
  MoveSprite(e.objectId, 100, 100, key.data(), 1.0f);
  ASSERT_TRUE(Object(e.objectId)->Shown);

  // Command 34 takes the named element off the scene and onto the pointer. It names the element
  // and also passes its object id, and it runs in the Frame call below.
  const int16_t m = AddMacro("M", {Cmd{.op = 34, .s1 = "KLUCZ.PBM", .A = int16_t(e.objectId)}});
  ASSERT_TRUE(StartEventMacro("M"));
  Frame();
  EXPECT_FALSE(Object(e.objectId)->Shown) << "the element leaves the scene";
  EXPECT_TRUE(HasInventoryItem("LINA")) << "the rope went back";
  EXPECT_EQ(VerbState.held, 1);
  EXPECT_EQ(VerbState.verb, kVerbHeld);
  EXPECT_STREQ(VerbState.heldName, "KLUCZ.PBM");
  // The icon is a converted copy inside VerbState, not the element's own picture, so the pointer
  // does not depend on the element's buffer.
  ASSERT_EQ(VerbState.heldIcon, VerbState.heldPicture.data());
  const uint8_t* icon = VerbState.heldPicture.data();
  EXPECT_EQ(icon[0] | icon[1] << 8, 20);
  EXPECT_EQ(icon[2] | icon[3] << 8, 10);
  EXPECT_EQ(icon[4] | icon[5] << 8, 0x7BEF) << "16-bit pixels through the palette";
  EXPECT_EQ(VerbState.pointerEnabled, 1);
  EXPECT_EQ(MacroRunState.takeActive, 1);
  EXPECT_EQ(MacroRunState.takeOwner, m);
  EXPECT_EQ(Run(m).takeFlag, 1);

  // Each present shows it a tenth larger, from a fifth, with no verb-change zoom.
  std::vector<int16_t> widths;
  for (int i = 0; i < 20; ++i) {
    GameScreenHook();
    EXPECT_EQ(PointerState.zoomRunning, 0) << i;
    const ScreenObject* o = Object(PointerSprite.objectId);
    if (o->Image != PointerState.zoomPicture.data()) break;
    widths.push_back(o->Width);
  }
  // At 20 pixels wide, the scales 0.2, 0.3 and so on to 0.9 give widths from 4 to 18 in eight
  // presents. The ninth shows the held icon itself, which ends the loop.
  ASSERT_EQ(widths.size(), 8u) << "0.2 up to 0.9";
  EXPECT_EQ(widths.front(), 4);
  for (size_t i = 1; i < widths.size(); ++i) EXPECT_GT(widths[i], widths[i - 1]) << i;
  EXPECT_EQ(widths.back(), 18);
  EXPECT_EQ(Object(PointerSprite.objectId)->Image, VerbState.heldIcon) << "then as it is";
  GameScreenHook();
  EXPECT_EQ(PointerState.zoomRunning, 0);
  EXPECT_EQ(Object(PointerSprite.objectId)->Image, VerbState.heldIcon);

  // With the held key's section full, the rope taken next stays where it is and the key
  // stays held: neither is lost.
  for (InventorySlot& slot : InventorySlots) slot.occupied = 1;
  SceneElement& r = SceneElements.e[1];
  CopyText(r.name, "LINA.BM");
  std::vector<uint8_t> ropePicture = Solid16(6, 6, 0x0F0F);
  r.picture = ropePicture.data();
  r.pictureBytes = uint32_t(ropePicture.size());
  r.objectId = AddSprite(ropePicture.data(), 100, kKeepScale, 0, 0, kSceneWidth, kBackBufferHeight, 0);
  SceneElements.count = 2;
  MoveSprite(r.objectId, 50, 50, ropePicture.data(), kKeepScale);
  AddMacro("N", {Cmd{.op = 34, .s1 = "LINA.BM", .A = int16_t(r.objectId), .B = 1}});
  ASSERT_TRUE(StartEventMacro("N"));
  Frame();
  EXPECT_TRUE(Object(r.objectId)->Shown);
  EXPECT_STREQ(VerbState.heldName, "KLUCZ.PBM");
  EXPECT_EQ(VerbState.held, 1);
}

}  // namespace
