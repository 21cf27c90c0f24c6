// The right button's aim wheel and verb menu, and the inventory screen, on the test backend.
//
// The inventory screen is a modal loop: a driver on the fake time line plays the player's
// part, one step at a time, each step waiting for the state the screen shows (open, an item
// held, a page) before it acts, so nothing here waits for a length of time.
#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/memory_screen.h"
#include "common/process_exit.h"
#include "common/scratch_folder.h"
#include "datakit/pak_writer.h"
#include "datakit/picture_writer.h"
#include "files/pak.h"
#include "graphics/fonts.h"
#include "graphics/sprites.h"
#include "platform/clock.h"
#include "platform/fake/fake.h"
#include "scene/dispatch.h"
#include "scene/inventory.h"
#include "scene/people.h"
#include "scene/scene.h"
#include "scene/verbs.h"
#include "script/gameclock.h"
#include "script/gamerun.h"
#include "script/loop_fixture.h"
#include "script/menus.h"
#include "shell/settings.h"
#include "ui/frontend.h"
#include "ui/gui.h"

using namespace macro_fixture;
using Bytes = std::vector<uint8_t>;

namespace {

// The colour the memory screen is attached with in SetUp. It differs from both paper colours, so
// one pixel read after closing tells the redrawn scene from the inventory's paper.
constexpr uint16_t kSceneColour = 0x2104;
// The INV background of each costume is one flat colour of its own: a single pixel away from the
// grid shows whether INV_C or INV_M was loaded, and a dimmed shadow stands out against it.
constexpr uint16_t kPaperC = 0x8410, kPaperM = 0x4208;
// Indices into InputState.held and InputState.press. They are keyboard scan codes, with 0x80 added
// for the extended keys: Up is 0x48 + 0x80 = 0xC8.
constexpr uint8_t kKeyEsc = 0x01, kKeyF1 = 0x3B, kKeyUp = 0xC8, kKeyDown = 0xD0,
                  kKeyPageUp = 0xC9, kKeyPageDown = 0xD1, kKeyHome = 0xC7, kKeyEnd = 0xCF;
// Bits of InputState.buttons. The tests assign the whole mask, so setting one button lets the
// others go.
constexpr uint32_t kLeft = 1, kRight = 2, kMiddle = 4;
// The room between two arena offsets, which the screen's background picture has to fit. SetUp
// sizes its stand-alone block by it, and the size test uses it for a file that just fits and one
// that is a byte too long.
constexpr uint32_t kRegionBytes = kArenaHeroWorkOffset - kArenaSecondPictureOffset;

// A picture of one colour in the 16-bit format: width and height as two words, then the pixels. A
// 36 x 23 picture is thus 4 + 36 * 23 * 2 = 1,660 bytes, which matters where it is copied into a
// fixed buffer.
Bytes Picture(uint16_t w, uint16_t h, uint16_t colour) {
  return datakit::WritePicture16(w, h, std::vector<uint16_t>(size_t(w) * h, colour));
}
// Reads a little-endian word byte by byte, so p needs no alignment. On a picture, offset 0 gives
// the width, 2 the height and 4 the first pixel.
uint16_t Rd16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// ---------------------------------------------------------------- the player's part

struct Step {
  // Asked once per tick of the driver until it is true. It should name a state the screen reaches
  // by itself or through an earlier step, or the script runs into the deadline.
  std::function<bool()> when;
  // Runs once, on the tick when the condition first holds. It changes input and notes values for
  // checks made after the screen has closed.
  std::function<void()> act;
};
// The script lives in globals because Drive is a plain timer callback that gets no pointer to the
// fixture. RunScreen and the tests that write steps directly must set nextStep back to 0 when they
// replace the list.
std::vector<Step> steps;
size_t nextStep = 0;
std::function<void()> watcher;  // runs every millisecond, to note what the screen shows
// Deadline on the fake clock in milliseconds. It is set once per test in SetUp, so a test that
// opens the screen many times has to push it forward itself.
uint64_t giveUpAt = 0;
bool gaveUp = false;

// Marks the key as down and as newly pressed. The press mark starts at 2, and scripts wait for it
// to read 1 as the sign that the key has been looked at, which is the one clue when a key has no
// visible effect.
void HoldKey(uint8_t code) {
  InputState.held[code] = 0x80;
  InputState.press[code] = 2;
}
// Clears both marks. A key left held would act again on a later pass, so scripts let it go as soon
// as its effect shows.
void ReleaseKey(uint8_t code) {
  InputState.held[code] = 0;
  InputState.press[code] = 0;
}
// Takes window coordinates. The game's x includes the view offset and the raw one does not: with
// the view at 200, MoveTo(150, 300) gives mouseX 350 and rawX 150. The offset is read at the time
// of the call, so the same x gives another mouseX once the screen has set the view to 0.
void MoveTo(int32_t x, int32_t y) {
  InputState.mouseX = x + DisplayState.ViewX;
  InputState.mouseY = y;
  InputState.rawX = uint16_t(x);
  InputState.rawY = uint16_t(y);
}

// Called every fake millisecond while the modal loop pumps messages. The watcher looks first, so
// it sees the state before this tick's step changes anything. At most one step runs per tick,
// which gives the loop a chance to react between steps.
void Drive(uintptr_t) {
  if (watcher) watcher();
  if (nextStep < steps.size() && steps[nextStep].when()) {
    // The action is copied and the index moved on before the call. If the action leads back into
    // Drive, or the list is replaced meanwhile, the step is not run twice and the function being
    // run stays alive.
    const std::function<void()> act = steps[nextStep].act;
    ++nextStep;
    act();
  }
  if (!gaveUp && fake::NowMs() > giveUpAt) {
    // The screen never came to what a step waits for: close it all the same.
    gaveUp = true;
    // Input the stuck script may have left down goes first, then Esc stays held until the loop
    // sees it. Without this a wrong expectation would hang the modal loop; with it RunScreen gets
    // control back and reports the step reached.
    InputState.buttons = 0;
    ReleaseKey(kKeyF1);
    HoldKey(kKeyEsc);
  }
}

// True from the time the screen sets menuOpen until it clears it. The loop can still be finishing
// its last pass after that, which the steps that wait for the closed state make use of.
bool ScreenOpen() { return PlayState.menuOpen != 0; }

// Looks an object up by id and gives null for id 0 or an unknown id. The pointer goes into the
// object table, so take it afresh after objects were added or removed rather than keeping it
// across a pass.
const ScreenObject* ObjectOf(uint16_t id) {
  const int16_t i = FindSprite(id);
  return id != 0 && i >= 0 ? &ScreenObjectList.Objects[size_t(i)] : nullptr;
}

// Fixture for the wheel, the verb menu and the inventory screen. SetUp builds a game at its play
// screen with pictures made here in place of the game's files, then starts Drive on the fake
// timer. A test either calls the per-frame functions directly or hands RunScreen a script; a test
// that opens the inventory must call WriteGlobalArchive first.
class MenusTest : public MacroTest {
 protected:
  void SetUp() override {
    MacroTest::SetUp();
    // The loop's state goes back to its start values before anything below writes to it.
    // SetLoopVariables, the MENU value and the enabled pointer would be lost if this came later.
    ResetLoopGlobals();
    Renew(AimWheelState);
    Renew(InventoryScreenObjects);
    Renew(InventoryScreenState);
    Renew(InventorySlots);
    // A window with the game's own MainWndProc, so that a posted mouse message takes the real path
    // into InputState.
    AppState.AppWin = platform::CreateMainWindow("Vosk Quorvan", 640, 480, MainWndProc);
    platform::ShowMainWindow();
    ASSERT_EQ(InitTimers(nullptr), 0);
    SetLoopVariables();
    // SetLoopVariables fills ten names, so this one gets index 10 and the count becomes 11. It
    // must come after that call, which sets the count anew. The value 1 selects the first section
    // of the inventory; one test writes 0 to get the second.
    marzeczy_ = GameVariableTable.count++;
    CopyText(GameVariableTable.names[size_t(marzeczy_)].data(), kVariableNameSize, "MARZECZY");
    WriteVariable(marzeczy_, 1);
    // The archives are written and opened by bare file names, so the scratch folder has to be
    // current before the first one is made.
    ASSERT_TRUE(folder_.Enter("vq_menus"));
    // The vector holds 8-byte words to keep the block aligned for pixel access. Dividing and
    // adding one word gives at least kRegionBytes whatever the remainder, so a background file of
    // exactly that size fits.
    arena_.assign(kRegionBytes / 8 + 1, 0);
    GameArena.secondPicture = reinterpret_cast<uint8_t*>(arena_.data());
    screen_.Attach(kSceneColour);
    savedCursorSet_ = CursorSet;  // blocks a game run of another test left, kept as they are
    // Icon 0 is the wheel, and its 200 x 160 size is what the expected right and bottom limits
    // subtract. The other four are 20 x 20 with colours of their own. CursorSet only points at
    // these bytes, so cursorSet_ must stay unchanged while a test runs.
    for (size_t i = 0; i < 5; ++i) {
      cursorSet_[i] = i == 0 ? Picture(200, 160, 0x1111) : Picture(20, 20, uint16_t(0x2000 + i));
      CursorSet.icon[i] = cursorSet_[i].data();
    }
    const Bytes shoot = Picture(36, 23, 0x3333);
    std::copy(shoot.begin(), shoot.end(), InterfacePictures.shootHover[0]);
    StartGameLoop();  // the play screen's objects, an empty inventory
    WriteVariable(WellKnownVariables.menu, 1);
    // ServeRightButton and ServeInventoryScreen both refuse to open anything while this is 0.
    // Closing the inventory leaves it at 0, so a test that opens the screen again must set it to
    // 1, as the game's next frame would.
    VerbState.pointerEnabled = 1;
    steps.clear();
    nextStep = 0;
    watcher = nullptr;
    gaveUp = false;
    giveUpAt = fake::NowMs() + 20000;  // game time: a screen's script needs well under 1 s
    // The screen's waits only pump messages: each look at the queue takes a millisecond.
    fake::SetIdlePeekCost(1);
    // Started last: from here on each fake millisecond may run a step, and the fixture has to be
    // complete by then.
    driver_ = platform::StartPeriodic(1, &Drive, 0);
    platform::TraceLog().clear();
  }
  void TearDown() override {
    // The driver stops before anything else. Scripts and watchers capture the test body's local
    // variables by reference, and those are gone by now, so one more tick could call into dead
    // storage.
    platform::StopPeriodic(driver_);
    steps.clear();
    watcher = nullptr;
    // Put back before cursorSet_ is destroyed with the fixture; otherwise the global set would
    // keep pointers to freed pictures for the next test.
    CursorSet = savedCursorSet_;
    GameArena.secondPicture = nullptr;
    // The archives opened in the scratch folder are closed before it is left, and their numbers
    // are forgotten with them so that a later test does not read through a stale one.
    CloseAllPaks();
    GameArchives = {};
    Renew(InterfacePictures);
    Renew(InventorySlots);
    Renew(InventoryScreenState);
    Renew(InventoryScreenObjects);
    ResetLoopGlobals();
    // The memory screen goes with the test.
    ScreenObjectList.ScreenBackground = nullptr;
    // Both backgrounds and the screen pixels point into screen_, a member of this fixture, so they
    // are cleared before it goes.
    ScreenObjectList.CompositionBackground = nullptr;
    DisplayState.ScreenPixels = nullptr;
    folder_.Leave();
    MacroTest::TearDown();
  }

