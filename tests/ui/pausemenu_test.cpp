// The pause menu, the option windows, the quit question and the about box on the test
// backend, driven by scripted input: the menu's flow, what the options write, the music
// slider's stop and restart, the about text's reader and the scroller on the manual time line.
#include "ui/pausemenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "audio/effects.h"
#include "audio/sound.h"
#include "common/gui_input.h"
#include "common/memory_screen.h"
#include "common/process_exit.h"
#include "common/scratch_folder.h"
#include "datakit/costume_writer.h"
#include "datakit/pak_writer.h"
#include "datakit/picture_writer.h"
#include "datakit/text_writer.h"
#include "datakit/variables_writer.h"
#include "files/pak.h"
#include "files/textreader.h"
#include "graphics/fonts.h"
#include "platform/fake/fake.h"
#include "platform/trace.h"
#include "scene/costume.h"
#include "scene/scene.h"
#include "script/executor.h"
#include "script/gameclock.h"
#include "script/gameloop.h"
#include "script/gamerun.h"
#include "script/variables.h"
#include "shell/app.h"
#include "shell/settings.h"
#include "shell/shell_fixture.h"
#include "shell/timers.h"
#include "ui/gui.h"
#include "ui/savegame.h"

namespace {

using Frames = std::vector<GuiInputFrame>;

// Centred windows on the 640 x 480 screen.
constexpr int32_t kPauseX = 100, kPauseY = 50;   // 440 x 380
// Each origin is half of what the window leaves free: (640 - 500) / 2 = 70 across and (480 - 306)
// / 2 = 87 down. The clicks below are offsets from these origins, so a window that changes size
// needs its pair worked out again or the clicks miss their controls.
constexpr int32_t kGameX = 70, kGameY = 87;      // 500 x 306
constexpr int32_t kAudioX = 60, kAudioY = 50;    // 520 x 380
constexpr int32_t kAboutX = 90, kAboutY = 70;    // 460 x 340

// Joins scripts end to end in the order given. No frame is put between them, so each part must end
// with its own button or key released.
Frames Then(std::initializer_list<Frames> parts) {
  Frames all;
  for (const Frames& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
// The pointer arrives with the button up, presses, lets go on the same spot and rests there for
// one more frame, so a following click starts from a released button.
Frames Click(int32_t x, int32_t y) { return {{x, y}, {x, y, 1}, {x, y, 0}, {x, y}}; }
// y is the button's offset from the window's top, and the extra 10 pixels put the pointer inside
// the button instead of on its corner. Resume at 325 gives a click at 100 + 34 + 10 = 144, 50 +
// 325 + 10 = 385.
Frames PauseButton(int32_t y) { return Click(kPauseX + 34 + 10, kPauseY + y + 10); }
// Only the held state is set and no character comes with it, which is what sets this apart from
// EscTyped. The empty second frame is the release.
Frames Esc() { return {{.esc = true}, {}}; }
// Esc as the keyboard gives it: its character and its key held together, then the release.
Frames EscTyped() { return {{.key = 27, .esc = true}, {}}; }


// Puts the global state the menus work on into a known condition before each test and clears it
// afterwards. The menus keep their state in globals, so anything a test leaves behind would reach
// the next one.
class PauseMenuTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    Renew(ScreenObjectList);
    AppState.active = 1;  // the options' pump returns at once
    // The working folder changes before anything is written, so SAVEGAME and the RESOURCE.PAK of
    // OpenAboutArchive land in the scratch folder.
    ASSERT_TRUE(folder_.Enter("vq_pausemenu_test"));
    std::filesystem::create_directory("SAVEGAME");
    ASSERT_EQ(InitTimers(nullptr), 0);
    SetGameRunTexts('E');
    screen_.Attach(0x8C71);
    // A picture starts with its width and height, so this is a single pixel of 0xFFFF. It sits in
    // a member because the sprite and the toolkit are both given its address and the pixels have
    // to last as long as the test.
    pointerPicture_.assign({1, 1, 0xFFFF});
    const uint16_t pointer = AddSprite(pointerPicture_.data(), 2000, kKeepScale, 0, 0, 640, 480, 0);
    StartScriptedToolkit(pointer, pointerPicture_.data());
    PakDefaultHook = [](int8_t, const char*) -> uint8_t { return 0; };
    // Tests change options freely, and TearDown does not put them back; this line is what gives
    // the next test the defaults.
    SetDefaultOptions(Options);
    GuiState.musicOff = 0;
    Mixer.MixerSwap = 0;
    platform::TraceLog().clear();
  }
  // Undoes SetUp and whatever the test changed: the toolkit stops first, while the archive and the
  // screen it may use still exist, and the base fixture goes last.
  void TearDown() override {
    StopScriptedToolkit();
    // A negative handle means that the test opened no archive. Resetting it to -1 afterwards keeps
    // the next TearDown from closing the same handle twice.
    if (GameArchives.interface >= 0) ClosePak(GameArchives.interface);
    GameArchives.interface = -1;
    Renew(PlayState);
    Renew(MenuAnswers);
    Renew(MusicState);
    Renew(GameVariableTable);
    Renew(WellKnownVariables);
    Renew(MacroRunState);
    AboutState.loopRunning = 0;
    // The pixels belong to screen_, which is destroyed with the fixture, so the global pointer
    // must not outlive it.
    DisplayState.ScreenPixels = nullptr;
    folder_.Leave();
    ShellTest::TearDown();
  }
  // The interface archive with the about box's files.
  void OpenAboutArchive(const std::string& plain, std::vector<uint8_t> vos = {},
                        std::vector<uint8_t> cop = {}, bool costumes = false) {
    // These are the starting values LoadGameVariables reads. The new game tests rely on DOORS
    // being 5 and GUN being 0 here.
    datakit::PakLayout pak;
    datakit::AddVariableList(pak, {{"GUN", 0}, {"DOORS", 5}, {"VOSKISWOJ", 0}});
    if (costumes)
      for (int c = 0; c < 2; ++c)
        for (datakit::PakLayoutEntry& e : datakit::CostumeFiles(c))
          pak.entries.push_back(std::move(e));
    datakit::AddScrambledText(pak, "TEKST.COD", plain);
    // An empty argument stands for a small valid picture: 40 x 20 needs 800 pixels and 30 x 10
    // needs 300. One test looks for that 30 in the loaded buffer, so the sizes matter.
    if (vos.empty()) vos = datakit::WritePicture16(40, 20, std::vector<uint16_t>(800, 0x1234));
    if (cop.empty()) cop = datakit::WritePicture16(30, 10, std::vector<uint16_t>(300, 0x4321));
    pak.entries.push_back(datakit::PakEntry("VOSBM.BM", vos));
    pak.entries.push_back(datakit::PakEntry("COPBM.BM", cop));
    // A failed ASSERT returns from this helper only. The test that called it goes on, with the
    // failure recorded and no archive open.
    ASSERT_TRUE(datakit::WritePak("RESOURCE.PAK", pak));
    GameArchives.interface = OpenPak("RESOURCE.PAK", nullptr);
    ASSERT_GE(GameArchives.interface, 0);
  }

  MemoryScreen screen_;
  std::vector<uint16_t> pointerPicture_;
  ScratchFolder folder_;
};

// ---------------------------------------------------------------- the pause menu

TEST_F(PauseMenuTest, TheMenuEndsOnResumeEscOrALoadAndStaysForACancelledDialog) {
  struct Row {
    const char* what;
    Frames frames;
    bool ended;  // before the script ran out
  };
  // Each row presses a button or key and, where that opens another window, adds one Esc meant for
  // that window. A menu that outlives the Esc must still be up at the mark; after the about box
  // the menu is expected to be gone as well.
  const std::vector<Row> rows = {
      {"Resume", PauseButton(325), true},
      {"Enter presses Resume", {{.key = 13}, {}}, true},
      {"Esc", Esc(), true},
      {"Load, then the dialog cancelled", Then({PauseButton(92), EscTyped()}), false},
      {"Save, then the dialog cancelled", Then({PauseButton(129), EscTyped()}), false},
      {"Load, then the dialog cancelled by Esc held", Then({PauseButton(92), Esc()}), false},
      {"Save, then the dialog cancelled by Esc held", Then({PauseButton(129), Esc()}), false},
      {"GameCtrl, then Esc in the options", Then({PauseButton(166), Esc()}), false},
      {"About, then Esc in the about box", Then({PauseButton(240), Esc()}), true},
  };
  OpenAboutArchive("=1Credits\r\n");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Frames frames = r.frames;
    // After them a mark: a menu still up sees it.
    bool reachedMark = false;
    frames.push_back({.answer = 0});
    // The point 600, 470 lies outside all four windows, whose furthest edges are 580 across and
    // 430 down, so a pointer resting there touches no control.
    GuiInputScript::Start(frames, GuiInputFrame{600, 470});
    // Taken after the mark is added, so it counts the mark too. Resume has four click frames and
    // one mark: next gets to 5 only if something still asked for input after the click was done.
    const size_t marked = frames.size();
    GuiInputScript::Get().onYield = [&] {
      if (GuiInputScript::Get().next >= marked) reachedMark = true;
    };
    PauseMenu();
    // Holds for every row, also for those where the menu was still up at the mark: by the time
    // PauseMenu returns, its own window and any it opened are closed.
    EXPECT_EQ(GuiState.windowCount, 0);
    EXPECT_EQ(reachedMark, !r.ended);
    EXPECT_EQ(MenuAnswers.load, 0);
    EXPECT_EQ(MenuAnswers.newGame, 0);
  }
}

