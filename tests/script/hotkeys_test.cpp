// The hot keys and the frame steps around the menus, on the test backend: quick save and
// quick load, the quit question, the gates of the save and load dialogs, the pause menu, the
// load dialog of a game started with "load", and a load that the next frame must not undo.
//
// The pause menu, the quit question and the save and load dialogs are the real ones, run by
// scripted input (a script that has run out cancels).
#include "common/scene_archive.h"
#include "common/trace_log.h"
#include "script/hotkeys.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/effects.h"
#include "audio/sound.h"
#include "common/gui_input.h"
#include "common/scratch_folder.h"
#include "datakit/save_writer.h"
#include "files/pak.h"
#include "graphics/sprites.h"
#include "scene/inventory.h"
#include "scene/scenefilms.h"
#include "scene/talk.h"
#include "script/gameclock.h"
#include "script/gamerun.h"
#include "script/loop_fixture.h"
#include "script/scenechange.h"
#include "ui/gui.h"
#include "ui/savegame.h"

using namespace macro_fixture;

namespace {

using Bytes = std::vector<uint8_t>;
using Frames = std::vector<GuiInputFrame>;

// Keyboard scan codes, used as indices into InputState by Press and Release. The scripted
// GuiInputFrame keys are characters instead, such as 13 for Enter, so the two kinds must not be
// mixed.
constexpr uint8_t kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F, kF6 = 0x40, kF10 = 0x44;
constexpr uint8_t kLeftAlt = 0x38;

// A file that cannot be opened gives an empty vector and no error, so a caller that needs the
// contents has to check for that.
Bytes ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteHostFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A save of the loop's ten variables in the scene given, the menu allowed in it.
datakit::SaveFile SaveIn(const std::string& scene) {
  // Building the save also puts an archive for its scene into the folder, so that the scene named
  // can be entered after the load. Call it only once the scratch folder is the working directory.
  datakit::SaveFile s;
  s.scene = scene;
  PutSceneArchive(scene);
  s.variableCount = 10;
  s.values[3] = 1;  // MENU
  return s;
}

// Marks the key as down and as newly pressed. Nothing here lets go of it again: a test that goes
// on with other keys calls Release, and TearDown releases whatever is left.
void Press(uint8_t key) {
  InputState.held[key] = 0x80;
  InputState.press[key] = 2;
}
void Release(uint8_t key) {
  InputState.held[key] = 0;
  InputState.press[key] = 0;
}

// An empty frame follows each key, so two equal letters never stand in neighbouring frames. "Case
// one.sav" has 12 characters and gives 24 frames, plus two for Enter.
Frames Typed(const std::string& text) {
  Frames f;
  for (char c : text) {
    f.push_back({.key = uint8_t(c)});
    f.push_back({});
  }
  f.push_back({.key = 13});  // Enter
  f.push_back({});
  return f;
}

// The quit question: Enter answers yes; a script that has run out answers no.
void AnswerQuit(bool yes) {
  GuiInputScript::Start(yes ? Frames{{.key = 13}, {}} : Frames{});
  // Removes a hook left by an earlier script. WatchWindows must therefore be called after
  // AnswerQuit, or its hook would be lost and windowShown would stay false.
  GuiInputScript::Get().onYield = nullptr;
}

// Set when a toolkit window was up at a yield since the last script started here.
bool windowShown = false;
// Kept outside the function because the yield hook reads them after ChooseInPauseMenu has
// returned, while the menu runs.
std::string pauseChoice;
bool pauseChoiceMade = false;

// The pause menu with its button `name` chosen (none: the script runs out and the menu is
// cancelled), then the frames for the window that the button opens.
void ChooseInPauseMenu(const char* name, Frames then = {}) {
  // The blank frame in front leaves a yield for choosing the button before the first typed key is
  // due. Without a name the script is used as it is, and usually it is empty.
  if (name[0] != 0) then.insert(then.begin(), GuiInputFrame{});
  GuiInputScript::Start(std::move(then));
  windowShown = false;
  pauseChoice = name;
  // With no name the choice counts as made from the start, so the hook only watches for windows
  // and the menu ends when the script runs out.
  pauseChoiceMade = pauseChoice.empty();
  GuiInputScript::Get().onYield = [] {
    if (GuiState.windowCount > 0) windowShown = true;
    // Acts once, and only while a single window is up, which is the menu itself. A window opened
    // by the button raises the count, and its own controls are left to the typed frames.
    if (!pauseChoiceMade && GuiState.windowCount == 1) {
      GuiState.preselected = FindControl(1, pauseChoice.c_str());
      pauseChoiceMade = true;
    }
  };
}
// Any toolkit window run since the script started.
void WatchWindows() {
  // Replaces whatever hook was there, so it cannot be combined with ChooseInPauseMenu, which does
  // its own watching.
  windowShown = false;
  GuiInputScript::Get().onYield = [] {
    if (GuiState.windowCount > 0) windowShown = true;
  };
}

using trace_log::Logged;
using trace_log::LoggedPrefix;

// Directory iteration has no fixed order, hence the sort. The scene-start save "tempvs" is listed
// too, so callers that want only quick saves filter the names.
std::vector<std::string> SaveFolderFiles() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator("SAVEGAME"))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs the loop's own code against a scratch folder with its own SAVEGAME. A test usually enters a
// scene with StartScene, sets the input script and the state it needs, presses a key and then
// calls ServeHotKeys, ServePauseMenu or RunFrame. It reads the result from the globals, the trace
// log and the sound channels. The order matters: StartScene resets the loop's globals, so state
// set before it may be lost.
class HotKeysTest : public MacroTest {
 protected:
  void SetUp() override {
    MacroTest::SetUp();
    ResetLoopGlobals();
    // An ASSERT, so that a failure leaves SetUp before a SAVEGAME folder is created or filled
    // anywhere else.
    ASSERT_TRUE(folder_.Enter("vq_hotkeys_test"));
    std::filesystem::create_directory("SAVEGAME");
    PakDefaultHook = [](int8_t, const char*) -> uint8_t { return 0; };
    AppState.AppWin = platform::CreateMainWindow("Vosk Quorvan", 640, 480, MainWndProc);
    platform::ShowMainWindow();
    ASSERT_EQ(InitTimers(nullptr), 0);
    ASSERT_EQ(InitSound(AppState.AppWin, nullptr, 44100), 0);
    ResetEffectsAndMusic();
    SetLoopVariables();
    CopyText(SceneChangeRequest.sceneName, "SC001.CCG");
    InitGuiWindows(GuiInputScript::Yield);
    // An empty script cancels a dialog that a test opens without giving it input, so such a test
    // ends instead of waiting for keys.
    GuiInputScript::Start({});
    sound_.assign(88200, 0x11);
    // The record points into sound_ and does not own the bytes. sound_ must not be resized or
    // refilled while the record is in use.
    record_ = SoundRecord{uint32_t(sound_.size()), 0, 0, sound_.data()};
    platform::TraceLog().clear();
  }
  void TearDown() override {
    GuiInputScript::Start({});
    InitGuiWindows(nullptr);
    // Covers all the key codes, so a test that stopped at a failed ASSERT before its own Release
    // does not leave a key down for the next one.
    for (int key = 0; key < 256; ++key) Release(uint8_t(key));
    // Done here, while sound_ still exists, because a playing effect may have been started from
    // the record that points into it.
    ResetEffectsAndMusic();
    ResetLoopGlobals();
    Renew(InventorySlots);
    Renew(GameTexts);
    FadeInPending = 0;
    folder_.Leave();
    MacroTest::TearDown();
  }