  // The global archive with the screen's pictures of both costumes; `replace` swaps files.
  void WriteGlobalArchive(const std::vector<std::pair<std::string, Bytes>>& replace = {}) {
    // Builds seven pictures for each of the two costumes, 14 entries in all. A replacement is
    // matched by its full entry name, such as "OPT2_C.BM", so it changes one costume and leaves
    // the other as it is.
    datakit::PakLayout pak;
    for (const char* costume : {"_C", "_M"}) {
      const bool first = std::string(costume) == "_C";
      auto add = [&](const std::string& stem, Bytes bytes) {
        const std::string name = stem + costume + ".BM";
        for (const auto& r : replace)
          if (r.first == name) bytes = r.second;
        pak.entries.push_back(datakit::PakEntry(name, bytes));
      };
      add("INV", Picture(640, 480, first ? kPaperC : kPaperM));
      add("A_UP1", Picture(38, 38, 0x0101));
      add("A_DN1", Picture(38, 38, 0x0202));
      add("OPT1", Picture(150, 70, 0x0303));
      add("A_UP2", Picture(38, 38, 0x0404));
      add("A_DN2", Picture(38, 38, 0x0505));
      add("OPT2", Picture(150, 70, 0x0606));
    }
    // An earlier call may have left GLOBAL.PAK open, and the file is about to be rewritten. This
    // closes every archive, so a test that needs another one open must open it after calling this
    // function.
    CloseAllPaks();
    ASSERT_TRUE(datakit::WritePak("GLOBAL.PAK", pak));
    GameArchives.global = OpenPak("GLOBAL.PAK", nullptr);
    ASSERT_GE(GameArchives.global, 0);
  }

  // Fills a slot directly, as if the item had been picked up earlier. The old icon is zeroed first
  // so that nothing of a larger one remains. The picture must fit the slot's icon buffer, since
  // the copy does not check; the 30 x 30 default takes 1,804 bytes.
  static void PutItem(size_t slot, const char* name, uint16_t w = 30, uint16_t h = 30,
                      uint16_t colour = 0x7777) {
    const Bytes icon = Picture(w, h, colour);
    InventorySlot& s = InventorySlots[slot];
    s.icon.fill(0);
    std::copy(icon.begin(), icon.end(), s.icon.begin());
    CopyText(s.itemName, name);
    s.occupied = 1;
  }
  // Sets the fields that together mean an item is held: picture, pointer to it, name, flag and
  // verb. heldIcon points into heldPicture, so the picture is written before the item is shown.
  // The 24 x 24 size differs from PutItem's default, which lets a test tell whose icon ended up in
  // a slot.
  static void HoldInHand(const char* name, uint16_t colour = 0x5555) {
    const Bytes icon = Picture(24, 24, colour);
    VerbState.heldPicture.fill(0);
    std::copy(icon.begin(), icon.end(), VerbState.heldPicture.begin());
    VerbState.heldIcon = VerbState.heldPicture.data();
    CopyText(VerbState.heldName, name);
    VerbState.held = 1;
    VerbState.verb = kVerbHeld;
  }
  struct Placed {
    int16_t x, y;
  };
  // Centre of a grid cell from 0 to 14, three to a row, 48 pixels apart across and 52 down. Cell 4
  // is column 1 of row 1, so its centre is (158, 252).
  static Placed Centre(int16_t cell) { return {int16_t(110 + 48 * (cell % 3)), int16_t(200 + 52 * (cell / 3))}; }

  // The script, then the screen opened by F1, run to its end.
  void RunScreen(std::vector<Step> script, uint8_t opener = kKeyF1) {
    // The script is in place before the screen is served, because ServeInventoryScreen is modal:
    // it returns once the screen has closed, and the driver plays the steps meanwhile. An opener
    // of 0 leaves F1 alone, for a test that has already pressed the right button.
    steps = std::move(script);
    nextStep = 0;
    if (opener == kKeyF1) HoldKey(kKeyF1);
    ServeInventoryScreen();
    // What the screen's last pass left for the steps after it.
    while (nextStep < steps.size() && steps[nextStep].when()) steps[nextStep++].act();
    // Both checks are needed. A script can be rescued by the deadline and still finish its list,
    // or the screen can close early and leave steps that never ran.
    EXPECT_FALSE(gaveUp) << "the script stopped at step " << nextStep;
    EXPECT_EQ(nextStep, steps.size()) << "every step ran";
    // Esc may still be down when the driver gave up, and would close the next screen at once.
    ReleaseKey(kKeyEsc);
  }
  // Steps shared by most scripts: F1 let go once the screen is open, the mouse on a cell.
  static Step OpenedThenTo(int32_t x, int32_t y) {
    // F1 and the right button close the screen as well as open it, so whichever opened it has to
    // be let go before the script goes on.
    return {ScreenOpen, [x, y] {
              ReleaseKey(kKeyF1);
              InputState.buttons = 0;
              MoveTo(x, y);
            }};
  }
  // A left click on the point once a pass has armed the click; `done` is what the click
  // does, after which the button goes up.
  static std::vector<Step> ClickWhen(int32_t x, int32_t y, std::function<bool()> done) {
    // A press counts once a pass has seen the button up and set ClickArmed, so the first step
    // waits for that. The button then stays down until `done` holds; letting it go on the next
    // tick could hide the press from a pass that had not looked yet.
    return {{[] { return ClickArmed != 0; },
             [x, y] {
               MoveTo(x, y);
               InputState.buttons = kLeft;
             }},
            {done, [] { InputState.buttons = 0; }}};
  }
  // Waits for an armed click so that the screen has made at least one full pass after the previous
  // action before it is told to close.
  static Step CloseWithEsc() { return {[] { return ClickArmed != 0; }, [] { HoldKey(kKeyEsc); }}; }
  // Lets Esc go once the screen reports itself closed. That may happen only after the modal loop
  // has returned, in which case RunScreen runs this step itself.
  static Step Closed() { return {[] { return !ScreenOpen(); }, [] { ReleaseKey(kKeyEsc); }}; }

  // Strings the parts together in order, so that single steps and the pairs from ClickWhen can be
  // mixed in one script.
  static std::vector<Step> Join(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }

  int16_t marzeczy_ = 0;
  ScratchFolder folder_;
  std::vector<uint64_t> arena_;
  MemoryScreen screen_;
  std::array<Bytes, 5> cursorSet_;
  // Holds the pointers CursorSet had before SetUp replaced them, for TearDown to put back.
  CursorSetData savedCursorSet_;
  platform::TimerHandle driver_{};
};

// ---------------------------------------------------------------- the aim wheel

// The game's mouse point at (x, y) for the pointing verb's hot spot.
void PointAt(int32_t x, int32_t y) {
  // UpdateGameMousePoint takes the pointing verb's hot spot off again, so adding 9 and 12 here
  // makes the game's point come out at exactly (x, y).
  InputState.mouseX = x + 9;
  InputState.mouseY = y + 12;
  UpdateGameMousePoint();
}

TEST_F(MenusTest, AimChambersAnswerInsideTheirRectanglesAndTheShootChamberOnlyWithTheGun) {
  // The wheel is placed away from the origin so that a chamber test that forgot to subtract its
  // position would fail. The rows below are relative to it.
  constexpr int16_t wx = 300, wy = 200;
  struct Row {
    int16_t x, y;  // relative to the wheel
    int16_t gun, chamber;
  } rows[] = {
      // Chamber 1, (54, 70) 22 x 38: its edges lie outside, one pixel in lies inside.
      {54, 90, 0, 0}, {55, 90, 0, 1}, {75, 90, 0, 1}, {76, 90, 0, 0}, {60, 70, 0, 0},
      {60, 71, 0, 1}, {60, 107, 0, 1}, {60, 108, 0, 0},
      // Chamber 2, (90, 111) 20 x 26.
      {91, 112, 0, 2}, {109, 136, 0, 2}, {110, 120, 0, 0}, {100, 137, 0, 0},
      // Chamber 3, (74, 49) 42 x 34.
      {95, 50, 0, 3}, {95, 49, 0, 0}, {115, 60, 0, 3}, {116, 60, 0, 0},
      // Chamber 4, (121, 90) 32 x 32.
      {122, 91, 0, 4}, {152, 121, 0, 4}, {153, 100, 0, 0}, {130, 122, 0, 0},
      // Chamber 5, (71, 80) 36 x 23, only while GUN is 1.
      {90, 95, 0, 0}, {90, 95, 1, 5}, {106, 102, 1, 5}, {107, 95, 1, 0}, {90, 103, 1, 0},
      // Far off.
      {0, 0, 1, 0}, {300, 300, 1, 0},
  };
  // Both edges of a chamber are outside. Chamber 1 starts at x 54 and is 22 wide, so it answers
  // from 55 to 75, and 54 + 22 = 76 is out again. GUN is written for each row, which shows that it
  // is read at the time of the call.
  for (const Row& r : rows) {
    WriteVariable(WellKnownVariables.gun, r.gun);
    PointAt(wx + r.x, wy + r.y);
    EXPECT_EQ(AimChamberAt(wx, wy), r.chamber) << "at +" << r.x << ", +" << r.y << " GUN " << r.gun;
  }
}

// Adds the option that makes the right button open the wheel rather than the verb menu, and starts
// without the gun so that the shoot chamber is off until a test turns it on.
class AimWheelTest : public MenusTest {
 protected:
  void SetUp() override {
    MenusTest::SetUp();
    Options.BulletOnOff = 1;
    WriteVariable(WellKnownVariables.gun, 0);
  }
  // One frame's step 8 with the buttons as given, the game's mouse point at (x, y).
  static void Frame(uint32_t buttons, int32_t x, int32_t y) {
    // The mouse point is brought up to date before the button is served, as the wheel's place and
    // the chamber under the pointer are both worked out from it.
    InputState.buttons = buttons;
    PointAt(x, y);
    ServeRightButton();
  }
  // The wheel opened by a right click with the game's mouse point at (x, y).
  static void OpenAt(int32_t x, int32_t y) {
    // The first frame shows the button up, without which the press of the second would be ignored.
    // The third lets it go, so the test starts with an open wheel and no button down. A failed
    // ASSERT here ends only this helper, not the test that called it.
    Frame(0, x, y);
    Frame(kRight, x, y);
    ASSERT_EQ(PlayScreen.aimWheelOpen, 1);
    Frame(0, x, y);
  }
  // The index is not the chamber number less one: 0 is the look highlight of chamber 2, 2 belongs
  // to chamber 3 and 4 to the shoot chamber 5. The object must exist, since the result is
  // dereferenced.
  static const ScreenObject& Highlight(size_t i) { return *ObjectOf(PlayScreen.aimHighlights[i]); }
};

TEST_F(AimWheelTest, TheRightButtonOpensTheWheelAtTheMouseHeldOnTheScreen) {
  struct Row {
    int32_t mouseX, mouseY, view;
    int16_t x, y;
  } rows[] = {
      {400, 300, 0, 298, 203},     // mouse - (102, 97)
      {50, 60, 0, 10, 15},         // the left and top limits
      {150, 60, 100, 110, 15},     // the left limit follows the view
      {1000, 479, 300, 730, 310},  // view + 630 - 200, 470 - 160
      {630, 470, 0, 430, 310},
  };
  Frame(0, 300, 300);  // the right button seen up once
  for (const Row& r : rows) {
    // The wheel is marked closed by hand so that each row opens it anew without choosing a verb.
    // The right button stays down through all the rows: having been seen up once is enough.
    PlayScreen.aimWheelOpen = 0;
    DisplayState.ViewX = r.view;
    InputState.buttons = kRight;
    InputState.mouseX = r.mouseX;
    InputState.mouseY = r.mouseY;
    UpdateGameMousePoint();
    ServeRightButton();
    ASSERT_EQ(PlayScreen.aimWheelOpen, 1) << r.mouseX;
    const ScreenObject* wheel = ObjectOf(PlayScreen.aimWheel);
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->X, r.x) << "mouse " << r.mouseX << ", " << r.mouseY << " view " << r.view;
    EXPECT_EQ(wheel->Y, r.y) << "mouse " << r.mouseX << ", " << r.mouseY << " view " << r.view;
    EXPECT_EQ(wheel->Image, CursorSet.icon[0]) << "the wheel of the cursor set";
    EXPECT_EQ(VerbState.verb, kVerbPointing);
  }
}

TEST_F(AimWheelTest, NothingOpensUntilTheRightButtonWasSeenUpOrWhileSomethingElseHasThePointer) {
  // The button is down in the very first frame, as when the player holds it while the game starts.
  // It must be seen up before a press counts.
  InputState.buttons = kRight;
  ServeRightButton();
  EXPECT_EQ(PlayScreen.aimWheelOpen, 0) << "held since the game began";
  struct Row {
    const char* what;
    std::function<void()> set, undo;
  } rows[] = {
      {"an item held", [] { VerbState.held = 1; }, [] { VerbState.held = 0; }},
      {"a talking head", [] { TalkingHeadState.right.face = 0; }, [] { TalkingHeadState.right.face = -1; }},
      {"a no-save scene", [] { PlayState.noSaveScene = 1; }, [] { PlayState.noSaveScene = 0; }},
      {"the pointer disabled", [] { VerbState.pointerEnabled = 0; }, [] { VerbState.pointerEnabled = 1; }},
  };
  Frame(0, 300, 300);
  // Each row sets one obstacle alone, tries the right button and takes the obstacle away, so a
  // failure names the condition that was missed.
  for (const Row& r : rows) {
    r.set();
    Frame(kRight, 300, 300);
    EXPECT_EQ(PlayScreen.aimWheelOpen, 0) << r.what;
    r.undo();
  }
  // The button has been down since the first row, yet the wheel opens now: an obstacle delays the
  // opening and does not use up the press.
  Frame(kRight, 300, 300);
  EXPECT_EQ(PlayScreen.aimWheelOpen, 1);
}

TEST_F(AimWheelTest, AReleaseInThePressedChamberChoosesItsVerb) {
  OpenAt(400, 300);
  const int16_t wx = AimWheelState.x, wy = AimWheelState.y;
  // A name left from an area under the pointer, planted so that its clearing by the choice can be
  // seen.
  VerbState.exitName[0] = 'X';
  Frame(kLeft, wx + 100, wy + 120);  // chamber 2: look
  EXPECT_EQ(Highlight(0).X, wx + 90);
  EXPECT_EQ(Highlight(0).Y, wy + 111) << "the look highlight on its chamber";
  EXPECT_EQ(Highlight(0).Image, CursorSet.icon[4]);
  EXPECT_EQ(PlayScreen.aimWheelOpen, 1) << "nothing chosen while the button is down";
  // Released one pixel away from the press. What has to match is the chamber, not the point.
  Frame(0, wx + 101, wy + 121);
  EXPECT_EQ(PlayScreen.aimWheelOpen, 0);
  EXPECT_EQ(VerbState.verb, kVerbLook);
  EXPECT_EQ(VerbState.chosenVerb, kVerbLook);
  EXPECT_STREQ(VerbState.verbName, "PATRZENIE");
  EXPECT_EQ(VerbState.exitName[0], 0) << "the remembered area name is cleared";
  // A closed wheel is not removed: it is parked above the screen, as are the highlights that move,
  // so tests tell open from closed by Y rather than by whether the object exists.
  EXPECT_EQ(ObjectOf(PlayScreen.aimWheel)->Y, -200);
  EXPECT_EQ(Highlight(0).Y, -60) << "the highlight moved away";
}