// Both variables are moved away from their starting values first. DOORS must return from 9 to 5,
// and GUN from 1 to 0 in the normal version, while in the easy version it must end as 1 even
// though the list says 0.
TEST_F(PauseMenuTest, NewGameResetsTheGameAndInTheEasyVersionGivesTheGun) {
  OpenAboutArchive("=1Credits\r\n");
  for (int easy : {0, 1}) {
    SCOPED_TRACE(easy);
    AppState.easyVersion = easy;
    // The first pass leaves newGame at 1, so without this the second pass would succeed even if
    // the button did nothing.
    Renew(MenuAnswers);
    LoadGameVariables();
    SetGameVariable("DOORS", 9);
    SetGameVariable("GUN", 1);
    GuiInputScript::Start(PauseButton(55), GuiInputFrame{600, 470});
    PauseMenu();
    EXPECT_EQ(MenuAnswers.newGame, 1);
    EXPECT_EQ(GuiState.windowCount, 0);
    EXPECT_EQ(GetGameVariable("DOORS"), 5) << "the variables are read again";
    EXPECT_EQ(GetGameVariable("GUN"), easy);
  }
}

// A new game starts in the first costume: a hero in the second one changes back, with the
// variable the scripts read; a hero in the first one keeps it.
TEST_F(PauseMenuTest, NewGameInTheSecondCostumeGivesTheFirstBack) {
  OpenAboutArchive("=1Credits\r\n", {}, {}, true);
  for (int costume : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "costume " << costume);
    Renew(MenuAnswers);
    LoadGameVariables();
    // Loading a costume also sets VOSKISWOJ, to 0 for the first and 1 for the second. The ASSERT
    // below makes sure the hero really wears the costume under test before the new game starts.
    costume == 0 ? LoadHeroSprites() : LoadHeroSpritesW();
    ASSERT_EQ(GetGameVariable("VOSKISWOJ"), costume);
    platform::TraceLog().clear();
    GuiInputScript::Start(PauseButton(55), GuiInputFrame{600, 470});
    PauseMenu();
    EXPECT_EQ(MenuAnswers.newGame, 1);
    EXPECT_EQ(HeroCostume.costume, 0);
    EXPECT_EQ(GetGameVariable("VOSKISWOJ"), 0);
    // The costume number alone could be reset while the old pictures stayed loaded, so the picture
    // itself is identified and compared with the first file of the first costume.
    const CostumeFrame& front = HeroCostume.walk[0][0];
    EXPECT_EQ(datakit::CostumePictureId(front.picture, front.size),
              datakit::CostumeFileList(0)[0].id)
        << "the first costume's first front frame";
  }
}