  // The game loop started afresh and the scene entered, its first frame run, the log
  // cleared.
  static void StartScene(const char* scene = "SC001.CCG") {
    // The resets come first and the scene name after them, since the loop starts in the scene
    // named in SceneChangeRequest. One whole frame is run so that tests begin in a running scene,
    // and the log is cleared last so that they find only their own entries.
    ResetLoopGlobals();
    SetLoopVariables();
    CopyText(SceneChangeRequest.sceneName, scene);
    // The scenes its saves name are in the folder, so that they load again.
    for (const char* s : {scene, "SC001.CCG", "SC003.CCG"}) PutSceneArchive(s);
    StartGameLoop();
    RunScenePass();
    EXPECT_EQ(RunFrame(), FrameEnd::Continue);
    platform::TraceLog().clear();
  }
  // A sound on effect channel 1, as a scene's effect would play.
  void PlayEffect() { ASSERT_EQ(PlaySoundRecord(1, record_, 10), 0); }

  ScratchFolder folder_;
  std::vector<uint8_t> sound_;
  SoundRecord record_;
};

// ---------------------------------------------------------------- F6

TEST_F(HotKeysTest, QuickLoadTakesTheNewestQuickSaveByItsDateAndTime) {
  struct Row {
    const char* what;
    std::vector<std::string> files;
    const char* chosen;  // null: nothing loads
  };
  // A name counts only if it has the whole pattern, in upper or lower case: the words, a full
  // date, a full time and the extension. "9-05" lacks a digit, "09-0x" has a letter and ".sav.bak"
  // goes on too long. Among those that fit, year, month, day and time decide in that order:
  // 2001-02-01 00-30 beats 2001-01-31 23-59 although its day is the smaller number.
  const Row rows[] = {
      {"two of one minute: the first listed",
       {"Quick Save 2001-03-07 09-05.sav", "QUICK SAVE 2001-03-07 09-05.sav",
        "Quick Save 2001-03-07 09-04.sav"},
       "QUICK SAVE 2001-03-07 09-05.sav"},
      {"names shorter than a date",
       {"Quick Save.sav", "Quick Save 1.sav", "Q.sav", "Quick Save 2001-03-07 09-05.sav"},
       "Quick Save 2001-03-07 09-05.sav"},
      {"the other version's beside ours",
       {"Quick Save 2001-03-08 10-00.svl", "Quick Save 2001-03-07 09-05.sav"},
       "Quick Save 2001-03-07 09-05.sav"},
      {"the 31st against the next month's 1st",
       {"Quick Save 2001-01-31 23-59.sav", "Quick Save 2001-02-01 00-30.sav"},
       "Quick Save 2001-02-01 00-30.sav"},
      {"the year first", {"Quick Save 2002-01-01 00-00.sav", "Quick Save 2001-12-31 23-59.sav"},
       "Quick Save 2002-01-01 00-00.sav"},
      {"no quick save",
       {"Case one.sav", "AUTOSAVE.sav", "tempvs", "Quick Save 2001-03-07 9-05.sav",
        "Quick Save 2001-03-07 09-05.sav.bak", "Quick Savers 2001-03-07 09-05.sav",
        "Quick Save 2001-03-07 09-0x.sav"},
       nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The folder is emptied for each row, because a quick save left from an earlier row could be
    // the newest one.
    std::filesystem::remove_all("SAVEGAME");
    std::filesystem::create_directory("SAVEGAME");
    // Each file names a scene of its own.
    for (size_t i = 0; i < r.files.size(); ++i)
      WriteHostFile("SAVEGAME/" + r.files[i],
                    datakit::WriteSaveFile(SaveIn("SC0" + std::to_string(10 + i) + ".CCG")));
    StartScene();
    Press(kF6);
    ServeHotKeys();
    if (!r.chosen) {
      EXPECT_EQ(SceneChangeRequest.leaveScene, 0);
      EXPECT_STREQ(SceneChangeRequest.sceneName, "SC001.CCG");
      continue;
    }
    // The file's place in the row gives its scene: the first row expects the file at index 1, so
    // the scene must be SC011.CCG. The scene thus tells which file was loaded.
    const size_t at = size_t(std::find(r.files.begin(), r.files.end(), r.chosen) - r.files.begin());
    EXPECT_EQ(SceneChangeRequest.leaveScene, 1) << "a loaded save leaves for its scene";
    EXPECT_EQ(std::string(SceneChangeRequest.sceneName), "SC0" + std::to_string(10 + at) + ".CCG");
    EXPECT_EQ(PlayState.pointerHold, 1);
    EXPECT_EQ(MenuAnswers.load, 1);
  }
}

TEST_F(HotKeysTest, QuickLoadInTheEasyVersionTakesItsOwnFiles) {
  // The .sav file is a day newer than the .SVL one. If the extension did not count, SC012.CCG
  // would be requested instead.
  AppState.easyVersion = 1;
  datakit::SaveFile easy = SaveIn("SC011.CCG");
  easy.header = datakit::SaveHeader(true);
  WriteHostFile("SAVEGAME/Quick Save 2001-03-07 09-05.SVL", datakit::WriteSaveFile(easy));
  WriteHostFile("SAVEGAME/Quick Save 2001-03-08 09-05.sav",
                datakit::WriteSaveFile(SaveIn("SC012.CCG")));
  StartScene();
  Press(kF6);
  ServeHotKeys();
  EXPECT_STREQ(SceneChangeRequest.sceneName, "SC011.CCG");
}

// ---------------------------------------------------------------- no pause key

TEST_F(HotKeysTest, NoKeyPausesTheGame) {
  StartScene();
  PlayEffect();
  InputState.lastCharacter = 0x19;  // Ctrl+Y
  ServeHotKeys();
  ServeHotKeys();
  EXPECT_EQ(PlayState.macrosPaused, 0);
  EXPECT_EQ(IsChannelPlaying(1), 1);
  // Neither Release nor the loop in TearDown touches lastCharacter, so it is cleared by hand.
  InputState.lastCharacter = 0;
}

// ---------------------------------------------------------------- F5

TEST_F(HotKeysTest, QuickSaveWritesTheCurrentStateOnlyWhenAFullSaveIsAllowed) {
  struct Row {
    uint8_t fullSave, heroShown;
    bool current;
  };
  // Only with both flags set is the present state written. In the other three cases F5 copies
  // "tempvs", the save made at the start of the scene, so the player still gets a quick save.
  const Row rows[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}, {0, 0, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "full save " << int(r.fullSave) << ", hero shown "
                                    << int(r.heroShown));
    std::filesystem::remove_all("SAVEGAME");
    std::filesystem::create_directory("SAVEGAME");
    StartScene();  // writes the scene-start save of SC001
    // Read before F5 is pressed, to compare the quick save with it further down.
    const Bytes tempvs = ReadHostFile("SAVEGAME/tempvs");
    ASSERT_FALSE(tempvs.empty());
    CopyText(SceneChangeRequest.sceneName, "SC003.CCG");  // as if a script had moved on
    // Recognisable values for the snapshot of the hero. A save of the present state must carry
    // them (x 123.5 and facing -1 are checked below), so they have to be set after StartScene has
    // run its frame.
    SaveSnapshot = {123.5f, 300.25f, 0.75f, 4, -1};
    PlayState.fullSaveAllowed = r.fullSave;
    PlayState.heroShown = r.heroShown;
    char before[kSharedNameSize];
    // The file name contains the minute. If the clock moves on while F5 is served, the name may
    // match only the second of the two, so either is accepted.
    MakeSaveFileName(before, sizeof before);
    Press(kF5);
    ServeHotKeys();
    char after[kSharedNameSize];
    MakeSaveFileName(after, sizeof after);

    std::vector<std::string> files = SaveFolderFiles();
    // Drops "tempvs" and keeps the quick saves, of which there must be exactly one.
    std::erase_if(files, [](const std::string& f) { return f.rfind("Quick Save ", 0) != 0; });
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0] == before || files[0] == after) << files[0];
    const std::string path = ".\\SAVEGAME\\" + files[0];
    EXPECT_EQ(Logged("WriteSaveGame " + path + " 0"), r.current);
    EXPECT_EQ(Logged("CopyTempSave " + path), !r.current);
    const Bytes file = ReadHostFile("SAVEGAME/" + files[0]);
    const auto save = datakit::ReadSaveFile(file);
    ASSERT_TRUE(save.has_value());
    EXPECT_EQ(save->scene, r.current ? "SC003.CCG" : "SC001.CCG");
    EXPECT_EQ(save->midScene, r.current ? 1 : 0);
    if (r.current) {
      EXPECT_EQ(save->x, 123.5f);
      EXPECT_EQ(save->facing, -1);
    } else {
      // The comparison starts at byte 80, leaving out what comes before the body. Giving both ends
      // makes a difference in length fail as well.
      EXPECT_TRUE(std::equal(file.begin() + 80, file.end(), tempvs.begin() + 80, tempvs.end()))
          << "the scene-start save's body";
    }
    Release(kF5);
  }
}