TEST_F(AimWheelTest, APressInOneChamberReleasedInAnotherChoosesNothing) {
  OpenAt(400, 300);
  const int16_t wx = AimWheelState.x, wy = AimWheelState.y;
  Frame(kLeft, wx + 100, wy + 120);  // chamber 2
  // The point lies in chamber 3, so a release that looked only at where the pointer is now would
  // choose a verb here. The wheel stays open for another try.
  Frame(0, wx + 95, wy + 60);        // released over chamber 3
  EXPECT_EQ(PlayScreen.aimWheelOpen, 1);
  EXPECT_EQ(VerbState.verb, kVerbPointing);
  EXPECT_EQ(Highlight(0).Y, -60);
  EXPECT_FALSE(Highlight(2).Shown) << "chamber 3 was never pressed";
  // Dragged with the button down, the chamber under it is the pressed one.
  Frame(kLeft, wx + 100, wy + 120);
  // With the button still down the pointer goes from chamber 2 to chamber 4, and the release
  // counts for chamber 4: the pressed chamber follows the pointer while the button is held.
  Frame(kLeft, wx + 130, wy + 100);  // chamber 4
  Frame(0, wx + 131, wy + 101);
  EXPECT_EQ(VerbState.verb, kVerbHit);
  EXPECT_EQ(PlayScreen.aimWheelOpen, 0);
}

TEST_F(AimWheelTest, TheShootChamberAnswersOnlyWithTheGun) {
  OpenAt(400, 300);
  const int16_t wx = AimWheelState.x, wy = AimWheelState.y;
  // The point is in chamber 5 and in no other, so without the gun the click meets nothing and the
  // wheel stays open.
  Frame(kLeft, wx + 90, wy + 95);
  Frame(0, wx + 90, wy + 95);
  EXPECT_EQ(PlayScreen.aimWheelOpen, 1) << "GUN 0: no shooting";
  EXPECT_FALSE(Highlight(4).Shown);
  // Written while the wheel is open: the next frame takes the new value into account without the
  // wheel being opened again.
  WriteVariable(WellKnownVariables.gun, 1);
  Frame(kLeft, wx + 90, wy + 95);
  EXPECT_TRUE(Highlight(4).Shown);
  EXPECT_EQ(Highlight(4).Image, InterfacePictures.shootHover[0]);
  Frame(0, wx + 90, wy + 95);
  EXPECT_EQ(VerbState.verb, kVerbShoot);
  EXPECT_EQ(VerbState.chosenVerb, kVerbShoot);
  EXPECT_FALSE(Highlight(4).Shown) << "the shoot highlight is hidden, not moved";
}

// ---------------------------------------------------------------- the verb menu

TEST(VerbMenuPlace, IsTheMouseLessHalfTheMenuHeldOnTheScreen) {
  // The limits depend on the menu's size. The German menu is 240 wide, so half is 120 and 400 - 7
  // - 120 = 273, and its right limit is 630 - 240 = 390. The gun adds 27 to the height, which
  // lifts the lower limit from 312 to 285. A mouse at 1000 with the view at 300 counts as 700
  // before the limit applies.
  struct Row {
    int32_t mouseX, mouseY, view;
    int16_t gun;
    char language;
    MenuPlace place;
  } rows[] = {
      {400, 300, 0, 0, 'E', {321, 237}},    // 400 - 7 - 72, 300 - 63
      {400, 300, 0, 0, 'D', {273, 237}},    // the German menu is 240 wide
      {600, 300, 200, 0, 'E', {321, 237}},  // less the view
      {20, 20, 0, 0, 'E', {10, 15}},
      {639, 479, 0, 0, 'E', {485, 312}},    // 630 - 145, 470 - 158
      {639, 479, 0, 1, 'E', {485, 285}},    // with the gun one line longer: 470 - 185
      {639, 479, 0, 1, 'D', {390, 285}},
      {1000, 479, 300, 0, 'P', {485, 312}},
  };
  for (const Row& r : rows)
    EXPECT_EQ(VerbMenuPlace(r.mouseX, r.mouseY, r.view, r.gun, r.language), r.place)
        << r.mouseX << ", " << r.mouseY << " view " << r.view << " GUN " << r.gun << " "
        << r.language;
}

TEST_F(MenusTest, WithTheWheelOffTheRightButtonOpensTheVerbMenuThereAndTakesItsChoice) {
  // The verb menu is a GUI window, which the other tests of this fixture do not need, so the
  // window system is started here with the game's message pump.
  ASSERT_EQ(InitGuiWindows(ProcessMessages), 0);
  Options.BulletOnOff = 0;
  InputState.buttons = 0;
  // One frame with the button up, so that the press below counts.
  ServeRightButton();
  // With the view at 100, the mouse at 500 in the scene is at 400 in the window, which gives the
  // same 321 as the first row of the placement table.
  SetView(100);
  InputState.mouseX = 500;
  InputState.mouseY = 300;
  InputState.buttons = kRight;
  int16_t windowX = 0, windowY = 0;
  std::vector<uint16_t> raised;  // the option's pixels before the press
  // Copies the option's rectangle out of the window's picture. The control's rows are w.w pixels
  // apart, the window's width, while only c.w of each belong to it. FindControl counts from 1 and
  // gives 0 for no match, so this may be called only while the menu is open.
  auto optionPixels = [] {
    const GuiWindow& w = GuiWindows[0];
    const GuiControl& c = w.controls[FindControl(1, "BtnB") - 1u];
    std::vector<uint16_t> out;
    for (uint16_t j = 0; j < c.h; ++j) out.insert(out.end(), c.pixels + j * w.w, c.pixels + j * w.w + c.w);
    return out;
  };
  // The player lets the right button go and clicks the menu's second option.
  steps = {{[] { return GuiState.windowCount == 1; },
            [&] {
              // The unpressed look is kept so that the next step can wait for a change in it. The
              // window's place is noted here too, because the window is gone by the time it is
              // checked.
              raised = optionPixels();
              const GuiWindow& w = GuiWindows[0];
              windowX = w.x;
              windowY = w.y;
              const uint16_t take = FindControl(1, "BtnB");
              ASSERT_NE(take, 0);
              const GuiControl& c = w.controls[take - 1u];
              InputState.mouseX = w.x + c.x + 5;
              InputState.mouseY = w.y + c.y + 5;
              // What the pointer's move after a present finds under it.
              ScreenObjectList.PointerHitList.Count = 1;
              ScreenObjectList.PointerHitList.Ids[0] = c.object;
              InputState.buttons = kLeft;
            }},
           {[&] { return optionPixels() != raised; },  // drawn pressed
            [] { InputState.buttons = 0; }}};
  // Modal like the inventory: it opens the menu and comes back when a choice has been made, with
  // the driver clicking in between. The script is set directly, without RunScreen, as no key opens
  // this menu.
  ServeRightButton();
  EXPECT_EQ(nextStep, steps.size());
  EXPECT_EQ(windowX, 321 + 100) << "500 - 7 - 72 - view, on the screen at the view";
  EXPECT_EQ(windowY, 237);
  EXPECT_EQ(GuiState.windowCount, 0) << "the menu is closed";
  EXPECT_EQ(VerbState.verb, kVerbTake);
  EXPECT_EQ(VerbState.chosenVerb, kVerbTake);
  EXPECT_EQ(PlayScreen.aimWheelOpen, 0);
}

// ---------------------------------------------------------------- the inventory screen