// ---------------------------------------------------------------- the quit question

TEST_F(PauseMenuTest, TheFirstYesAsksForTheFarewellAndTheSecondEndsTheProgram) {
  // Raised beforehand so that the check below can see the yes clear it; starting from 0 the check
  // would prove nothing.
  MacroRunState.restoreFlag = 1;
  GuiInputScript::Start({{.key = 13}, {}});
  QuitGame();
  EXPECT_EQ(PlayState.quitAsked, 1);
  EXPECT_EQ(PlayState.quitConfirmedNow, 1);
  EXPECT_EQ(GuiState.choiceFlag, 0) << "a pause menu that asked ends";
  EXPECT_EQ(MacroRunState.restoreFlag, 0);

  // A no changes nothing.
  PlayState.quitConfirmedNow = 0;
  // With no input at all the question ends as a no. The flag was cleared by hand just above, so a
  // yes would show as 1, while quitAsked keeps its 1 from the first answer for the call that
  // follows.
  GuiInputScript::Start({});
  QuitGame();
  EXPECT_EQ(PlayState.quitConfirmedNow, 0);

  GuiInputScript::Start({{.key = 13}, {}});
  // Emptied so that the farewell found afterwards can only come from this call.
  fake::Stdout().clear();
  // The second yes does not return to its caller, so it runs inside ExitCodeOf, which hands back
  // the exit code as a value the test can compare.
  EXPECT_EQ(ExitCodeOf([] { QuitGame(); }), 1);
  EXPECT_NE(fake::Stdout().find("OK. Bye!"), std::string::npos);
}

// ---------------------------------------------------------------- the options

// The record as the last SaveSettings stored it, or empty.
std::vector<uint8_t> StoredRecord() {
  // The index operator creates the product key if it is not there yet, but the value is looked up
  // with find, so a record never stored comes back empty. Callers check the size before they index
  // into it.
  const auto& values = fake::SettingsStore()[kProductKey].values;
  const auto it = values.find("Config");
  return it == values.end() ? std::vector<uint8_t>() : it->second.bytes;
}

// Each pass starts from the defaults, clicks one toggle and then the button that leaves the
// window. Comparing the stored record byte by byte shows that the clicked word flipped and that no
// neighbouring word was touched.
TEST_F(PauseMenuTest, TheGameOptionsFlipTheirWordsAndSaveOncePerWindowLeft) {
  struct Row {
    const char* what;
    int32_t y;
    size_t offset;  // of the word in the stored record
  };
  // The offsets count bytes, and each points at the low byte of a 16-bit word. As these words hold
  // 0 or 1, the high byte stays the same and is checked with the other unchanged bytes.
  const Row rows[] = {{"TalkOnOff", 110, 2}, {"DialogOnOff", 154, 4}, {"BulletOnOff", 198, 8}};
  fake::SettingsStore()[kProductKey];
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    SetDefaultOptions(Options);
    // Encoded before the click, so it is the expected record apart from the one flipped word.
    const auto before = EncodeOptions(Options);
    GuiInputScript::Start(Then({Click(kGameX + 253 + 10, kGameY + r.y + 10),
                                Click(kGameX + 170 + 10, kGameY + 252 + 10)}),
                          GuiInputFrame{600, 470});
    // The counter runs on over all passes, so only the difference from here tells how often this
    // window stored the record.
    const size_t writes = fake::SettingsWrites();
    GameOptionsMenu();
    EXPECT_EQ(GuiState.windowCount, 1) << "the caller closes the window";
    CloseGuiWindow(1);
    EXPECT_EQ(fake::SettingsWrites() - writes, 1u) << "the record stored once";
    const std::vector<uint8_t> stored = StoredRecord();
    ASSERT_EQ(stored.size(), kOptionsRecordSize);
    for (size_t i = 0; i < stored.size(); ++i) {
      if (i == r.offset)
        EXPECT_EQ(stored[i], before[i] ? 0 : 1) << i;
      else
        EXPECT_EQ(stored[i], before[i]) << i;
    }
  }
}