TEST_F(HotKeysTest, TheQuickSaveCaptionFadesInAndStraightOutAgain) {
  StartScene();
  Press(kF5);
  ServeHotKeys();
  EXPECT_EQ(CaptionState.state, 1) << "fading in";
  EXPECT_EQ(CaptionState.y, 460);
  std::vector<uint8_t> states;
  // The limit of 200 keeps a caption that never goes away from hanging the test. The check on the
  // states afterwards would then fail.
  for (int frame = 0; frame < 200 && CaptionState.state != 0; ++frame) {
    ServeHotKeys();
    // Records a state only when it changes, so the expected list does not depend on how many
    // frames each fade takes.
    if (states.empty() || states.back() != CaptionState.state) states.push_back(CaptionState.state);
  }
  EXPECT_EQ(states, (std::vector<uint8_t>{1, 2, 0})) << "in, shown, gone";
  EXPECT_EQ(CaptionState.objectId, 0);

  // A caption that shows already is not ours to fade: F5 saves and leaves it alone.
  CreateCaption(100, "KLUCZ");
  while (CaptionState.state == 1) FadeInCaption();
  Press(kF5);
  ServeHotKeys();
  // Enough calls that a fade started by F5 would show. The y of 100, against 460 for the quick
  // save's own caption, proves that the first caption was not replaced.
  for (int frame = 0; frame < 50; ++frame) ServeHotKeys();
  EXPECT_EQ(CaptionState.state, 2);
  EXPECT_EQ(CaptionState.y, 100);
}