TEST(InventoryCells, AreTheGridsCellsFromOnePixelInsideTheirCorner) {
  // The grid's corner is (86, 174), cells are 48 x 52, and the corner's own row and column are
  // outside. Column 0 runs from 87 to 133, as 86 + 48 = 134 starts column 1, and the last column
  // ends at 229. Rows begin at 175 and 226, and the fifth ends at 433.
  const int32_t xs[] = {86, 87, 133, 134, 181, 182, 229, 230};
  const int16_t columns[] = {-1, 0, 0, 1, 1, 2, 2, -1};
  const int32_t ys[] = {174, 175, 225, 226, 433, 434};
  const int16_t rowsOf[] = {-1, 0, 0, 1, 4, -1};
  for (size_t i = 0; i < std::size(xs); ++i)
    for (size_t j = 0; j < std::size(ys); ++j) {
      // A point outside on either axis has no cell. Inside, cells count along the row first:
      // column 2 of row 4 is 2 + 3 * 4 = 14, the last one.
      const int16_t expected =
          columns[i] < 0 || rowsOf[j] < 0 ? int16_t(-1) : int16_t(columns[i] + 3 * rowsOf[j]);
      EXPECT_EQ(InventoryCellAt(xs[i], ys[j]), expected) << xs[i] << ", " << ys[j];
    }
  // A page number is the first row shown, so the slot is cell + 3 * page: cell 14 on page 16 is 14
  // + 48 = 62. Page 22 is where the second section starts, at slot 66.
  struct Row {
    int16_t cell, page, slot;
  } slots[] = {{0, 0, 0}, {2, 0, 2}, {3, 0, 3}, {14, 0, 14}, {0, 1, 3}, {14, 16, 62},
               {12, 16, 60}, {0, 22, 66}, {14, 22, 80}};
  for (const Row& r : slots) EXPECT_EQ(InventoryCellSlot(r.cell, r.page), r.slot) << r.cell << " page " << r.page;
}

TEST_F(MenusTest, AnItemClickedIsPickedUpAndLeavesItsCell) {
  WriteGlobalArchive();
  // Width and height differ, so the checks on the held icon would notice if the two were
  // exchanged.
  PutItem(0, "KLUCZ", 30, 20, 0x7777);
  PutItem(4, "LIST");
  // Counted before the screen opens, to show that closing removes the objects it added.
  const int16_t objects = ScreenObjectList.Count;
  int16_t captionY = 0;
  // The caption's position has to be noted while the pointer rests on the item, before the click
  // takes the item and the caption with it.
  RunScreen(Join({{OpenedThenTo(Centre(0).x, Centre(0).y)},
                  {{[] { return CaptionState.state != 0; }, [&] { captionY = CaptionState.y; }}},
                  ClickWhen(Centre(0).x, Centre(0).y, [] { return VerbState.held != 0; }),
                  {CloseWithEsc(), Closed()}}));
  EXPECT_EQ(VerbState.held, 1);
  EXPECT_STREQ(VerbState.heldName, "KLUCZ");
  EXPECT_EQ(VerbState.verb, kVerbHeld) << "an item held stays held on closing";
  EXPECT_EQ(InventorySlots[0].occupied, 0);
  EXPECT_EQ(InventorySlots[4].occupied, 1);
  const auto* held = static_cast<const uint8_t*>(VerbState.heldIcon);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(Rd16(held), 30);
  EXPECT_EQ(Rd16(held + 2), 20);
  EXPECT_EQ(Rd16(held + 4), 0x7777) << "the pointer shows the item's icon";
  EXPECT_EQ(ScreenObjectList.Count, objects) << "no object of the screen is left";
  EXPECT_EQ(captionY, 400) << "the item's name under the grid while the pointer is on it";
  EXPECT_EQ(CaptionState.state, 0) << "and gone with the click";
}

// What the grid draws into the screen's background: under each item, 3 pixels right and
// down, a copy of its silhouette cut from the background darkened to three quarters; and
// the caption under the grid names the item the pointer rests on by its display name.
TEST_F(MenusTest, TheGridDimsEachItemsShadowIntoTheBackgroundAndTheCaptionNamesIt) {
  // Called before RESOURCE.PAK is opened, because it closes all open archives.
  WriteGlobalArchive();
  {
    datakit::PakLayout pak;
    // Each line gives a number, the display name with underscores for spaces, and the name the
    // slots use. The caption should therefore read "Stary klucz" for the item KLUCZ.
    const std::string list = "1 Stary_klucz KLUCZ\n2 List_gonczy LIST\n";
    pak.entries.push_back(datakit::PakEntry("ELEM.LST", Bytes(list.begin(), list.end())));
    ASSERT_TRUE(datakit::WritePak("RESOURCE.PAK", pak));
    GameArchives.interface = OpenPak("RESOURCE.PAK", nullptr);
    ASSERT_GE(GameArchives.interface, 0);
    LoadElementList();
  }
  // Two items of different shape in different rows and columns, so a shadow drawn with a wrong
  // size or at a wrong cell shows.
  PutItem(0, "KLUCZ", 30, 20, 0x7777);
  PutItem(4, "LIST", 24, 30, 0x7777);
  // The paper darkened to three quarters, channel by channel, cut toward zero.
  const uint16_t dimmed =
      uint16_t((((kPaperC >> 11) * 3 / 4) << 11) | ((((kPaperC >> 5) & 63) * 3 / 4) << 5) |
               ((kPaperC & 31) * 3 / 4));
  // By hand: 0x8410 has red 16, green 32 and blue 16. Three quarters of these are 12, 24 and 12,
  // which pack to 0x6000 + 0x0300 + 0x000C = 0x630C.
  ASSERT_EQ(dimmed, 0x630C);
  std::vector<uint16_t> background;
  std::vector<uint8_t> text;
  int16_t captionWidth = 0;
  RunScreen(Join({{OpenedThenTo(Centre(0).x, Centre(0).y)},
                  {{[] { return CaptionState.state == 2; },
                    [&] {
                      // The background is copied while the screen is open, since the checks run
                      // after it has closed. The first two words are the width and height, so
                      // pixel (x, y) is at 2 + y * 640 + x.
                      const auto* bg = reinterpret_cast<const uint16_t*>(GameArena.secondPicture);
                      background.assign(bg, bg + 2 + 640 * 480);
                      text = CaptionState.textPicture;
                      captionWidth = CaptionState.width;
                    }}},
                  {CloseWithEsc(), Closed()}}));
  ASSERT_EQ(background.size(), 2u + 640 * 480);
  ASSERT_EQ(background[0], 640);
  auto at = [&](int x, int y) { return background[2 + size_t(y) * 640 + size_t(x)]; };
  struct Item {
    const char* what;
    int16_t cell, w, h;
  } items[] = {{"KLUCZ", 0, 30, 20}, {"LIST", 4, 24, 30}};
  for (const Item& it : items) {
    SCOPED_TRACE(it.what);
    // For KLUCZ at (110, 200) and 30 x 20 in size, the shadow starts at 110 - 15 + 3 = 98 and 200
    // - 10 + 3 = 193.
    const int x0 = Centre(it.cell).x - it.w / 2 + 3, y0 = Centre(it.cell).y - it.h / 2 + 3;
    // The window reaches 4 pixels before the shadow and 2 past it, so its edges are checked as
    // well. The first 3 of those 4 lie under the icon itself, and they must still be plain paper:
    // the icon is an object on top, not part of the background.
    for (int y = y0 - 4; y < y0 + it.h + 2; ++y)
      for (int x = x0 - 4; x < x0 + it.w + 2; ++x) {
        const bool inShadow = x >= x0 && x < x0 + it.w && y >= y0 && y < y0 + it.h;
        ASSERT_EQ(at(x, y), inShadow ? dimmed : kPaperC) << x << "," << y;
      }
  }

  const char* name = "Stary klucz";
  const uint16_t width = FontTextWidth(1, name);
  // The caption's picture has an even width, so an odd text width is rounded up by one.
  EXPECT_EQ(captionWidth, int16_t(width + (width & 1)));
  ASSERT_EQ(text.size(), 4u + size_t(captionWidth) * 15 * 2);
  std::vector<uint16_t> want(size_t(captionWidth) * 15, 0);
  // The expected letters are drawn with the same font routine into an empty picture of the
  // caption's size, to be compared pixel by pixel.
  DrawFontText(0, 0, 1, 0xFFFF, uint16_t(captionWidth), 1, name, want.data(), 15);
  int letters = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    const uint16_t got = uint16_t(text[4 + 2 * i] | text[5 + 2 * i] << 8);
    const size_t x = i % size_t(captionWidth), y = i / size_t(captionWidth);
    // Where the text has a pixel the caption must match it. Elsewhere the caption may hold
    // something of its own, but not white, which would look like part of a letter.
    if (want[i] != 0) EXPECT_EQ(got, want[i]) << "at " << x << "," << y;
    if (want[i] == 0) EXPECT_NE(got, 0xFFFF) << "at " << x << "," << y;
    letters += want[i] == 0xFFFF;
  }
  // Guards against the comparison passing on an empty text.
  EXPECT_GT(letters, 20) << "the caption's letters show";
}