// The music slider dragged to a value: the knob runs 170 pixels for the slider's 64.
class MusicSliderTest : public PauseMenuTest {
 protected:
  static Frames Leave() { return Click(kAudioX + 180 + 10, kAudioY + 330 + 10); }
  // Opens the audio options with the music at `from`, drags its knob a pixel at a time
  // until the slider shows `to`, lets go and leaves.
  static void DragTo(uint16_t from, uint16_t to) {
    // In the threaded test every drag begins at the value the last one reached, 30, 4, 40 and 4,
    // so this store is skipped there and the volume changes only through the slider while the tick
    // thread reads it.
    if (Options.MusicVol != from) Options.MusicVol = from;  // else the slider's own write only
    GuiInputScript::Start({{600, 470}}, GuiInputFrame{600, 470});
    // The input callback outlives this block's setup and captures nothing, so its progress is kept
    // in statics. They survive from one drag to the next, which is why phase and target are set
    // anew on every call; x and y are set in phase 0.
    static int phase;
    static int32_t x, y;
    static uint16_t target;
    phase = 0;
    target = to;
    GuiInputScript::Get().onYield = [] {
      GuiInputScript& s = GuiInputScript::Get();
      // The callback may run before the window is open or while another lies on top, and the
      // lookup below is meant for window 1 alone.
      if (GuiState.windowCount != 1) return;
      const uint16_t index = FindControl(1, "MusicVol");
      if (phase == 0) {
        // FindControl counts from 1 while the array counts from 0. The control's position is
        // relative to its window, so the window's origin is added, plus a few pixels to land on
        // the knob.
        const GuiControl& c = GuiWindows[0].controls[index - 1u];
        x = GuiWindows[0].x + c.x + 2;
        y = GuiWindows[0].y + c.y + 5;
        s.frames.push_back({x, y});
        s.frames.push_back({x, y, 1});
        phase = 1;
      } else if (phase == 1 && s.next >= s.frames.size()) {
        // Reached only when every queued frame has been consumed, so the value read already
        // reflects the last move.
        const int32_t v = GetControlValue(1, "MusicVol");
        if (v != target) {
          // With 170 pixels for 64 values one value is about 2.7 pixels wide. A step of one pixel
          // therefore cannot jump over the target, and the direction is chosen again after every
          // step.
          x += v < target ? 1 : -1;
          s.frames.push_back({x, y, 1});
        } else {
          // The button is released where the target was reached and only then does the pointer go
          // to the leave button; moving away with the button down would drag the knob along. Phase
          // 2 adds no more frames.
          s.frames.push_back({x, y, 0});
          const Frames leave = Leave();
          s.frames.insert(s.frames.end(), leave.begin(), leave.end());
          phase = 2;
        }
      }
    };
    AudioOptionsMenu();
    CloseGuiWindow(1);
  }
};

