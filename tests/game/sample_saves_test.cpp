// The sample folder's own content for saves and items: each save slot of SAVEGAME\ is a file
// the save reader's checks take for its build only, written against the sample's variable
// list; the quick save carries the name the game gives a quick save. Played on the test
// backend: the tin under the office window goes into the inventory by a click, and the key
// used on it opens it (the line, the variable) with both items still carried; each slot,
// loaded in the office by a game of its build (the other build's slot refused), enters its
// scene with its items and the hero where he belongs; and the quit scene loads as every
// scene does, showing its farewell picture with no exit and the hero out of sight.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "common/scratch_folder.h"
#include "datakit/save_writer.h"
#include "graphics/sprites.h"
#include "game/sample_folder.h"
#include "sample/build.h"
#include "scene/dispatch.h"
#include "scene/hero.h"
#include "scene/insertions.h"
#include "scene/inventory.h"
#include "scene/people.h"
#include "scene/pointer.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "scene/scenefilms.h"
#include "scene/talk.h"
#include "scene/verbs.h"
#include "script/executor.h"
#include "script/gameloop.h"
#include "script/gamerun.h"
#include "script/variables.h"
#include "shell/app.h"
#include "shell/bytes.h"
#include "shell/names.h"
#include "ui/savegame.h"
#include "game/sample_play.h"

using namespace sample_play;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Text(const uint8_t* field) { return reinterpret_cast<const char*>(field); }

// The names of the items of a checked save, in file order.
std::vector<std::string> ItemNames(const CheckedSave& c) {
  std::vector<std::string> out;
  for (int16_t i = 0; i < c.itemCount; ++i)
    out.push_back(Text(c.items + kSaveItemRecordBytes * size_t(i) + 2));
  return out;
}

int16_t SavedValue(const CheckedSave& c, const char* name) {
  const std::vector<datakit::VariablePair> vars = sample::SampleVariables();
  for (size_t i = 0; i < vars.size(); ++i)
    if (vars[i].first == name) return int16_t(c.values[2 * i] | c.values[2 * i + 1] << 8);
  ADD_FAILURE() << "VARIABLE.ALL has no " << name;
  return -1;
}

struct Slot {
  std::string file;
  bool easy;  // a save of the easy version
  const char* scene;
  uint8_t midScene;
  std::vector<std::string> items;
};

TEST(SampleSaves, EachSlotPassesTheReadersChecksForItsOwnBuildOnly) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_sample_saves"));
  PutSampleFolder(".");
  const size_t variables = sample::SampleVariables().size();
  const std::vector<Slot> slots = {
      {sample::kStartSave, false, "SC001.CCG", 0, {}},
      {sample::kStreetSave, false, "SC003.CCG", 1, {"PUSZKA.PBM", "KLUCZ.PBM"}},
      {sample::QuickSaveName(), false, "SC001.CCG", 1, {"KLUCZ.PBM"}},
      {sample::kEasySave, true, "SC001.CCG", 0, {}},
  };
  std::set<std::string> listed, expected;
  for (const auto& e : std::filesystem::directory_iterator("SAVEGAME"))
    listed.insert(e.path().filename().string());
  for (const Slot& s : slots) expected.insert(s.file);
  EXPECT_EQ(listed, expected) << "SAVEGAME holds the slots and nothing else";

  for (const Slot& s : slots) {
    SCOPED_TRACE(s.file);
    const Bytes bytes = ReadHostFile(std::filesystem::path("SAVEGAME") / s.file);
    ASSERT_FALSE(bytes.empty());
    // The build of the other version lists and loads only its own extension.
    EXPECT_EQ(s.file.substr(s.file.size() - 4), s.easy ? ".svl" : ".sav");
    CheckedSave c;
    const char* why = CheckSaveBytes(bytes.data(), bytes.size(), s.easy, c);
    EXPECT_EQ(why, nullptr) << "refused: " << why;
    if (why) continue;
    CheckedSave other;
    EXPECT_NE(CheckSaveBytes(bytes.data(), bytes.size(), !s.easy, other), nullptr)
        << "the other version's build refuses it";
    EXPECT_EQ(c.light, s.easy);
    EXPECT_EQ(size_t(c.variableCount), variables) << "the count of the sample's VARIABLE.ALL";
    EXPECT_EQ(Text(c.scene), s.scene);
    EXPECT_EQ(c.midScene, s.midScene);
    EXPECT_EQ(ItemNames(c), s.items);
    EXPECT_EQ(c.autoIndex, -1) << "no scene of the sample counts a variable up";
    EXPECT_EQ(SavedValue(c, "GUN"), s.easy ? 1 : 0) << "the easy version starts with the gun";
    EXPECT_EQ(SavedValue(c, "LIGHTVER"), s.easy ? 1 : 0);
    EXPECT_EQ(SavedValue(c, "MARZECZY"), 1) << "the items go to the first section";
    // A save in mid-scene is made after the scene's start set MENU; the scene-start save
    // before it.
    EXPECT_EQ(SavedValue(c, "MENU"), s.midScene);
  }

  // The street: the key and the tin taken, the hero by the cafe, not at his place at the
  // street's start (SETPOSITION VOSK 150 270), scaled by the street's perspective.
  CheckedSave street;
  const Bytes bytes = ReadHostFile(std::filesystem::path("SAVEGAME") / sample::kStreetSave);
  ASSERT_EQ(CheckSaveBytes(bytes.data(), bytes.size(), false, street), nullptr);
  EXPECT_EQ(SavedValue(street, "KLUCZ"), 1);
  EXPECT_EQ(SavedValue(street, "PUSZKA"), 1);
  EXPECT_TRUE(street.hero.x != 150.0f || street.hero.y != 270.0f);
  EXPECT_FLOAT_EQ(street.hero.scale, street.hero.y / 480.0f);
}