TEST_F(MenusTest, AHeldItemIsPutIntoAnEmptyCell) {
  WriteGlobalArchive();
  HoldInHand("LIST", 0x5555);
  // The right button opens the screen only with an item held, so HoldInHand comes first. The 0
  // passed as opener keeps RunScreen from pressing F1 as well.
  InputState.buttons = kRight;  // the right button with an item opens the screen
  RunScreen(Join({{OpenedThenTo(Centre(4).x, Centre(4).y)},
                  ClickWhen(Centre(4).x, Centre(4).y, [] { return VerbState.held == 0; }),
                  {CloseWithEsc(), Closed()}}),
            0);
  EXPECT_EQ(InventorySlots[4].occupied, 1);
  EXPECT_STREQ(InventorySlots[4].itemName, "LIST");
  // The width of 24 is that of the held picture, so the slot received the held item's icon.
  EXPECT_EQ(Rd16(InventorySlots[4].icon.data()), 24);
  EXPECT_EQ(Rd16(InventorySlots[4].icon.data() + 4), 0x5555);
  EXPECT_EQ(VerbState.held, 0);
  EXPECT_EQ(VerbState.heldName[0], 0);
  EXPECT_EQ(VerbState.verb, kVerbPointing) << "nothing held: the chosen verb comes back";
}

TEST_F(MenusTest, AHeldItemOnAnotherStartsTheirMacroAndTheScreenCloses) {
  WriteGlobalArchive();
  PutItem(0, "KLUCZ");
  PutItem(1, "LIST");
  // The macro is named after the held item first and the clicked one second, so picking up KLUCZ
  // and clicking LIST must find it.
  const int16_t macro = AddMacro("KLUCZ-LIST", {Mark(1)});
  // No Esc in this script: the second click closes the screen by itself, and its button is let go
  // only once the screen has closed.
  RunScreen(Join({{OpenedThenTo(Centre(0).x, Centre(0).y)},
                  ClickWhen(Centre(0).x, Centre(0).y, [] { return VerbState.held != 0; }),
                  ClickWhen(Centre(1).x, Centre(1).y, [] { return !ScreenOpen(); })}));
  EXPECT_TRUE(Active(macro)) << "held item, \"-\", the other item";
  EXPECT_EQ(VerbState.held, 0);
  EXPECT_EQ(VerbState.verb, kVerbPointing);
  EXPECT_EQ(InventorySlots[1].occupied, 1);
}

TEST_F(MenusTest, AHeldItemOnAnotherWithoutAMacroStaysHeld) {
  WriteGlobalArchive();
  PutItem(0, "KLUCZ");
  PutItem(1, "LIST");
  // Present so that a search in either order would find it. The held item is KLUCZ, so this name
  // must not match.
  const int16_t other = AddMacro("LIST-KLUCZ", {Mark(1)});  // the other way round only
  // This click changes neither the hand nor the slots, so the script takes the disarmed click as
  // the sign that a pass has seen the press. The flag shows that this happened.
  bool clickedSecond = false;
  RunScreen(Join({{OpenedThenTo(Centre(0).x, Centre(0).y)},
                  ClickWhen(Centre(0).x, Centre(0).y, [] { return VerbState.held != 0; }),
                  ClickWhen(Centre(1).x, Centre(1).y, [&] { return clickedSecond = ClickArmed == 0; }),
                  {CloseWithEsc(), Closed()}}));
  EXPECT_TRUE(clickedSecond);
  EXPECT_FALSE(Active(other));
  EXPECT_EQ(VerbState.held, 1);
  EXPECT_STREQ(VerbState.heldName, "KLUCZ");
  EXPECT_EQ(InventorySlots[1].occupied, 1);
  EXPECT_STREQ(InventorySlots[1].itemName, "LIST");
}

TEST_F(MenusTest, EndGoesToTheLastPageAtOnceAndHomeBack) {
  WriteGlobalArchive();
  // Slot 60 is row 20, column 0. On page 16 it is in cell 60 - 3 * 16 = 12, the cell read below.
  PutItem(60, "LAST");
  PutItem(3, "SECOND");
  std::set<int16_t> pages;
  int16_t shownAt16 = -1;
  // The page is noted every millisecond, so a scroll that passed through the pages between would
  // leave them in the set.
  watcher = [&] { pages.insert(InventoryScreenState.page); };
  RunScreen({OpenedThenTo(300, 300),
             {[] { return ClickArmed != 0; }, [] { HoldKey(kKeyEnd); }},
             {[] { return InventoryScreenState.page == kInventoryLastPage; },
              [&] {
                ReleaseKey(kKeyEnd);
                // Read while the last page is shown, since Home changes the cells again. slot[] is
                // indexed by cell and gives the slot shown there.
                shownAt16 = InventoryScreenObjects.slot[12];
                HoldKey(kKeyHome);
              }},
             {[] { return InventoryScreenState.page == 0; },
              [] {
                ReleaseKey(kKeyHome);
                HoldKey(kKeyEsc);
              }},
             Closed()});
  EXPECT_EQ(shownAt16, 60) << "the last page shows rows 16 to 20";
  EXPECT_EQ(pages, (std::set<int16_t>{0, 16})) << "no page in between: no slide";
}

TEST_F(MenusTest, TheKeysScrollByRowsAndStopAtTheEnds) {
  WriteGlobalArchive();
  PutItem(0, "LEAVING");    // row 0 goes out with the first row down
  // Slot 15 is the first of row 5, which is out of sight on page 0 and comes in at the bottom when
  // row 0 leaves.
  PutItem(15, "ENTERING");  // row 5 comes in
  std::set<int16_t> pages;
  int16_t objectsAtOpen = 0, mostObjects = 0, leavingNarrowest = 1000;
  watcher = [&] {
    pages.insert(InventoryScreenState.page);
    // Only the first slide is measured, and it runs while the page still reads 0. Counts from the
    // later pages would mix in other icons.
    if (!ScreenOpen() || InventoryScreenState.page != 0) return;
    if (objectsAtOpen == 0) objectsAtOpen = ScreenObjectList.Count;
    // The highest count during the slide, compared with the count at opening. It shows whether the
    // entering row brings more than its one icon.
    mostObjects = std::max(mostObjects, ScreenObjectList.Count);
    if (const ScreenObject* o = ObjectOf(InventoryScreenObjects.icon[0]))
      if (o->Shown) leavingNarrowest = std::min(leavingNarrowest, o->Width);
  };
  // Up at the top must do nothing, so its press mark is waited for instead of a page. Then Down
  // gives page 1, PageDown 1 + 4 = 5 and PageUp 5 - 4 = 1. Each key is let go as soon as its page
  // is reached, or it would scroll on.
  RunScreen({OpenedThenTo(300, 300),
             {[] { return ClickArmed != 0; }, [] { HoldKey(kKeyUp); }},  // at the top already
             {[] { return InputState.press[kKeyUp] == 1; }, [] { HoldKey(kKeyDown); }},
             {[] { return InventoryScreenState.page == 1; },
              [] {
                ReleaseKey(kKeyUp);
                ReleaseKey(kKeyDown);
                HoldKey(kKeyPageDown);
              }},
             {[] { return InventoryScreenState.page == 5; },
              [] {
                ReleaseKey(kKeyPageDown);
                HoldKey(kKeyPageUp);
              }},
             {[] { return InventoryScreenState.page == 1; },
              [] {
                ReleaseKey(kKeyPageUp);
                HoldKey(kKeyEsc);
              }},
             Closed()});
  EXPECT_EQ(pages, (std::set<int16_t>{0, 1, 5})) << "four rows at once, one row by one";
  EXPECT_EQ(mostObjects, objectsAtOpen + 1) << "the entering row's icon slides in, without a shadow";
  EXPECT_LT(leavingNarrowest, 30) << "the leaving row's icon shrinks as it goes";
  EXPECT_EQ(InventoryScreenState.page, 1) << "the page stays for the next time";
}

TEST_F(MenusTest, TheSecondSectionShowsFromSlot66WithoutScrollingAndThePageComesBack) {
  WriteGlobalArchive();
  // 0 selects the second section. The page of 3 set next is that of the first section and has to
  // survive the visit.
  WriteVariable(marzeczy_, 0);
  InventoryScreenState.page = 3;
  PutItem(66, "SECOND");
  int16_t shown = -1;
  std::set<int16_t> pages;
  watcher = [&] {
    // Notes pages only while the screen is open, because the 3 before opening and after closing is
    // expected and would spoil the set.
    if (ScreenOpen()) pages.insert(InventoryScreenState.page);
  };
  RunScreen({OpenedThenTo(300, 300),
             {[] { return ClickArmed != 0; },
              [&] {
                shown = InventoryScreenObjects.slot[0];
                // Three scroll keys at once. Waiting for PageUp's press mark shows that the keys
                // were looked at, after which an unchanged page means that they were refused.
                HoldKey(kKeyDown);
                HoldKey(kKeyEnd);
                HoldKey(kKeyPageUp);
              }},
             {[] { return InputState.press[kKeyPageUp] == 1; },
              [] {
                ReleaseKey(kKeyDown);
                ReleaseKey(kKeyEnd);
                ReleaseKey(kKeyPageUp);
                // The arrow's highlight moving to its place at 252 shows that the press was
                // noticed, so the page staying at 22 is not just a click that came too early.
                MoveTo(53, 272);  // the up arrow
                InputState.buttons = kLeft;
              }},
             {[] { return ObjectOf(InventoryScreenObjects.highlight[0])->Y == 252; },
              [] {
                InputState.buttons = 0;
                HoldKey(kKeyEsc);
              }},
             Closed()});
  EXPECT_EQ(shown, 66);
  EXPECT_EQ(pages, (std::set<int16_t>{22})) << "keys and arrows do nothing here";
  EXPECT_EQ(InventoryScreenState.page, 3);
}