// ---------------------------------------------------------------- F10

TEST_F(HotKeysTest, AYesToTheQuitQuestionLeavesForTheQuitSceneFadedIn) {
  StartScene();
  // Set beforehand so that the 0 expected below shows that leaving for the quit scene clears it.
  PlayState.positionRestored = 1;
  AnswerQuit(true);
  Press(kF10);
  ServeHotKeys();
  EXPECT_EQ(PlayState.quitAsked, 1);
  EXPECT_EQ(SceneChangeRequest.leaveScene, 1);
  EXPECT_STREQ(SceneChangeRequest.sceneName, "SC008B.CCG");
  EXPECT_EQ(FadeInPending, 1);
  EXPECT_EQ(PlayState.positionRestored, 0);
  EXPECT_EQ(PlayState.pointerHold, 1);
  EXPECT_EQ(PlayState.scrollRequest, -1) << "the view is asked back to 0";
}

// The first yes leads to the quit scene; a later question answered no leaves the player
// where he is: the earlier yes does not count for it.
TEST_F(HotKeysTest, ANoAfterAnEarlierYesStaysInTheGame) {
  StartScene();
  AnswerQuit(true);
  Press(kF10);
  ServeHotKeys();
  Release(kF10);
  ASSERT_EQ(SceneChangeRequest.leaveScene, 1);
  ASSERT_EQ(PlayState.quitAsked, 1);
  SceneChangeRequest.leaveScene = 0;  // on in the quit scene
  platform::TraceLog().clear();
  AnswerQuit(false);
  // After AnswerQuit, which removes the yield hook. Without the watcher the test could not tell a
  // question answered no from one that was never asked.
  WatchWindows();
  Press(kF10);
  ServeHotKeys();
  Release(kF10);
  EXPECT_TRUE(windowShown) << "the question was asked";
  EXPECT_EQ(PlayState.quitAsked, 1) << "the first yes is still remembered";
  // quitAsked stays set once a yes was given, so it cannot tell how the latest question ended.
  // quitConfirmedNow covers only that one, and the scene change has to follow it.
  EXPECT_EQ(PlayState.quitConfirmedNow, 0);
  EXPECT_EQ(SceneChangeRequest.leaveScene, 0) << "a no leaves nothing";
}