TEST(SampleSaves, TheQuickSaveIsNamedAsTheGameNamesOne) {
  ResetShellGlobals();
  GameTexts = GameTextsData{};  // the English prefix
  std::tm when{};
  when.tm_year = sample::kQuickSaveYear - 1900;
  when.tm_mon = sample::kQuickSaveMonth - 1;
  when.tm_mday = sample::kQuickSaveDay;
  when.tm_hour = sample::kQuickSaveHour;
  when.tm_min = sample::kQuickSaveMinute;
  char name[80];
  MakeSaveFileName(name, sizeof name, when);
  EXPECT_EQ(sample::QuickSaveName(), name);
  EXPECT_EQ(sample::QuickSaveName(), "Quick Save 2026-11-05 21-40.sav");
}

// ---------------------------------------------------------------- played

bool Standing() { return HeroStanding(); }
bool ZofiaStands() {
  const int16_t z = FindPerson("ZOFIA");
  return z >= 0 && !Persons.p[size_t(z)].walking && Persons.p[size_t(z)].x > 500;
}
std::vector<std::string> InventoryNames() {
  std::vector<std::string> out;
  for (const InventorySlot& s : InventorySlots)
    if (s.occupied) out.emplace_back(s.itemName);
  return out;
}
// The items whose icon in the inventory is the one the sample's saves store for them.
std::vector<std::string> IconsAsSaved() {
  std::vector<std::string> out;
  for (const InventorySlot& s : InventorySlots) {
    if (!s.occupied) continue;
    const Bytes icon = sample::ItemIcon(s.itemName);
    const auto tail = s.icon.begin() + std::ptrdiff_t(std::min(icon.size(), s.icon.size()));
    if (icon.size() <= s.icon.size() && std::equal(icon.begin(), icon.end(), s.icon.begin()) &&
        std::all_of(tail, s.icon.end(), [](uint8_t b) { return b == 0; }))
      out.emplace_back(s.itemName);
  }
  return out;
}

// The steps the hot keys take to leave for a loaded game, and for the quit scene after a yes
// to the quit question.
void LeaveScene() {
  ResetVerb();
  PlayState.pointerHold = 1;
  HideSprite(PointerSprite.objectId);
  DestroySceneObjects();
  SceneChangeRequest.leaveScene = 1;
}
void LeaveForQuitScene() {
  PlayState.positionRestored = 0;
  CopyText(SceneChangeRequest.sceneName, "SC008B.CCG");
  FadeInPending = 1;
  LeaveScene();
}

// ---- the tin and the key

enum class TinStep {
  WaitForOffice, ClickTin, WaitForTin, ClickKey, WaitForKey, Combine, WaitForOpen, WaitForReturn, Done
};

struct TinWatch {
  TinStep step = TinStep::WaitForOffice;
  uint64_t stepAt = 0;
  ScriptedClick click;
  bool closed = false;
  bool tinHiddenInRoom = false;
  std::vector<std::string> afterTin, afterKey, afterOpen, iconsAsSaved;
  std::string tinLine, openLine;
  int16_t tinVariable = -1, openedBefore = -1, openedAfter = -1;
  bool macroStarted = false, heldAfterOpen = true;
  bool leaving = false;
  bool tinOnFloorOnReturn = true;
  std::vector<std::string> onReturn;
};
TinWatch tin;
constexpr uint64_t kGiveUpMs = 300000;