TEST_F(MenusTest, TheUpArrowScrollsWhileHeldWithItsHighlightShown) {
  WriteGlobalArchive();
  // Starts two rows down, so that one long press has to scroll twice to reach the top.
  InventoryScreenState.page = 2;
  bool lit = false;
  RunScreen({OpenedThenTo(300, 300),
             {[] { return ClickArmed != 0; },
              [] {
                // The point lies within the 38 x 38 highlight that appears at (33, 252). The
                // button stays down until page 0 is reached.
                MoveTo(53, 272);
                InputState.buttons = kLeft;
              }},
             {[] { return InventoryScreenState.page == 0; },
              [&] {
                // Checked while the button is still down. Once it is up the highlight goes to Y
                // 552, below the 480 lines of the screen, and the next step waits for that.
                const ScreenObject* h = ObjectOf(InventoryScreenObjects.highlight[0]);
                lit = h && h->X == 33 && h->Y == 252;
                InputState.buttons = 0;
              }},
             {[] { return ObjectOf(InventoryScreenObjects.highlight[0])->Y == 552; },
              [] { HoldKey(kKeyEsc); }},
             Closed()});
  EXPECT_TRUE(lit) << "A_UP2 over the arrow while it is held";
}

TEST_F(MenusTest, TheOptionsPlaqueAsksForThePauseMenuAndCloses) {
  WriteGlobalArchive();
  // The pointer is put on the plaque when the screen opens. The button goes up once the plaque's
  // highlight stands at 66, and the screen then closes without Esc.
  RunScreen({OpenedThenTo(175, 100),
             {[] { return ClickArmed != 0; }, [] { InputState.buttons = kLeft; }},
             {[] { return ObjectOf(InventoryScreenObjects.highlight[2])->Y == 66; },
              [] { InputState.buttons = 0; }},
             {[] { return !ScreenOpen(); }, [] {}}});
  EXPECT_EQ(PlayState.pauseMenuRequest, 1);
}

TEST_F(MenusTest, TheScreenClosesOnF1TheMiddleOrRightButtonEscOrALeftPressRightOfTheGrid) {
  struct Row {
    const char* what;
    std::function<void()> press, release;
  } rows[] = {
      {"F1", [] { HoldKey(kKeyF1); }, [] { ReleaseKey(kKeyF1); }},
      {"middle", [] { InputState.buttons = kMiddle; }, [] { InputState.buttons = 0; }},
      {"right", [] { InputState.buttons = kRight; }, [] { InputState.buttons = 0; }},
      {"Esc", [] { HoldKey(kKeyEsc); }, [] { ReleaseKey(kKeyEsc); }},
      {"left at 241",
       [] {
         MoveTo(241, 300);
         InputState.buttons = kLeft;
       },
       [] { InputState.buttons = 0; }},
  };
  // One archive serves all the rows, as nothing in them changes the pictures.
  WriteGlobalArchive();
  for (const Row& r : rows) {
    VerbState.pointerEnabled = 1;  // as the next frame does
    // Each way of closing is pressed only once a click is armed, so the screen has seen the
    // buttons up since it opened, and let go after closing so that it cannot act on the next row.
    RunScreen({OpenedThenTo(300, 300), {[] { return ClickArmed != 0; }, r.press},
               {[] { return !ScreenOpen(); }, r.release}});
    EXPECT_EQ(PlayState.menuOpen, 0) << r.what;
  }
  // One pixel further left the press does not close it.
  VerbState.pointerEnabled = 1;
  // Staying open gives no signal of its own, so the verb under the pointer serves as one: take
  // over the item, pointing off it. Seeing pointing at 240 proves that a pass ran with the button
  // down there, and seeing take again after moving back proves that the screen is still running.
  RunScreen({OpenedThenTo(Centre(0).x, Centre(0).y),
             {[] { return ClickArmed != 0 && VerbState.verb == kVerbTake; },
              [] {
                MoveTo(240, 300);
                InputState.buttons = kLeft;
              }},
             {[] { return VerbState.verb == kVerbPointing; }, [] { MoveTo(Centre(0).x, Centre(0).y); }},
             {[] { return VerbState.verb == kVerbTake; },
              [] {
                EXPECT_TRUE(ScreenOpen()) << "left at 240";
                InputState.buttons = 0;
                HoldKey(kKeyEsc);
              }},
             Closed()});
}

TEST_F(MenusTest, ClosingRestoresEveryStateTheScreenChanged) {
  WriteGlobalArchive();
  PutItem(0, "KLUCZ");
  // A scene object, the view scrolled, the take verb chosen.
  const Bytes thing = Picture(10, 10, 0x1234);
  // An ordinary object at (400, 100), to follow how it is hidden while the screen is open and put
  // back afterwards.
  const uint16_t object = AddSprite(thing.data(), 100, kKeepScale, 0, 0, 1016, 480, 0);
  MoveSprite(object, 400, 100, thing.data(), kKeepScale);
  SetView(200);
  // Take is chosen on purpose: closing does not bring it back but leaves the pointing verb.
  VerbState.verb = VerbState.chosenVerb = kVerbTake;
  ScreenObjectList.SoftenSpriteEdges = 1;
  const void* background = ScreenObjectList.ScreenBackground;
  MoveTo(150, 300);  // 350 in the scene
  // Filled in by the script while the screen is open. The starting values differ from the expected
  // ones, so a step that did not run makes the checks below fail.
  struct Seen {
    int32_t view = -1, present = -1, soften = -1, objectY = 0;
    uint8_t paused = 0;
    const void* background = nullptr;
    int32_t mouseX = 0;
  } seen;
  RunScreen({OpenedThenTo(300, 300),
             {[] { return ClickArmed != 0; },
              [&] {
                seen.view = SceneView.scrollPosition;
                seen.present = DisplayState.ViewX;
                seen.soften = ScreenObjectList.SoftenSpriteEdges;
                seen.paused = PlayState.macrosPaused;
                seen.background = ScreenObjectList.ScreenBackground;
                seen.objectY = ObjectOf(object)->Y;
                seen.mouseX = InputState.mouseX;
                HoldKey(kKeyEsc);
              }},
             Closed()});
  EXPECT_EQ(seen.view, 0);
  EXPECT_EQ(seen.present, 0);
  EXPECT_EQ(seen.soften, 0);
  EXPECT_EQ(seen.paused, 1);
  EXPECT_EQ(seen.background, GameArena.secondPicture);
  EXPECT_EQ(seen.objectY, kHiddenSceneY) << "the scene's objects out of sight";
  EXPECT_EQ(seen.mouseX, 300);

  EXPECT_EQ(SceneView.scrollPosition, 200);
  EXPECT_EQ(DisplayState.ViewX, 200);
  EXPECT_EQ(ScreenObjectList.SoftenSpriteEdges, 1);
  EXPECT_EQ(PlayState.macrosPaused, 0);
  EXPECT_EQ(PlayState.menuOpen, 0);
  EXPECT_EQ(VerbState.pointerEnabled, 0) << "the next frame enables it";
  EXPECT_EQ(ScreenObjectList.ScreenBackground, background);
  EXPECT_EQ(ScreenObjectList.CompositionBackground, background);
  EXPECT_EQ(ObjectOf(object)->Y, 100);
  EXPECT_EQ(VerbState.verb, kVerbPointing) << "take chosen before: pointing after";
  EXPECT_EQ(VerbState.chosenVerb, kVerbPointing);
  // The script last put the mouse at 300 in the window with the view at 0. With the view back at
  // 200 the same window position is 500 in the scene.
  EXPECT_EQ(InputState.mouseX, 300 + 200) << "the window's x and the offset";
  // Row 10 at x 210, which is 10 pixels into the window at view 200. The paper covered the window
  // while the screen was open, so the scene's colour here means it was drawn again.
  EXPECT_EQ(screen_.screen[size_t(10) * kBackBufferWidth + 210], kSceneColour)
      << "the scene drawn again";
}