TEST_F(HotKeysTest, TheWaitForTheViewEndsInASceneThatCannotScrollBack) {
  StartScene();
  // No scrolling here, a limit above 0, and no tick: nothing brings the view back.
  PlayState.scrollAllowed = 0;
  // The view stands at its lower limit of 200, so scrolling cannot bring it to 0. F10 waits for a
  // view of 0, and this call returns only because the wait gives up and sets the view itself.
  SceneView.minScroll = 200;
  SetView(200);
  AnswerQuit(true);
  Press(kF10);
  ServeHotKeys();
  EXPECT_EQ(View(), 0);
  EXPECT_EQ(SceneView.scrollPosition, 0) << "with its copies";
  EXPECT_STREQ(SceneChangeRequest.sceneName, "SC008B.CCG");
}

TEST_F(HotKeysTest, ANoToTheQuitQuestionPutsEverythingBack) {
  StartScene();
  PlayEffect();
  // The question needs the pointer and a still view, so F10 changes such state while it is up.
  // These values are chosen so that anything not put back afterwards shows in the checks below.
  VerbState.verb = kVerbLook;
  VerbState.chosenVerb = kVerbLook;
  ScreenObjectList.ScreenReady = 0;
  VerbState.pointerEnabled = 0;
  PlayState.scrollRequest = 1;
  GameClock.scrolled = 1;
  AnswerQuit(false);
  WatchWindows();
  Press(kF10);
  ServeHotKeys();
  EXPECT_TRUE(windowShown) << "the question was asked";
  EXPECT_EQ(PlayState.quitAsked, 0);
  EXPECT_EQ(SceneChangeRequest.leaveScene, 0);
  EXPECT_EQ(VerbState.verb, kVerbLook);
  EXPECT_EQ(VerbState.chosenVerb, kVerbLook);
  EXPECT_EQ(ScreenObjectList.ScreenReady, 0);
  EXPECT_EQ(VerbState.pointerEnabled, 0);
  EXPECT_EQ(PlayState.scrollRequest, 1);
  EXPECT_EQ(GameClock.scrolled, 1);
  EXPECT_EQ(PlayState.menuOpen, 0);
  EXPECT_EQ(PlayState.macrosPaused, 0);
  EXPECT_EQ(IsChannelPlaying(1), 1) << "the effect plays on";

  // With an item held, F10 asks nothing.
  platform::TraceLog().clear();
  VerbState.held = 1;
  // The script is set although no question is expected: if one did open, it would be cancelled and
  // the test would fail at the check instead of hanging.
  AnswerQuit(false);
  WatchWindows();
  Press(kF10);
  ServeHotKeys();
  EXPECT_FALSE(windowShown);
}