// The drag passes through the values in between. From 30 to 4 the slider crosses 6 and 5 with the
// flag clear and nothing happens until 4 sets it; from 4 to 6 it crosses 5, where the music stays
// off, and restarts at 6. The gap at 5 keeps a knob trembling at the edge from stopping and
// restarting the music over and over.
TEST_F(MusicSliderTest, FourStopsFiveDoesNothingSixRestartsAndAnEmptyNamePlaysNothing) {
  ASSERT_EQ(InitSound(0, nullptr, 44100), 0);
  struct Row {
    const char* what;
    const char* current;
    uint8_t musicOff;
    uint16_t from, to;
    uint8_t offAfter;
    const char* restarted;  // the music file opened, or null
    int16_t fadeStep;
  };
  const Row rows[] = {
      {"4 stops", "TR05.PMS", 0, 30, 4, 1, nullptr, 0},
      {"5 after 4 does nothing", "TR05.PMS", 1, 4, 5, 1, nullptr, 0},
      {"6 after 4 restarts the menu music", "TR02-22.PMS", 1, 4, 6, 0, "TR02-22.PMS", 1},
      {"6 after 4 restarts the current file", "TR05.PMS", 1, 4, 6, 0, "TR05.PMS", 0},
      {"6 with the flag clear: no restart", "TR05.PMS", 0, 30, 6, 0, nullptr, 0},
      {"an empty name plays nothing", "", 1, 4, 6, 0, nullptr, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::strcpy(MusicState.currentMusic, r.current);
    GuiState.musicOff = r.musicOff;
    // No row expects 99, so a restart that forgets to set the fade step is caught.
    MusicState.fadeStep = 99;
    platform::SetTracing(true);
    // Cleared right before the drag, so files opened by the sound start-up or by an earlier row do
    // not count as a restart.
    platform::TraceLog().clear();
    DragTo(r.from, r.to);
    platform::SetTracing(false);
    ASSERT_EQ(Options.MusicVol, r.to) << "the drag reached its value";
    EXPECT_EQ(GuiState.musicOff, r.offAfter);
    bool opened = false;
    // The second pattern also catches an entry that names the music folder without a .PMS file,
    // which matters for the row with the empty name.
    for (const std::string& e : platform::TraceLog())
      if (e.find(".PMS") != std::string::npos || e.find("MUSIC\\") != std::string::npos)
        opened = true;
    EXPECT_EQ(opened, r.restarted != nullptr);
    if (r.restarted) {
      EXPECT_STREQ(MusicState.currentMusic, r.restarted);
      EXPECT_EQ(MusicState.fadeStep, r.fadeStep);
      // A restart has to take up the volume the slider shows, here 6, and not the 0 the stop left
      // behind.
      EXPECT_EQ(MusicState.currentVolume, r.to);
    }
    if (std::string(r.what) == "4 stops") {
      EXPECT_EQ(MusicState.currentVolume, 0);
    }
  }
}

// The music part of the 14 ms tick on a thread of its own while the slider stops and restarts
// the music: each restart's fade-in reads the volume the slider wrote (run under
// ThreadSanitizer by the tsan target).
TEST_F(MusicSliderTest, TheFadeTickReadsTheSliderFromAnotherThread) {
  ASSERT_EQ(InitSound(0, nullptr, 44100), 0);
  AppState.soundAvailable = 1;
  std::strcpy(MusicState.currentMusic, "TR05.PMS");
  Options.MusicVol = 30;  // each drag starts where the last one ended
  std::atomic<bool> stop{false};
  // Nothing between this line and the join may return from the test: destroying a std::thread that
  // is still joinable ends the whole program. That is why no ASSERT stands in the loop below.
  std::thread tick([&] {
    while (!stop.load()) {
      MusicFadeTick();
      std::this_thread::yield();
    }
  });
  // Every drag to 4 stops the music and every drag away from it, to 40 and to 12, restarts it, so
  // the thread meets two fade-ins with different target volumes.
  const uint16_t moves[][2] = {{30, 4}, {4, 40}, {40, 4}, {4, 12}};
  for (const auto& m : moves) {
    DragTo(m[0], m[1]);
    // A player's next drag comes long after the tick took the restart's fade-in.
    while (MusicState.fadeIn.load()) std::this_thread::yield();
  }
  // The thread is joined before the results are read, so the checks see final values and race with
  // nothing.
  stop = true;
  tick.join();
  EXPECT_EQ(Options.MusicVol, 12);
  EXPECT_EQ(GuiState.musicOff, 0);
  EXPECT_EQ(MusicState.currentVolume.load(), 12);
}

TEST_F(PauseMenuTest, ReverseStereoSetsTheSwapFromTheToggleSoTwoClicksLeaveBoth) {
  for (uint16_t stored : {0, 1}) {
    SCOPED_TRACE(stored);
    Options.RevStereoOnOff = stored;
    // The mixer's switch is 0 or 2 while the option is 0 or 1, so the two are converted and not
    // simply compared.
    Mixer.MixerSwap = uint8_t(stored ? 2 : 0);
    const Frames toggle = Click(kAudioX + 370 + 10, kAudioY + 198 + 10);
    GuiInputScript::Start(Then({toggle, Click(kAudioX + 180 + 10, kAudioY + 330 + 10)}),
                          GuiInputFrame{600, 470});
    AudioOptionsMenu();
    CloseGuiWindow(1);
    EXPECT_EQ(Options.RevStereoOnOff, stored ? 0 : 1);
    EXPECT_EQ(Mixer.MixerSwap, stored ? 0 : 2);
    // With stored at 0 the first run left the toggle at 1. The swap is now forced back to 0, and
    // two clicks take the toggle from 1 to 0 to 1, so the swap must end as 2. Code that flipped
    // the swap on each click would go from 0 to 2 to 0 and fail.
    GuiInputScript::Start(Then({toggle, toggle, Click(kAudioX + 180 + 10, kAudioY + 330 + 10)}),
                          GuiInputFrame{600, 470});
    // The swap out of step with the toggle: the toggle wins.
    Mixer.MixerSwap = uint8_t(stored ? 2 : 0);
    AudioOptionsMenu();
    CloseGuiWindow(1);
    EXPECT_EQ(Options.RevStereoOnOff, stored ? 0 : 1);
    EXPECT_EQ(Mixer.MixerSwap, stored ? 0 : 2);
  }
}

// One click must move the option, the mixer's switch and the stored record together. The record is
// written once on leaving, and byte 20, the low byte of the surround word, holds the new value.
TEST_F(PauseMenuTest, SurroundCopiesTheToggleAndEachWindowLeftStoresTheRecordOnce) {
  fake::SettingsStore()[kProductKey];
  for (uint16_t stored : {1, 0}) {
    SCOPED_TRACE(stored);
    Options.SurroundOnOff = stored;
    Mixer.MixerSurround = uint8_t(stored);
    GuiInputScript::Start(Then({Click(kAudioX + 370 + 10, kAudioY + 242 + 10),
                                Click(kAudioX + 180 + 10, kAudioY + 330 + 10)}),
                          GuiInputFrame{600, 470});
    const size_t writes = fake::SettingsWrites();
    AudioOptionsMenu();
    CloseGuiWindow(1);
    EXPECT_EQ(Options.SurroundOnOff, stored ? 0 : 1);
    EXPECT_EQ(Mixer.MixerSurround, stored ? 0 : 1);
    EXPECT_EQ(fake::SettingsWrites() - writes, 1u);
    const std::vector<uint8_t> stored_ = StoredRecord();
    ASSERT_EQ(stored_.size(), kOptionsRecordSize);
    EXPECT_EQ(stored_[20], stored ? 0 : 1);
  }
}

// The stored option is on by default while the mixer starts without surround: once the
// window shows the toggle, the mixer's switch is what the toggle shows, and a click changes both.
TEST_F(PauseMenuTest, TheShownSurroundToggleAndTheMixerAgreeFromTheFirstShow) {
  fake::SettingsStore()[kProductKey];
  const Frames leave = Click(kAudioX + 180 + 10, kAudioY + 330 + 10);
  const Frames toggle = Click(kAudioX + 370 + 10, kAudioY + 242 + 10);
  struct Row {
    uint16_t stored;
    uint8_t mixerBefore;
    bool click;
    uint8_t after;
  };
  // Without a click the mixer takes over the stored value; with a click both take its opposite.
  // The last row tells copying from flipping: the toggle goes from 0 to 1 and the mixer must be 1,
  // while flipping the mixer's own 1 would give 0.
  const Row rows[] = {{1, 0, false, 1}, {1, 0, true, 0}, {0, 1, false, 0}, {0, 1, true, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.stored) + " click " + std::to_string(r.click));
    Options.SurroundOnOff = r.stored;
    Mixer.MixerSurround = r.mixerBefore;  // as the mixer starts, out of step with the record
    GuiInputScript::Start(r.click ? Then({toggle, leave}) : leave, GuiInputFrame{600, 470});
    AudioOptionsMenu();
    CloseGuiWindow(1);
    EXPECT_EQ(Options.SurroundOnOff, r.after);
    EXPECT_EQ(Mixer.MixerSurround, r.after);
  }
}

// ---------------------------------------------------------------- the about text