void TinNext(TinStep s) {
  tin.step = s;
  tin.stepAt = fake::NowMs();
}
bool TinReady() { return tin.click.step == 0 && fake::NowMs() > tin.stepAt + 200 && Standing(); }
void TinClickElement(const char* name, int32_t hx, int32_t hy) {
  if (const ScreenObject* o = ElementObject(name)) {
    tin.click.x = o->X + o->Width / 2 - hx - DisplayState.ViewX;
    tin.click.y = o->Y + o->Height / 2 - hy;
    platform::PostMessage({platform::MsgKind::MouseMove, 0, tin.click.x, tin.click.y});
    tin.click.step = 1;
    tin.click.at = fake::NowMs();
  }
}

void WatchTin(uintptr_t) {
  PlaySoundInStep();
  fake::ClearPresentedFrames();
  if (!StillWatching(tin.closed, kGiveUpMs)) return;
  // The leave request stands until the next scene's pass clears it.
  if (tin.leaving && !SceneChangeRequest.leaveScene) {
    tin.leaving = false;
    tin.stepAt = fake::NowMs();
  }
  if (tin.leaving || !PlayState.automaticSaveDone) return;
  if (std::string(SceneFileNames.ccg) != "SC001.CCG") return;
  if (SubtitleState.textShown) {
    if (tin.step == TinStep::WaitForTin && tin.tinLine.empty()) tin.tinLine = SubtitleState.speechText;
    if (tin.step == TinStep::WaitForOpen && tin.openLine.empty()) tin.openLine = SubtitleState.speechText;
  }
  switch (tin.step) {
    case TinStep::WaitForOffice:
      if (ZofiaStands() && Standing()) TinNext(TinStep::ClickTin);
      break;
    case TinStep::ClickTin:
      if (TinReady()) TinClickElement("PUSZKA.PBM", kPointingHotSpotX, kPointingHotSpotY);
      if (tin.click.step != 0 && tin.click.GoesOn()) TinNext(TinStep::WaitForTin);
      break;
    case TinStep::WaitForTin:
      if (GetGameVariable("PUSZKA") == 1 && !tin.tinLine.empty() && Standing()) {
        const ScreenObject* o = ElementObject("PUSZKA.PBM");
        tin.tinHiddenInRoom = o && !o->Shown;
        tin.afterTin = InventoryNames();
        tin.tinVariable = GetGameVariable("PUSZKA");
        TinNext(TinStep::ClickKey);
      }
      break;
    case TinStep::ClickKey:
      if (TinReady()) TinClickElement("KLUCZ.PBM", kPointingHotSpotX, kPointingHotSpotY);
      if (tin.click.step != 0 && tin.click.GoesOn()) TinNext(TinStep::WaitForKey);
      break;
    case TinStep::WaitForKey:
      if (VerbState.held && std::string(VerbState.heldName) == "KLUCZ.PBM" && Standing()) {
        tin.afterKey = InventoryNames();
        TinNext(TinStep::Combine);
      }
      break;
    case TinStep::Combine:
      // The key held, the tin's cell clicked in the inventory screen: the screen starts the
      // macro of the two names and leaves nothing held.
      if (TinReady()) {
        tin.openedBefore = GetGameVariable("OTWARTA");
        tin.macroStarted = StartEventMacro("KLUCZ.PBM-PUSZKA.PBM");
        ResetVerb();
        TinNext(TinStep::WaitForOpen);
      }
      break;
    case TinStep::WaitForOpen:
      if (!tin.openLine.empty() && Standing() && fake::NowMs() > tin.stepAt + 200) {
        tin.afterOpen = InventoryNames();
        tin.iconsAsSaved = IconsAsSaved();
        tin.openedAfter = GetGameVariable("OTWARTA");
        tin.heldAfterOpen = VerbState.held != 0;
        // The office once more, as coming back from the street enters it.
        CopyText(SceneChangeRequest.sceneName, "SC001.CCG");
        LeaveScene();
        tin.leaving = true;
        TinNext(TinStep::WaitForReturn);
      }
      break;
    case TinStep::WaitForReturn:
      if (Standing() && fake::NowMs() > tin.stepAt + 500) {
        const ScreenObject* o = ElementObject("PUSZKA.PBM");
        tin.tinOnFloorOnReturn = o && o->Shown && o->Y < 480;
        tin.onReturn = InventoryNames();
        TinNext(TinStep::Done);
        CloseGameOnce(tin.closed);
      }
      break;
    case TinStep::Done: break;
  }
}