// ---------------------------------------------------------------- F2 and F3

TEST_F(HotKeysTest, EachGateAloneKeepsTheSaveAndLoadDialogsShut) {
  struct Gate {
    const char* what;
    void (*close)();
  };
  // The first row closes nothing and shows that both dialogs open in a plain scene. Without it the
  // other rows would also pass if the keys did nothing at all. Each further row closes a single
  // gate, so a gate that is no longer checked fails under its own name.
  const Gate gates[] = {
      {"none", [] {}},
      {"the aim wheel open", [] { PlayScreen.aimWheelOpen = 1; }},
      {"a talking head", [] { TalkingHeadState.right.face = 0; }},
      {"a pause-menu request", [] { PlayState.pauseMenuRequest = 1; }},
      {"MENU 0", [] { WriteVariable(WellKnownVariables.menu, 0); }},
      {"the view scrolled", [] { GameClock.scrolled = 1; }},
      {"a caption", [] { CaptionState.state = 1; }},
      {"a take flag", [] { MacroRunState.slot[0].takeFlag = 1; }},
  };
  for (const Gate& g : gates) {
    for (uint8_t key : {kF2, kF3}) {
      SCOPED_TRACE(std::string(g.what) + (key == kF2 ? ", F2" : ", F3"));
      StartScene();
      // After StartScene, whose resets would open the gate again.
      g.close();
      Press(key);
      ServeHotKeys();
      const bool open = std::string(g.what) == "none";
      EXPECT_EQ(Logged(key == kF2 ? "SaveGameDialog" : "LoadGameDialog"), open);
      EXPECT_FALSE(Logged(key == kF2 ? "LoadGameDialog" : "SaveGameDialog"));
      // The press is taken: the dialog does not open once the gate is open again.
      Renew(PlayScreen);
      Renew(TalkingHeadState);
      Renew(CaptionState);
      Renew(MacroRunState);
      PlayState.pauseMenuRequest = 0;
      GameClock.scrolled = 0;
      WriteVariable(WellKnownVariables.menu, 1);
      platform::TraceLog().clear();
      // The key is still held here but has no new press. A dialog opening now would mean that the
      // earlier press had been kept waiting behind the gate.
      ServeHotKeys();
      EXPECT_FALSE(LoggedPrefix("SaveGameDialog") || LoggedPrefix("LoadGameDialog"));
      Release(key);
    }
  }
}

TEST_F(HotKeysTest, TheSaveDialogPausesTheEffectsAroundItselfAndTakesAHeldItemBack) {
  StartScene();
  PlayEffect();
  // An item held on the pointer: a 2 x 2 icon.
  VerbState.held = 1;
  VerbState.verb = kVerbHeld;
  CopyText(VerbState.heldName, "KLUCZ");
  const uint8_t icon[] = {2, 0, 2, 0, 1, 0, 2, 0, 3, 0, 4, 0};
  std::copy(std::begin(icon), std::end(icon), VerbState.heldPicture.begin());
  // The icon pointer refers to the copy inside VerbState, so it stays valid after the local array
  // is gone.
  VerbState.heldIcon = VerbState.heldPicture.data();
  std::vector<int32_t> playingInDialog;
  // Yields happen while the dialog runs, so each entry tells whether the effect was playing at
  // that moment. The list must not be empty before front() is read, hence the ASSERT below.
  GuiInputScript::Get().onYield = [&] { playingInDialog.push_back(IsChannelPlaying(1)); };
  Press(kF2);
  ServeHotKeys();
  ASSERT_TRUE(Logged("SaveGameDialog"));
  ASSERT_FALSE(playingInDialog.empty());
  EXPECT_EQ(playingInDialog.front(), 0) << "paused while the dialog is up";
  EXPECT_EQ(IsChannelPlaying(1), 1) << "and playing again after it";
  EXPECT_EQ(VerbState.verb, kVerbPointing);
  EXPECT_EQ(VerbState.held, 0);
  EXPECT_TRUE(HasInventoryItem("KLUCZ")) << "the held item is back in the inventory first";
  EXPECT_EQ(SceneChangeRequest.leaveScene, 0);
}