TEST_F(PauseMenuTest, TheAboutReaderSkipsSeparatorRunsCutsLongLinesAndWraps) {
  // Fifty characters are more than a line holds: 41 are delivered and the other 9 are dropped, not
  // handed out as a line of their own. The 41 times y just before it fits exactly and comes back
  // whole.
  const std::string long50(50, 'x');
  const std::string plain = std::string("\r\n\t") + "=1Title" + std::string("\0\0\r\n", 4) +
                            "a" + "\n" + "ab" + "\t\r" + std::string(41, 'y') + "\n" + long50 +
                            "\r\n";
  // The text goes through the scrambler and back, so the reader gets it the way it comes out of
  // the archive. The nulls inside it are separators too, which is why lengths are passed along and
  // no string function measures the whole text.
  std::vector<uint8_t> bytes = datakit::ScrambleText(plain);
  std::vector<char> text(bytes.begin(), bytes.end());
  DescrambleText(text.data(), int32_t(text.size()));
  int32_t position = 0;
  const int32_t length = int32_t(text.size());
  // One byte more than the longest line, for the terminating null that the comparison below
  // depends on.
  char line[kAboutLineBytes + 1];
  const std::vector<std::string> expected = {"=1Title", "a", "ab", std::string(41, 'y'),
                                             std::string(41, 'x'), ""};
  for (const std::string& e : expected) {
    ReadAboutLine(text.data(), length, position, line);
    EXPECT_EQ(std::string(line), e);
  }
  EXPECT_EQ(position, length);

  // Only separators: an empty line, and the position at the end.
  const char seps[] = "\r\n\0\t";
  position = 0;
  // The length is 4 and not the array's size, which is 5 with the null the compiler adds to the
  // literal.
  ReadAboutLine(seps, 4, position, line);
  EXPECT_STREQ(line, "");
  EXPECT_EQ(position, 4);
}