TEST(SampleSaves, TheTinIsTakenByAClickAndTheKeyOpensItWithBothKept) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_sample_tin"));
  tin = TinWatch{};
  const int code = PlaySampleGame(&WatchTin);
  EXPECT_EQ(code, 1) << "closing the window ends the program through its farewell";
  ASSERT_EQ(int(tin.step), int(TinStep::Done)) << "the run stopped short";

  EXPECT_EQ(tin.afterTin, std::vector<std::string>{"PUSZKA.PBM"}) << "the click gives the tin";
  EXPECT_TRUE(tin.tinHiddenInRoom) << "and it leaves the floor";
  EXPECT_EQ(tin.tinVariable, 1);
  EXPECT_NE(tin.tinLine.find("tin"), std::string::npos) << tin.tinLine;
  EXPECT_EQ(tin.afterKey, std::vector<std::string>{"PUSZKA.PBM"}) << "the key is on the pointer";

  EXPECT_TRUE(tin.macroStarted) << "the office has the macro for the key used on the tin";
  EXPECT_EQ(tin.openedBefore, 0);
  EXPECT_EQ(tin.openedAfter, 1) << "the tin is open";
  EXPECT_NE(tin.openLine.find("key fits"), std::string::npos) << tin.openLine;
  std::vector<std::string> kept = tin.afterOpen;
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"KLUCZ.PBM", "PUSZKA.PBM"})) << "both items stay with the hero";
  EXPECT_FALSE(tin.heldAfterOpen);
  // What the game made of the two elements is what the sample's saves hold for them.
  std::sort(tin.iconsAsSaved.begin(), tin.iconsAsSaved.end());
  EXPECT_EQ(tin.iconsAsSaved, (std::vector<std::string>{"KLUCZ.PBM", "PUSZKA.PBM"}));
  // Back in the office, the tin taken is not on the floor again.
  EXPECT_FALSE(tin.tinOnFloorOnReturn) << "the office shows the tin that the hero carries";
  std::sort(tin.onReturn.begin(), tin.onReturn.end());
  EXPECT_EQ(tin.onReturn, (std::vector<std::string>{"KLUCZ.PBM", "PUSZKA.PBM"}));
  platform::SetTracing(false);
  ResetShellGlobals();
}

// ---- each slot loaded in a game of its build, and the quit scene

enum class LoadStep { WaitForOffice, WaitForSaved, WaitForFarewell, Done };

// A slot, where loading it takes the game, and what the other build's slot gets there.
struct LoadCase {
  std::string label;
  std::string file;
  bool easy;
  std::string otherBuildsFile;
  const char* scene;
  float x, y;  // the hero, once the scene runs
  std::vector<std::string> items;
  bool thenQuit;  // then the quit scene, as a yes to the quit question leads there
};

struct LoadWatch {
  LoadCase c;
  LoadStep step = LoadStep::WaitForOffice;
  uint64_t stepAt = 0;
  bool closed = false;
  bool newPass = true, leaving = false;
  std::vector<std::string> scenes;
  bool read = false, otherRead = true;
  std::vector<std::string> items;
  float x = 0, y = 0;
  int16_t gun = -1;
  bool heroShownInFarewell = true;
  int16_t farewellExits = -1, farewellAreas = -1, farewellElements = -1;
  double farewellShown = 0;
};
LoadWatch load;

void LoadNext(LoadStep s) {
  load.step = s;
  load.stepAt = fake::NowMs();
}
void StopWatching() {
  CloseGameOnce(load.closed);
}
std::string SlotPath(const std::string& file) { return ".\\SAVEGAME\\" + file; }

// A game run of the easy version, as its setting gives one.
void RunEasyGame(int32_t first, const char* saveName) {
  AppState.easyVersion = 1;
  RunGame(first, saveName);
}