TEST_F(HotKeysTest, ALoadFromTheLoadDialogLeavesThePauseToggleAsItWas) {
  WriteHostFile("SAVEGAME/Case one.sav", datakit::WriteSaveFile(SaveIn("SC003.CCG")));
  StartScene();
  PlayEffect();
  // The file name is typed into the dialog and confirmed with Enter, so the load goes through the
  // same path as a player's.
  GuiInputScript::Start(Typed("Case one.sav"));
  Press(kF3);
  ServeHotKeys();
  EXPECT_EQ(SceneChangeRequest.leaveScene, 1);
  EXPECT_STREQ(SceneChangeRequest.sceneName, "SC003.CCG");
  EXPECT_EQ(IsChannelPlaying(1), 0) << "the old scene's effect does not come back";

  // In the next scene an effect plays, and the quit question is answered no.
  TearDownScene();
  RunScenePass();
  PlayEffect();
  // The quit question pauses the sound and then resumes it by toggling twice. Had the load left
  // the toggle switched over, the first call would resume and the second would pause, and the new
  // scene's effect would be silent at the end.
  AnswerQuit(false);
  Press(kF10);
  ServeHotKeys();
  EXPECT_EQ(IsChannelPlaying(1), 1) << "the quit question's two toggles still pair up";
}

// ---------------------------------------------------------------- the pause menu

TEST_F(HotKeysTest, ThePauseMenuOpensOnItsRequestOrOnF4WithoutAlt) {
  struct Row {
    const char* what;
    bool request, f4, alt, gateClosed;
    bool opens;
  };
  // A showing caption holds back F4 but not a request, which opens the menu regardless. With Alt
  // held, F4 does not open it.
  const Row rows[] = {
      {"nothing", false, false, false, false, false},
      {"the request", true, false, false, false, true},
      {"the request, a caption showing", true, false, false, true, true},
      {"F4", false, true, false, false, true},
      {"Alt and F4", false, true, true, false, false},
      {"F4, a caption showing", false, true, false, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    StartScene();
    PlayState.pauseMenuRequest = r.request;
    if (r.f4) Press(kF4);
    if (r.alt) Press(kLeftAlt);
    if (r.gateClosed) {
      // One fade step after creating it leaves the caption partly faded in. When the menu opens,
      // it has to vanish at once, without fading out.
      CreateCaption(100, "KLUCZ");
      FadeInCaption();
    }
    ChooseInPauseMenu("");
    ServePauseMenu();
    EXPECT_EQ(windowShown, r.opens);
    if (r.opens) {
      EXPECT_EQ(PlayState.pauseMenuRequest, 0);
      EXPECT_EQ(CaptionState.state, 0) << "a caption goes at once";
    }
    Release(kF4);
    Release(kLeftAlt);
    Renew(CaptionState);
  }
}

TEST_F(HotKeysTest, ResumingThePauseMenuGoesOnAsBefore) {
  StartScene();
  PlayEffect();
  // A film request that is still open when the menu comes up is dropped, even if the player only
  // resumes.
  SceneChangeRequest.filmRequested = 1;
  PlayState.pauseMenuRequest = 1;
  ChooseInPauseMenu("Resume", {{}});
  ServePauseMenu();
  EXPECT_EQ(SceneChangeRequest.leaveScene, 0);
  EXPECT_EQ(SceneChangeRequest.filmRequested, 0);
  EXPECT_EQ(PlayState.pauseMenuOpen, 0);
  EXPECT_EQ(PlayState.macrosPaused, 0);
  EXPECT_EQ(VerbState.pointerEnabled, 1);
  EXPECT_EQ(IsChannelPlaying(1), 1);
}

TEST_F(HotKeysTest, ThePauseMenusAnswersAndTheQuitAskedOverride) {
  struct Row {
    const char* what;
    uint8_t quitAsked;
    int64_t answer;  // 0 resume, 1 a save loaded, 2 a new game
    const char* scene;
    uint8_t leaves;
  };
  // A yes to an earlier quit question outweighs the menu's answer: whatever is chosen, even
  // resuming, the game leaves for SC008B.CCG and fades in. Resuming without it is not listed, as
  // that row would leave nothing.
  const Row rows[] = {
      {"a load", 0, 1, "SC003.CCG", 1},
      {"a new game", 0, 2, "SC001.CCG", 1},
      {"a load, quit asked earlier", 1, 1, "SC008B.CCG", 1},
      {"a new game, quit asked earlier", 1, 2, "SC008B.CCG", 1},
      {"resume, quit asked earlier", 1, 0, "SC008B.CCG", 1},
  };
  WriteHostFile("SAVEGAME/Case one.sav", datakit::WriteSaveFile(SaveIn("SC003.CCG")));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Starts in SC005.CCG, which no row expects, so a scene name that was not changed cannot pass
    // for a new game's SC001.CCG.
    StartScene("SC005.CCG");
    PlayEffect();
    PlayState.quitAsked = r.quitAsked;
    PlayState.positionRestored = 1;
    FadeInPending = 0;
    PlayState.pauseMenuRequest = 1;
    if (r.answer == 1)
      ChooseInPauseMenu("Load", Typed("Case one.sav"));
    else
      ChooseInPauseMenu(r.answer == 2 ? "NewGame" : "Resume", {{}});
    ServePauseMenu();
    EXPECT_EQ(SceneChangeRequest.leaveScene, r.leaves);
    EXPECT_STREQ(SceneChangeRequest.sceneName, r.scene);
    // The restored position is meant for the scene of the save. It must not survive into a new
    // game or the quit scene, where the hero would be put at a place from elsewhere.
    EXPECT_EQ(PlayState.positionRestored, r.answer == 1 && !r.quitAsked ? 1 : 0);
    EXPECT_EQ(FadeInPending, r.quitAsked ? 1 : 0);
    EXPECT_EQ(IsChannelPlaying(1), 0) << "the scene's effects end with it";
    EXPECT_EQ(PlayState.macrosPaused, 0);
    // StartScene in the next row plays an effect on the same channel, so this row's sound state is
    // cleared first.
    ResetEffectsAndMusic();
  }
}