// Posts a mouse move after menuOpen is cleared but before the loop has returned. The view's offset
// must be added once: 320 + 200 = 520, where 720 would mean that closing added it to a position
// that already had it.
TEST_F(MenusTest, AMouseMoveWhileClosingGivesTheWindowXPlusTheOffsetOnce) {
  WriteGlobalArchive();
  SetView(200);
  MoveTo(150, 300);
  RunScreen({OpenedThenTo(300, 300),
             {[] { return ClickArmed != 0; }, [] { InputState.buttons = kRight; }},
             {[] { return !ScreenOpen(); },
              [] { platform::PostMessage({platform::MsgKind::MouseMove, 0, 320, 240}); }},
             {[] { return fake::QueuedMessages() == 0; }, [] { InputState.buttons = 0; }}});
  EXPECT_EQ(InputState.rawX, 320);
  EXPECT_EQ(InputState.mouseX, 320 + 200);
}

TEST_F(MenusTest, TheSecondCostumeHasItsOwnScreen) {
  WriteGlobalArchive();
  SetGameVariable("VOSKISWOJ", 1);
  uint16_t pixel = 0;
  RunScreen({OpenedThenTo(300, 300),
             {[] { return ClickArmed != 0; },
              [&] {
                // Far to the right of the grid and its arrows, so the pixel is bare paper and its
                // colour tells the costume.
                pixel = screen_.screen[size_t(10) * kBackBufferWidth + 600];
                HoldKey(kKeyEsc);
              }},
             Closed()});
  EXPECT_EQ(pixel, kPaperM);
}

TEST_F(MenusTest, AFullGridOverACrowdedSceneStaysInsideTheRenderersTable) {
  WriteGlobalArchive();
  const Bytes thing = Picture(4, 4, 0x1234);
  // Leaves ten free places in the table, fewer than the 15 icons of a full grid need. The x grows
  // with the count so that the objects do not lie on one spot.
  while (ScreenObjectList.Count < kMaxScreenObjects - 10) {
    const uint16_t id = AddSprite(thing.data(), 100, kKeepScale, 0, 0, 1016, 480, 0);
    MoveSprite(id, int16_t(ScreenObjectList.Count * 5), 50, thing.data(), kKeepScale);
  }
  for (size_t s = 0; s < 15; ++s) PutItem(s, "ITEM");
  // Taken after the scene is filled, so the check after closing counts only what the screen added.
  const int16_t before = ScreenObjectList.Count;
  int16_t most = 0;
  watcher = [&] { most = std::max(most, ScreenObjectList.Count); };
  // The screen may complain on stderr about objects that find no place. The text is swallowed to
  // keep the test's output readable and is not checked.
  testing::internal::CaptureStderr();
  RunScreen({OpenedThenTo(300, 300), {[] { return ClickArmed != 0; }, [] { HoldKey(kKeyEsc); }},
             Closed()});
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(most, kMaxScreenObjects) << "the objects that found no place are left out";
  EXPECT_LE(ScreenObjectList.Count, before) << "and what was added is gone";
  // Every object left belongs to the scene and must have come back from its hidden position, even
  // though the table was full in between.
  for (int16_t i = 0; i < ScreenObjectList.Count; ++i)
    EXPECT_EQ(ScreenObjectList.Objects[size_t(i)].Y == kHiddenSceneY, false) << "object " << i;
}

TEST_F(MenusTest, APictureTooLargeForItsPlaceIsAFatalDataErrorNamingIt) {
  // The zeros added by resize follow the pixels, so the picture's header stays valid and only the
  // file's length changes. The first two rows sit on either side of the limit: a file of exactly
  // kRegionBytes opens, one byte more is refused.
  struct Row {
    const char* name;
    Bytes bytes;
    bool fits;
  } rows[] = {
      {"INV_C.BM", [] {
         Bytes b = Picture(640, 480, kPaperC);
         b.resize(kRegionBytes, 0);
         return b;
       }(), true},
      {"INV_C.BM", [] {
         Bytes b = Picture(640, 480, kPaperC);
         b.resize(kRegionBytes + 1, 0);
         return b;
       }(), false},
      {"OPT2_C.BM", [] {
         Bytes b = Picture(150, 70, 0x0606);
         b.resize(51205, 0);
         return b;
       }(), false},
      {"A_DN1_C.BM", Picture(64, 65, 0x0202), false},
  };
  for (const Row& r : rows) {
    // Written anew for each row with a single entry swapped, so the name in the message can come
    // only from that picture.
    WriteGlobalArchive({{r.name, r.bytes}});
    fake::Stdout().clear();
    if (r.fits) {
      RunScreen({OpenedThenTo(300, 300), {[] { return ClickArmed != 0; }, [] { HoldKey(kKeyEsc); }},
                 Closed()});
      EXPECT_EQ(fake::Stdout(), "") << r.name;
      continue;
    }
    // The row that fits closed the screen and left the pointer disabled. Without this the screen
    // would not try to open and no file would be read.
    VerbState.pointerEnabled = 1;
    HoldKey(kKeyF1);
    // Called without a script: the last one has run to its end, and the load must fail before the
    // screen waits for input.
    EXPECT_EQ(ExitCodeOf([] { ServeInventoryScreen(); }), 1) << r.name;
    EXPECT_NE(fake::Stdout().find(std::string("File too large: ") + r.name), std::string::npos)
        << fake::Stdout();
    ReleaseKey(kKeyF1);
  }
}

TEST_F(MenusTest, TheScreenWaitsForItsConditions) {
  WriteGlobalArchive();
  // Static so that the lambdas below can use it without capturing it. It carries the macro's index
  // from the row's set to its undo.
  static int16_t take = -1;
  struct Row {
    const char* what;
    std::function<void()> set, undo;
  } rows[] = {
      {"the wheel open", [] { PlayScreen.aimWheelOpen = 1; }, [] { PlayScreen.aimWheelOpen = 0; }},
      {"a talking head", [] { TalkingHeadState.left.face = 1; }, [] { TalkingHeadState.left.face = -1; }},
      {"MENU 0", [] { WriteVariable(WellKnownVariables.menu, 0); }, [] { WriteVariable(WellKnownVariables.menu, 1); }},
      {"the pointer disabled", [] { VerbState.pointerEnabled = 0; }, [] { VerbState.pointerEnabled = 1; }},
      {"a scroll in the last tick", [] { GameClock.scrolled = 1; }, [] { GameClock.scrolled = 0; }},
      {"a caption", [] { CaptionState.state = 2; }, [] { CaptionState.state = 0; }},
      {"the right button without an item", [] { InputState.buttons = kRight; }, [] { InputState.buttons = 0; }},
      {"a take under way",
       [] {
         // The first command run starts the take, and the second keeps the macro alive, so the
         // take flag is still set when the screen is asked to open.
         take = AddMacro("BIERZ", {{opcode::TAKE, "", 0, -1}, {opcode::DONOTHING, "", 50}});
         ASSERT_TRUE(StartEventMacro("BIERZ"));
         ExecMacroCommand(take);
         ASSERT_EQ(MacroRunState.slot[size_t(take)].takeFlag, 1);
       },
       [] {
         ExecMacroCommand(take);  // the macro's next step ends the take
         StopOtherMacros(-1);
       }},
  };
  // F1 (or the right button the row holds): did the screen open? Once open, Esc shuts it.
  bool opened = false;
  // RunScreen does not fit here, because it expects every step to run, while a refused opening
  // leaves both steps waiting. ServeInventoryScreen then returns at once and `opened` stays false.
  auto tryToOpen = [&] {
    opened = false;
    steps = {{ScreenOpen, [&] {
                opened = true;
                ReleaseKey(kKeyF1);
                InputState.buttons = 0;
                HoldKey(kKeyEsc);
              }},
             Closed()};
    nextStep = 0;
    // The row with the right button already holds its opener. Pressing F1 as well would open the
    // screen and hide what the row checks.
    if (InputState.buttons == 0) HoldKey(kKeyF1);
    ServeInventoryScreen();
    while (nextStep < steps.size() && steps[nextStep].when()) steps[nextStep++].act();
    ReleaseKey(kKeyF1);
    ReleaseKey(kKeyEsc);
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    VerbState.pointerEnabled = 1;  // as the frame gives it back after the screen closed
    r.set();
    tryToOpen();
    EXPECT_FALSE(opened);
    // A refusal must come before anything is changed: the scene's background is still the one
    // drawn from.
    EXPECT_EQ(ScreenObjectList.ScreenBackground, screen_.background.data());
    r.undo();
    // The second try is the control. It shows that the refusal came from the row's condition and
    // not from something else left unset.
    tryToOpen();
    EXPECT_TRUE(opened) << "and it opens once the condition is gone";
    // Each row is given a fresh deadline, so the time used by the rows together cannot make the
    // driver give up.
    giveUpAt = fake::NowMs() + 20000;
  }
  EXPECT_FALSE(gaveUp);
}

}  // namespace