void WatchLoad(uintptr_t) {
  PlaySoundInStep();
  fake::ClearPresentedFrames();
  if (!StillWatching(load.closed, kGiveUpMs)) return;
  // Each scene once its pass has made its first frame (a load may enter the same scene):
  // the leave request stands until the next scene's pass clears it.
  if (load.leaving && !SceneChangeRequest.leaveScene) {
    load.leaving = false;
    load.newPass = true;
  }
  if (load.leaving || !PlayState.automaticSaveDone) return;
  const std::string scene = SceneFileNames.ccg;
  if (load.newPass) {
    load.scenes.push_back(scene);
    load.stepAt = fake::NowMs();
  }
  load.newPass = false;
  const bool settled = Standing() && fake::NowMs() > load.stepAt + 500;
  switch (load.step) {
    case LoadStep::WaitForOffice:
      if (scene == "SC001.CCG" && settled) {
        // The other build's slot first: refused, it changes nothing.
        load.otherRead = ReadSaveGame(SlotPath(load.c.otherBuildsFile).c_str());
        load.read = ReadSaveGame(SlotPath(load.c.file).c_str());
        if (!load.read) return StopWatching();
        LeaveScene();
        load.leaving = true;
        LoadNext(LoadStep::WaitForSaved);
      }
      break;
    case LoadStep::WaitForSaved:
      if (load.scenes.size() == 2 && settled) {
        load.items = InventoryNames();
        load.x = HeroState.x;
        load.y = HeroState.y;
        load.gun = GetGameVariable("GUN");
        if (!load.c.thenQuit) {
          LoadNext(LoadStep::Done);
          return StopWatching();
        }
        LeaveForQuitScene();
        load.leaving = true;
        LoadNext(LoadStep::WaitForFarewell);
      }
      break;
    case LoadStep::WaitForFarewell:
      if (load.scenes.size() == 3 && !FadeInPending && fake::NowMs() > load.stepAt + 500 &&
          !PlayState.macrosPaused && !PlayState.inputLocked) {
        const ScreenObject* hero = ObjectOf(HeroMotion.heroObject);
        load.heroShownInFarewell = hero && hero->Shown;
        load.farewellExits = SceneAreas.exitCount;
        load.farewellAreas = int16_t(SceneAreas.highest + 1);
        load.farewellElements = SceneElements.count;
        load.farewellShown = BackgroundShown();
        LoadNext(LoadStep::Done);
        StopWatching();
      }
      break;
    case LoadStep::Done: break;
  }
}

// Each slot in a run of its own.
class SampleSlotLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(SampleSlotLoad, EntersItsSceneInAGameOfItsBuild) {
  const LoadCase& c = GetParam();
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_sample_load"));
  load = LoadWatch{};
  load.c = c;
  const int code = PlaySampleGame(&WatchLoad, c.easy ? &RunEasyGame : &RunGame);
  EXPECT_EQ(code, 1) << "closing the window ends the program through its farewell";
  EXPECT_FALSE(load.otherRead) << "the other build's slot is refused";
  EXPECT_TRUE(load.read) << "the game's reader takes the slot";
  EXPECT_EQ(int(load.step), int(LoadStep::Done)) << "the run stopped short";
  std::vector<std::string> scenes = {"SC001.CCG", c.scene};
  if (c.thenQuit) scenes.push_back("SC008B.CCG");
  EXPECT_EQ(load.scenes, scenes);
  EXPECT_EQ(load.items, c.items);
  EXPECT_FLOAT_EQ(load.x, c.x);
  EXPECT_FLOAT_EQ(load.y, c.y);
  EXPECT_EQ(load.gun, c.easy ? 1 : 0) << "the easy version plays with the gun";
  if (c.thenQuit) {
    EXPECT_EQ(load.farewellExits, 0) << "the quit scene has no way out";
    EXPECT_EQ(load.farewellAreas, 0);
    EXPECT_EQ(load.farewellElements, 0);
    EXPECT_FALSE(load.heroShownInFarewell) << "the hero is out of sight";
    EXPECT_GT(load.farewellShown, 0.97) << "the farewell picture fills the view, the pointer over it";
  }
  platform::SetTracing(false);
  ResetShellGlobals();
}

// The start of the case runs INIT in full, which puts the hero by the palm; a save in
// mid-scene puts him where he was saved, not where the scene's start puts him. After the
// street, the quit scene.
INSTANTIATE_TEST_SUITE_P(
    SampleSaves, SampleSlotLoad,
    ::testing::Values(
        LoadCase{"StartOfTheCase", sample::kStartSave, false, sample::kEasySave, "SC001.CCG", 110, 450, {}, false},
        LoadCase{"TheStreetThenQuit", sample::kStreetSave, false, sample::kEasySave, "SC003.CCG", 470, 380,
                 {"PUSZKA.PBM", "KLUCZ.PBM"}, true},
        LoadCase{"QuickSave", sample::QuickSaveName(), false, sample::kEasySave, "SC001.CCG", 430, 300,
                 {"KLUCZ.PBM"}, false},
        LoadCase{"EasyGame", sample::kEasySave, true, sample::kStartSave, "SC001.CCG", 110, 450, {}, false}),
    [](const ::testing::TestParamInfo<LoadCase>& p) { return p.param.label; });

}  // namespace