// ---------------------------------------------------------------- a game started with "load"

TEST_F(HotKeysTest, RestoreFromSaveCancelledStaysInTheFirstScene) {
  StartScene();
  // Set by hand, as a start with "load" would. SetUp left an empty input script, so the dialog
  // opens and is cancelled straight away.
  PlayState.restoreFromSave = 1;
  RestoreFromSave();
  EXPECT_TRUE(Logged("LoadGameDialog"));
  EXPECT_EQ(PlayState.restoreFromSave, 0);
  EXPECT_EQ(SceneChangeRequest.leaveScene, 0);
  EXPECT_STREQ(SceneChangeRequest.sceneName, "SC001.CCG");
  EXPECT_STREQ(MusicState.currentMusic, "TR02-22.PMS");
  EXPECT_STREQ(MusicState.path, ".\\MUSIC\\TR02-22.PMS");
  EXPECT_EQ(RunFrame(), FrameEnd::Continue) << "the game goes on";
}

// A load in frame step 21 (the dialog of a game started with "load") or 22 (the pause
// menu) comes after the frame's hero snapshot, and the scene is left only after the next
// frame's macro pass: the saved place must survive that snapshot.
TEST_F(HotKeysTest, ALoadInALateFrameStepEntersTheSavedSceneWithTheHeroAtTheSavedPlace) {
  // The saved place (500, 350) differs from the live hero's (100, 300) set below, so the final
  // position shows which of the two was used.
  datakit::SaveFile saved = SaveIn("SC003.CCG");
  saved.x = 500.0f;
  saved.y = 350.0f;
  saved.scale = 0.75f;
  saved.poseSet = 3;
  saved.facing = -1;
  saved.midScene = 1;
  WriteHostFile("SAVEGAME/Case one.sav", datakit::WriteSaveFile(saved));
  for (int step : {21, 22}) {
    SCOPED_TRACE(step);
    StartScene();
    // Set after StartScene, so that this is where the live hero stands when the frame takes its
    // snapshot.
    HeroState.x = 100.0f;
    HeroState.y = 300.0f;
    if (step == 21) {
      PlayState.restoreFromSave = 1;
      GuiInputScript::Start(Typed("Case one.sav"));
    } else {
      PlayState.pauseMenuRequest = 1;
      ChooseInPauseMenu("Load", Typed("Case one.sav"));
    }
    FrameEnd end = FrameEnd::Continue;
    // Stops at the first frame that does not simply continue. The limit of five turns a load that
    // never leaves the scene into a failed ASSERT instead of an endless loop.
    for (int frame = 0; frame < 5 && end == FrameEnd::Continue; ++frame) end = RunFrame();
    ASSERT_EQ(end, FrameEnd::LeaveScene);
    EXPECT_STREQ(SceneChangeRequest.sceneName, "SC003.CCG");
    // The snapshot now holds the live hero's x and no longer the saved one. The 500 found after
    // entering the scene must therefore have been kept somewhere else.
    EXPECT_EQ(SaveSnapshot.x, 100.0f) << "a snapshot of the live hero came between";
    // The old scene is taken down before the next pass, which enters the requested one and puts
    // the hero in his place.
    TearDownScene();
    RunScenePass();
    EXPECT_EQ(HeroState.x, 500.0f);
    EXPECT_EQ(HeroState.y, 350.0f);
    EXPECT_EQ(HeroMotion.poseSet, 3);
    EXPECT_EQ(HeroMotion.facing, -1);
  }
}

}  // namespace