// The first character picks the font and the step, = for 13 rows and anything else here for 9. A 1
// in second place makes the line yellow, and the text itself starts at the third character, so
// lines of one or two characters draw nothing but still take up their step.
TEST_F(PauseMenuTest, AboutLinesChooseFontStepColourAndPauseAndDrawPercentAsItself) {
  struct Row {
    std::string line;
    int16_t step;
    bool drawn;
    int16_t pauseAfter;
  };
  const Row rows[] = {{"=1Big yellow", 13, true, 0}, {"  small", 9, true, 0},
                      {"=", 13, false, 0},           {"ab", 9, false, 0},
                      {" !pause", 9, true, kAboutStartPause}, {" %s%n%%", 9, true, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    std::fill(AboutState.picture.begin(), AboutState.picture.end(), uint16_t(0));
    std::memcpy(AboutState.text.data(), r.line.data(), r.line.size());
    AboutState.textLength = int32_t(r.line.size());
    AboutState.readPosition = AboutState.textLength;  // at the end: wraps to the start
    AboutState.pause = 0;
    EXPECT_EQ(DrawAboutLine(10), r.step);
    // The text is a single line, so reading it after the wrap ends at the same place again.
    EXPECT_EQ(AboutState.readPosition, AboutState.textLength);
    // The first two words are the picture's width and height and not pixels, so the search begins
    // behind them.
    const bool any = std::any_of(AboutState.picture.begin() + 2, AboutState.picture.end(),
                                 [](uint16_t p) { return p != 0; });
    EXPECT_EQ(any, r.drawn);
    EXPECT_EQ(AboutState.pause, r.pauseAfter);
    if (r.drawn) {
      // The text as itself, never as a format.
      std::vector<uint16_t> reference(size_t(kAboutWidth) * kAboutRows, 0);
      // Reached only for rows that draw, and these have at least three characters. For the last
      // row what remains is s%n%%, which must appear with its percent signs; taken as a format it
      // would come out differently or write to memory.
      const char* shown = r.line.c_str() + 2;
      const uint16_t width = PrintFontTextWidth(r.line[0] == '=' ? 0 : 1, nullptr, "%s", shown);
      PrintFontText(int16_t(CentreOffset(kAboutWidth, width)), 10, 1,
                    r.line[1] == '1' ? 0xFFE0 : 0xFFFF, kAboutWidth, r.line[0] == '=' ? 0 : 1,
                    reference.data(), kAboutRows, nullptr, "%s", shown);
      EXPECT_TRUE(std::equal(reference.begin(), reference.end(), AboutPixels()));
    }
  }
  // A big line at the last row is clipped to the picture's 192 rows.
  const std::string big = "=1WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
  std::memcpy(AboutState.text.data(), big.data(), big.size());
  AboutState.textLength = int32_t(big.size());
  AboutState.readPosition = 0;
  std::fill(AboutState.picture.begin(), AboutState.picture.end(), uint16_t(0));
  // A marker no drawing here produces, so any write that runs on into the line buffer shows.
  AboutState.lineBuffer.fill(0x5555);
  EXPECT_EQ(DrawAboutLine(170), 13);
  EXPECT_TRUE(std::all_of(AboutState.lineBuffer.begin(), AboutState.lineBuffer.end(),
                          [](uint16_t p) { return p == 0x5555; }))
      << "nothing past the picture's last row";
  EXPECT_TRUE(std::any_of(AboutPixels() + 185 * kAboutWidth,
                          AboutPixels() + kAboutRows * kAboutWidth,
                          [](uint16_t p) { return p != 0; }))
      << "the unseen strip is drawn down to row 191";
}

// ---------------------------------------------------------------- the scroller

class AboutScrollTest : public PauseMenuTest {
 protected:
  // Builds by hand the state the scroller works on, without opening the about box. Odd columns
  // hold colours that repeat every 30 rows, so a row always differs from the one two below it and
  // a move can be seen; the factor of at most 30 keeps the three colour fields from running into
  // each other. Even columns stay 0 to check the fade.
  void SetUp() override {
    PauseMenuTest::SetUp();
    AboutBoxData& a = AboutState;
    a.picture[0] = kAboutWidth;
    // The size tells the sprite to show fewer rows than the buffer holds. The rows below are the
    // hidden strip where a new line is drawn before it scrolls into view.
    a.picture[1] = kAboutShownRows;
    // Rows of distinct colours, every other column 0.
    for (uint16_t y = 0; y < kAboutRows; ++y)
      for (uint16_t x = 0; x < kAboutWidth; ++x)
        AboutPixels()[y * kAboutWidth + x] = x % 2 ? uint16_t(0x0841 * (y % 30 + 1)) : 0;
    a.lineBuffer.fill(0);
    const std::string text = "=1One\n=1Two\n=1Three\n";
    std::memcpy(a.text.data(), text.data(), text.size());
    a.textLength = int32_t(text.size());
    a.readPosition = 0;
    a.step = 0;
    a.stepCounter = 0;
    a.pause = kAboutStartPause;
    a.divider = 0;
    a.object = AddSprite(a.picture.data(), 1950, kKeepScale, 0, 0, 1016, 480, 0);
    // Set last, when text, picture and sprite are in place, because a tick does nothing until this
    // is 1.
    a.loopRunning = 1;
  }
  void TearDown() override {
    // The sprite goes before the base class takes down the toolkit and the screen.
    RemoveSprite(AboutState.object);
    PauseMenuTest::TearDown();
  }
  // A tick acts only when the countdown is 0, so it is cleared by hand before each call. This lets
  // the tests count calls instead of milliseconds.
  static void Gated() {
    GameClock.aboutCountdown = 0;
    AboutScrollTick();
  }
  // Returns a copy without the two size words, so a picture from before a step can be compared
  // with the one after it.
  static std::vector<uint16_t> Pixels() {
    return std::vector<uint16_t>(AboutState.picture.begin() + 2, AboutState.picture.end());
  }
};

TEST_F(AboutScrollTest, TheFirstStepComesAfterThePauseThenOneStepOfTwoRowsPerFiveCalls) {
  // An ungated call does nothing at all.
  GameClock.aboutCountdown = 1;
  AboutScrollTick();
  EXPECT_EQ(AboutState.pause, kAboutStartPause);

  std::vector<uint16_t> before = Pixels();
  // These calls, the pause and three more, must leave the picture alone; the very next one, number
  // kAboutStartPause + 4, takes the first step.
  for (int call = 1; call <= kAboutStartPause + 3; ++call) Gated();
  EXPECT_EQ(Pixels(), before) << "nothing moves during the pause";
  EXPECT_EQ(AboutState.pause, 0) << "the pause falls once per gated call";
  Gated();
  std::vector<uint16_t> after = Pixels();
  ASSERT_NE(after, before);
  // Rows move up by 2.
  for (uint16_t y = 6; y < 150; ++y)
    EXPECT_EQ(after[y * kAboutWidth + 1], before[(y + 2) * kAboutWidth + 1]) << y;
  // The top rows fade, only where pixels are set.
  for (uint16_t y = 0; y < 6; ++y) {
    // Column 0 was empty in every row and has to stay 0, so the fade must leave unset pixels
    // alone. Column 1 had a colour and must differ from the row it came from, two further down.
    EXPECT_EQ(after[y * kAboutWidth], 0) << y;
    EXPECT_NE(after[y * kAboutWidth + 1], before[(y + 2) * kAboutWidth + 1]) << y;
  }
  for (int step = 0; step < 3; ++step) {
    before = Pixels();
    // Four calls without movement and a fifth that moves, three times over, so the rhythm holds
    // beyond the first step.
    for (int call = 0; call < 4; ++call) Gated();
    EXPECT_EQ(Pixels(), before);
    Gated();
    EXPECT_NE(Pixels(), before);
  }
}

// A step moves the picture two rows, so big lines with a step of 13 come 13 steps or 26 rows
// apart, and small ones with 9 come 18 rows apart. Forty steps make 80 rows, enough for several
// lines of either kind.
TEST_F(AboutScrollTest, LinesComeTwiceTheirStepInRowsApartAndNothingWhileDrawing) {
  for (const char* text : {"=1One\n=1Two\n=1Three\n", " 1One\n  Two\n  Three\n"}) {
    SCOPED_TRACE(text);
    std::memcpy(AboutState.text.data(), text, std::strlen(text));
    AboutState.textLength = int32_t(std::strlen(text));
    AboutState.readPosition = 0;
    AboutState.step = 0;
    AboutState.stepCounter = 0;
    AboutState.pause = 0;
    AboutState.divider = 0;
    std::vector<int> drawnAt;
    int32_t lastPosition = AboutState.readPosition;
    for (int step = 1; step <= 40; ++step) {
      for (int call = 0; call < 5; ++call) Gated();
      // A changed read position is the sign that a line was drawn. This needs a text of more than
      // one line: with a single one the position would return to the same place after each wrap
      // and the drawing would go unnoticed.
      if (AboutState.readPosition != lastPosition) drawnAt.push_back(step);
      lastPosition = AboutState.readPosition;
    }
    const int rows = text[0] == '=' ? 26 : 18;
    ASSERT_GE(drawnAt.size(), 2u);
    for (size_t i = 1; i < drawnAt.size(); ++i) EXPECT_EQ((drawnAt[i] - drawnAt[i - 1]) * 2, rows);
  }
  // The toolkit drawing: the divider runs on, no step.
  GuiState.drawingFlag = 1;
  const std::vector<uint16_t> before = Pixels();
  // Twenty calls would be four steps if the scroller were allowed to move.
  for (int call = 0; call < 20; ++call) Gated();
  EXPECT_EQ(Pixels(), before);
  GuiState.drawingFlag = 0;
  // The loop not running: nothing either.
  AboutState.loopRunning = 0;
  for (int call = 0; call < 20; ++call) Gated();
  EXPECT_EQ(Pixels(), before);
}

// ---------------------------------------------------------------- the about box

TEST_F(PauseMenuTest, TheAboutBoxScrollsWhileUpAndNothingChangesAfterItReturns) {
  OpenAboutArchive("=1Credits\r\n  made by code\r\n  pictures by code\r\n");
  // The pixels belong to the global about state, so this pointer still works after the box has
  // closed, and the checks at the end use it.
  const uint16_t* pixels = AboutPixels();
  std::vector<uint16_t> firstShown;
  bool scrolled = false;
  int yields = 0;
  // The idle frames keep the box open long enough for the starting pause to run out and some rows
  // to move before the click on the button closes it.
  Frames frames(600, GuiInputFrame{600, 470});
  const Frames ok = Click(kAboutX + 180 + 10, kAboutY + 290 + 10);
  frames.insert(frames.end(), ok.begin(), ok.end());
  GuiInputScript::Start(frames, GuiInputFrame{600, 470});
  GuiInputScript::Get().onYield = [&] {
    ++yields;
    // Until the loop runs the picture may not be set up yet, and a first copy taken too early
    // would make the setup itself look like scrolling.
    if (!AboutState.loopRunning) return;
    if (firstShown.empty()) firstShown.assign(pixels, pixels + kAboutWidth * kAboutRows);
    // Clearing the countdown opens the gate for whatever tick the advanced time sets off, so the
    // scroller moves without waiting for the game clock.
    GameClock.aboutCountdown = 0;
    fake::Advance(5);
    if (!std::equal(firstShown.begin(), firstShown.end(), pixels)) scrolled = true;
  };
  AboutBox();
  EXPECT_TRUE(scrolled);
  EXPECT_EQ(GuiState.windowCount, 0);
  // The slot is free again, so no about timer is left that could touch the picture after the
  // window is gone.
  EXPECT_EQ(TimerSlots[3].id, kFreeSlotId);
  const std::vector<uint16_t> after(pixels, pixels + kAboutWidth * kAboutRows);
  const std::vector<uint16_t> screen = screen_.screen;
  // A whole second passes with the gate held open; any tick still alive would change the picture
  // or the screen.
  for (int i = 0; i < 200; ++i) {
    GameClock.aboutCountdown = 0;
    fake::Advance(5);
  }
  EXPECT_TRUE(std::equal(after.begin(), after.end(), pixels));
  EXPECT_EQ(screen_.screen, screen);
}

// The text is over 30,000 bytes and must be cut to the buffer's size. Of the two pictures the
// first is one byte too long and must be left out entirely, not loaded in part, while the second
// must still load.
TEST_F(PauseMenuTest, TheAboutBoxCutsALongTextAndLeavesOutPicturesTooBigForTheirBuffers) {
  std::string plain;
  while (plain.size() < 30000) plain += "  line of the credits\r\n";
  // 78,001 bytes: one more than its buffer holds.
  std::vector<uint8_t> big = datakit::WritePicture16(39000, 1, std::vector<uint16_t>(39000, 7));
  big.push_back(0);
  OpenAboutArchive(plain, big);
  // Filled with another value first, so the 30 found at the end, the low byte of the default
  // picture's width, can only come from the file.
  AboutState.picture2.fill(0xEE);
  GuiInputScript::Start(Esc(), GuiInputFrame{600, 470});
  AboutBox();
  EXPECT_EQ(AboutState.textLength, kAboutTextBytes);
  EXPECT_TRUE(std::all_of(AboutState.picture1.begin(), AboutState.picture1.end(),
                          [](uint8_t b) { return b == 0; }))
      << "nothing of the picture that does not fit is read";
  EXPECT_EQ(AboutState.picture2[0], 30) << "the one that fits is";
}

// The scroller on a thread of its own against the main thread's window loop (run under
// ThreadSanitizer by the tsan target).
TEST_F(PauseMenuTest, TheAboutScrollerDrawsFromAnotherThreadWhileTheWindowRuns) {
  OpenAboutArchive("=1Credits\r\n  made by code\r\n");
  std::atomic<bool> stop{false};
  std::thread scroller;
  int yields = 0;
  // The pointer moves over the scroll picture, so the main thread composes it meanwhile.
  Frames frames;
  for (int i = 0; i < 300; ++i) frames.push_back({200 + (i % 50) * 4, 200 + (i % 20) * 5});
  const Frames ok = Click(kAboutX + 180 + 10, kAboutY + 290 + 10);
  frames.insert(frames.end(), ok.begin(), ok.end());
  GuiInputScript::Start(frames, GuiInputFrame{600, 470});
  GuiInputScript::Get().onYield = [&] {
    if (!AboutState.loopRunning) return;
    // The thread starts on the first yield with the loop running, when the box has finished its
    // setup. The pause is cleared before the thread exists, so that write cannot race with a tick.
    if (++yields == 1) {
      AboutState.pause = 0;
      scroller = std::thread([&] {
        while (!stop.load()) {
          GameClock.aboutCountdown = 0;
          AboutScrollTick();
          // A pause between ticks, as the 14 ms timer gives: a thread spinning on the
          // display's lock would starve the main thread under the race checker.
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
    }
    // The thread is stopped from inside the window loop, well before the 304 frames run out, so it
    // is gone before the box starts to close.
    if (yields == 250) {
      stop = true;
      scroller.join();
    }
  };
  AboutBox();
  // Needed when the box returned before yield 250: a std::thread destroyed while joinable ends the
  // program, and the failed check below would never be reported.
  if (scroller.joinable()) {
    stop = true;
    scroller.join();
  }
  EXPECT_EQ(GuiState.windowCount, 0);
  EXPECT_GE(yields, 250);
}

}  // namespace
