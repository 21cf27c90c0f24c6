// The save and load dialogs on the test backend, driven by scripted input: cancelling, the
// names they take and refuse, the folder's files they list, the path they return, and which
// save the save dialog writes.
#include "common/scene_archive.h"
#include "ui/filedialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/gui_input.h"
#include "common/scratch_folder.h"
#include "datakit/save_writer.h"
#include "files/pak.h"
#include "platform/fake/fake.h"
#include "platform/fileio.h"
#include "platform/trace.h"
#include "script/gameloop.h"
#include "script/gamerun.h"
#include "script/variables.h"
#include "shell/names.h"
#include "shell/shell_fixture.h"
#include "ui/gui.h"
#include "ui/savegame.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Frames = std::vector<GuiInputFrame>;

constexpr const char* kFolder = ".\\SAVEGAME";
// The dialog is centred: 480 x 400 at (80, 40).
constexpr int32_t kWindowX = 80, kWindowY = 40;
constexpr int32_t kRowX = 20, kRowY = 112, kRowStep = 28;

Bytes ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteHostFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
Bytes SaveOf(const char* scene) {
  datakit::SaveFile save;
  save.scene = scene;
  PutSceneArchive(scene);
  return datakit::WriteSaveFile(save);
}

// The toolkit's yield with the pointer's hit list as the after-present hook would leave it:
// the top window's controls under the mouse.
int32_t Yield() {
  const int32_t answer = GuiInputScript::Yield();
  PointerHitListData& hits = ScreenObjectList.PointerHitList;
  hits.Count = 0;
  if (GuiState.windowCount == 0) return answer;
  const GuiWindow& w = GuiWindows[GuiState.windowCount - 1u];
  const int32_t mx = InputState.mouseX, my = InputState.mouseY;
  for (uint16_t i = 0; i < w.controlCount; ++i) {
    const GuiControl& c = w.controls[i];
    if (mx >= w.x + c.x && mx < w.x + c.x + c.w && my >= w.y + c.y && my < w.y + c.y + c.h) {
      hits.Ids[hits.Count] = c.object;
      hits.Hits[hits.Count] = 1;
      ++hits.Count;
    }
  }
  return answer;
}

Frames Typed(const std::string& text) {
  Frames f;
  for (char c : text) {
    f.push_back({.key = uint8_t(c)});
    f.push_back({});
  }
  return f;
}
Frames Key(uint8_t key) { return {{.key = key}, {}}; }
Frames Enter() { return Key(13); }
Frames Backspaces(size_t n) {
  Frames f;
  for (size_t i = 0; i < n; ++i) f.insert(f.end(), {{.key = 8}, {}});
  return f;
}
// A move onto the point, a press and a release there.
Frames Click(int32_t x, int32_t y) { return {{x, y}, {x, y, 1}, {x, y, 0}}; }
Frames ClickRow(int32_t row) {
  return Click(kWindowX + kRowX + 10, kWindowY + kRowY + kRowStep * row + 10);
}
Frames ClickOk() { return Click(kWindowX + 110 + 10, kWindowY + 348 + 10); }
Frames ClickCancel() { return Click(kWindowX + 260 + 10, kWindowY + 348 + 10); }
Frames ClickDown() { return Click(kWindowX + 376 + 10, kWindowY + kRowY + kRowStep * 7 + 10); }
Frames ClickUp() { return Click(kWindowX + 376 + 10, kWindowY + kRowY + 10); }
Frames Then(std::initializer_list<Frames> parts) {
  Frames all;
  for (const Frames& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The captions of the listed files while the dialog is up, once per yield.
std::vector<std::vector<std::string>> listings;
bool dialogWindowSet = false;
void RecordListing() {
  // The game's pointer stays the dialog's: the system dialog's window is never set.
  if (DisplayState.FileDialogWindow != 0) dialogWindowSet = true;
  if (GuiState.windowCount == 0) return;
  const GuiWindow& w = GuiWindows[GuiState.windowCount - 1u];
  std::vector<std::string> rows;
  for (uint16_t i = 0; i < w.controlCount; ++i) {
    const GuiControl& c = w.controls[i];
    if (std::string(c.name).rfind("FILE", 0) == 0) rows.push_back(c.caption);
  }
  if (listings.empty() || listings.back() != rows) listings.push_back(rows);
}

class FileDialogTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(folder_.Enter("vq_dialog_test"));
    std::filesystem::create_directory("SAVEGAME");
    SetGameRunTexts('E');
    InitGuiWindows(Yield);
    GuiInputScript::Start({});
    listings.clear();
    dialogWindowSet = false;
    PakDefaultHook = [](int8_t, const char*) -> uint8_t { return 0; };
  }
  void TearDown() override {
    GuiInputScript::Start({});
    InitGuiWindows(nullptr);
    InputState.held[1] = 0;
    Renew(PlayState);
    Renew(SceneChangeRequest);
    Renew(MenuAnswers);
    Renew(GameVariableTable);
    folder_.Leave();
    ShellTest::TearDown();
  }
  static void Script(Frames frames) {
    GuiInputScript::Start(std::move(frames));
    GuiInputScript::Get().onYield = RecordListing;
  }
  static int Open(char* name) { return ShowOpenFileBox("Load", kFolder, name); }
  static int Save(char* name) { return ShowSaveFileBox("Save", kFolder, name); }

  ScratchFolder folder_;
};

// ---------------------------------------------------------------- cancelling

TEST_F(FileDialogTest, CancelByButtonEscOrProgramEndGivesNothingAndTouchesNoFile) {
  WriteHostFile("SAVEGAME/Case one.sav", SaveOf("SC003.CCG"));
  // After the cancel, a name and Enter that a dialog still up would take.
  const Frames after = Then({Typed("x"), Enter()});
  struct Row {
    const char* what;
    Frames frames;
  };
  const std::vector<Row> rows = {
      {"the Cancel button", Then({Typed("Case one"), ClickCancel(), after})},
      {"Esc as the hot key", Then({Typed("Case one"), Key(27), after})},
      {"Esc held", Then({Typed("Case one"), Frames{{.esc = true}}, after})},
      {"a program-end request", Then({Typed("Case one"), Frames{{.answer = 1}}, after})},
  };
  for (const Row& r : rows) {
    for (bool open : {true, false}) {
      SCOPED_TRACE(std::string(r.what) + (open ? ", open" : ", save"));
      Script(r.frames);
      fake::ClearFileCounts();
      char name[kFileBoxNameSize];
      std::fill(std::begin(name), std::end(name), 'x');
      EXPECT_EQ(open ? Open(name) : Save(name), 0);
      EXPECT_STREQ(name, "");
      EXPECT_EQ(GuiState.windowCount, 0) << "the window is closed";
      EXPECT_EQ(fake::FileCounts().opens, 0u) << "nothing is read or written";
      InputState.held[1] = 0;
    }
  }

  // The dialogs themselves: a cancel writes and loads nothing.
  for (bool save : {true, false}) {
    Script(Key(27));
    fake::ClearFileCounts();
    platform::TraceLog().clear();
    PlayState.fullSaveAllowed = PlayState.heroShown = 1;
    save ? SaveGameDialog() : LoadGameDialog();
    EXPECT_EQ(fake::FileCounts().opens, 0u) << save;
    EXPECT_EQ(MenuAnswers.load, 0);
    for (const std::string& e : platform::TraceLog()) {
      EXPECT_NE(e.rfind("WriteSaveGame", 0), 0u) << e;
      EXPECT_NE(e.rfind("CopyTempSave", 0), 0u) << e;
      EXPECT_NE(e.rfind("ReadSaveGame", 0), 0u) << e;
    }
  }
  EXPECT_FALSE(dialogWindowSet);
  EXPECT_EQ(DisplayState.FileDialogWindow, 0) << "the game's pointer stays the dialog's";
}

// ---------------------------------------------------------------- names

TEST_F(FileDialogTest, TheOpenDialogRefusesAMissingNameAndStaysOpen) {
  WriteHostFile("SAVEGAME/Case one.sav", SaveOf("SC003.CCG"));
  // "Missing" and Enter; then the name is typed again over it and taken.
  Script(Then({Typed("Missing"), Enter(), Backspaces(7), Typed("Case one.sav"), Enter()}));
  char name[kFileBoxNameSize];
  ASSERT_EQ(Open(name), 1) << "the dialog was still up for the second name";
  EXPECT_STREQ(name, ".\\SAVEGAME\\Case one.sav");

  // A name of a file that is not there, and Esc: nothing.
  Script(Then({Typed("Missing.sav"), Enter(), ClickOk(), Key(27)}));
  EXPECT_EQ(Open(name), 0);
  EXPECT_STREQ(name, "");
}

TEST_F(FileDialogTest, NamesTheDialogsTakeAndTheDefaultExtension) {
  struct Row {
    std::string typed;
    std::string file;  // empty: Ok does nothing
  };
  const Row rows[] = {
      {"Case one", "Case one.SAV"},
      {"Case one.sav", "Case one.sav"},
      {"Mr. Smith", "Mr. Smith.SAV"},  // a dot inside the name is no extension
      {"notes.txt", "notes.txt.SAV"},  // nor is another one: the dialogs list only their own
      {"Easy.svl", "Easy.svl.SAV"},
      {"Case.", "Case.SAV"},
      {"a", "a.SAV"},
      {std::string(46, 'n'), std::string(46, 'n') + ".SAV"},
      {" lead", ""},               // a blank first
      {".hidden", ""},             // a dot first
      {"", ""},                    // nothing typed
      {std::string(47, 'n'), ""},  // 51 characters with its extension
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("'" + r.typed + "'");
    // What a valid name cannot hold is never typed into the line.
    Script(Then({Typed(r.typed + "/:*?\"<>|\\"), Enter(), Key(27)}));
    char name[kFileBoxNameSize];
    const int chosen = Save(name);
    if (!r.file.empty()) {
      EXPECT_EQ(chosen, 1);
      EXPECT_EQ(std::string(name), ".\\SAVEGAME\\" + r.file);
    } else {
      EXPECT_EQ(chosen, 0) << "Ok with an invalid name does nothing: Esc ended it";
    }
  }
}

// ---------------------------------------------------------------- the list

TEST_F(FileDialogTest, TheListShowsTheBuildsSavesInNameOrderAndLeavesTheRestOut) {
  for (const char* f : {"B one.sav", "a two.SAV", "c three.Sav", "tempvs", "notes.txt",
                        "Easy.svl", "sav", " lead.sav"})
    WriteHostFile(std::string("SAVEGAME/") + f, SaveOf("SC003.CCG"));
  WriteHostFile("SAVEGAME/" + std::string(48, 'x') + ".sav", SaveOf("SC003.CCG"));
  std::filesystem::create_directory("SAVEGAME/folder.sav");
  for (bool open : {true, false}) {
    SCOPED_TRACE(open ? "open" : "save");
    listings.clear();
    Script(Key(27));
    char name[kFileBoxNameSize];
    open ? Open(name) : Save(name);
    ASSERT_FALSE(listings.empty());
    EXPECT_EQ(listings.front(), (std::vector<std::string>{"a two.SAV", "B one.sav", "c three.Sav"}))
        << "in any letter case, sorted without regard to case; no other extension, no "
           "scene-start save, no name the line cannot hold, no folder";
  }

  // The easy version lists its own.
  AppState.easyVersion = 1;
  listings.clear();
  Script(Key(27));
  char name[kFileBoxNameSize];
  Open(name);
  ASSERT_FALSE(listings.empty());
  EXPECT_EQ(listings.front(), std::vector<std::string>{"Easy.svl"});
}

TEST_F(FileDialogTest, AClickOnAListedFileTakesItsNameAndTheReturnedPathOpens) {
  WriteHostFile("SAVEGAME/a.sav", SaveOf("SC002.CCG"));
  WriteHostFile("SAVEGAME/Case one.SAV", SaveOf("SC003.CCG"));
  const std::filesystem::path before = std::filesystem::current_path();
  Script(Then({ClickRow(1), ClickOk()}));
  char name[kFileBoxNameSize];
  ASSERT_EQ(Open(name), 1);
  EXPECT_STREQ(name, ".\\SAVEGAME\\Case one.SAV");
  EXPECT_EQ(std::filesystem::current_path(), before) << "the current folder never changes";
  std::FILE* in = platform::OpenStream(name, "rb");
  ASSERT_NE(in, nullptr) << "the file layer opens the path from the current folder";
  Bytes got(4096);
  got.resize(platform::ReadStream(in, got.data(), got.size()));
  platform::CloseStream(in);
  EXPECT_EQ(got, SaveOf("SC003.CCG"));
}

TEST_F(FileDialogTest, UpAndDownPageThroughALongerList) {
  std::vector<std::string> all;
  for (int i = 0; i < 10; ++i) {
    all.push_back("Save " + std::to_string(i) + ".sav");
    WriteHostFile("SAVEGAME/" + all.back(), SaveOf("SC003.CCG"));
  }
  // Down, the ninth file's name, Up, the first file's, Ok.
  Script(Then({ClickDown(), ClickRow(0), ClickUp(), ClickRow(0), ClickOk()}));
  char name[kFileBoxNameSize];
  ASSERT_EQ(Open(name), 1);
  EXPECT_STREQ(name, ".\\SAVEGAME\\Save 0.sav");
  ASSERT_EQ(listings.size(), 3u);
  EXPECT_EQ(listings[0], std::vector<std::string>(all.begin(), all.begin() + 8));
  EXPECT_EQ(listings[1], std::vector<std::string>(all.begin() + 8, all.end()));
  EXPECT_EQ(listings[2], listings[0]);

  // The second page's first row, then Ok, as the name kept over the paging.
  listings.clear();
  Script(Then({ClickDown(), ClickRow(0), ClickUp(), ClickOk()}));
  ASSERT_EQ(Open(name), 1);
  EXPECT_STREQ(name, ".\\SAVEGAME\\Save 8.sav");
}

// ---------------------------------------------------------------- the save dialog

class SaveDialogTest : public FileDialogTest {
 protected:
  void SetUp() override {
    FileDialogTest::SetUp();
    GameVariableTable.count = 3;
    CopyText(SceneChangeRequest.sceneName, "SC003.CCG");
    for (const char* s : {"SC001.CCG", "SC003.CCG"}) PutSceneArchive(s);  // so that saves load
    datakit::SaveFile temp;
    temp.scene = "SC001.CCG";
    temp.x = 111.0f;
    tempvs_ = datakit::WriteSaveFile(temp);
    WriteHostFile("SAVEGAME/tempvs", tempvs_);
  }
  Bytes tempvs_;
};

TEST_F(SaveDialogTest, TheCurrentStateOnlyWhenAFullSaveIsAllowedAndTheHeroShown) {
  struct Row {
    uint8_t fullSave, heroShown;
    bool current;
  };
  const Row rows[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}, {0, 0, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "full save " << int(r.fullSave) << ", hero shown "
                                    << int(r.heroShown));
    // An older file of that name is replaced without a question.
    WriteHostFile("SAVEGAME/Case one.SAV", Bytes(7, 0xAB));
    PlayState.fullSaveAllowed = r.fullSave;
    PlayState.heroShown = r.heroShown;
    Script(Then({Typed("Case one"), Enter()}));
    platform::TraceLog().clear();
    SaveGameDialog();
    const std::string path = ".\\SAVEGAME\\Case one.SAV";
    const auto& log = platform::TraceLog();
    auto logged = [&](const std::string& e) {
      return std::find(log.begin(), log.end(), e) != log.end();
    };
    const bool wrote = logged("WriteSaveGame " + path + " 0");
    const bool copied = logged("CopyTempSave " + path);
    EXPECT_EQ(wrote, r.current);
    EXPECT_EQ(copied, !r.current);
    const Bytes file = ReadHostFile("SAVEGAME/Case one.SAV");
    auto save = datakit::ReadSaveFile(file);
    ASSERT_TRUE(save.has_value()) << "size " << file.size();
    EXPECT_EQ(save->scene, r.current ? "SC003.CCG" : "SC001.CCG");
    EXPECT_EQ(save->midScene, r.current ? 1 : 0);
    if (!r.current) {
      EXPECT_TRUE(std::equal(file.begin() + 80, file.end(), tempvs_.begin() + 80))
          << "a copy of the scene-start save's body";
    }
    EXPECT_STREQ(AppPaths.SharedName, path.c_str()) << "passed on in the shared name buffer";
  }
}

// Keys on their real way in (device, input poll, the key tables): each character a short tap
// whose events reach the device together, a capital with Shift around it.
std::deque<std::vector<platform::KeyEvent>> Taps(const std::string& text) {
  static const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const uint8_t first[] = {0x10, 0x1E, 0x2C};
  constexpr uint8_t kShift = 0x2A;
  std::deque<std::vector<platform::KeyEvent>> taps;
  for (char c : text) {
    uint8_t scan = c == ' ' ? 0x39 : c == '.' ? 0x34 : c == '\r' ? 0x1C : 0;
    const char lower = char(std::tolower(static_cast<unsigned char>(c)));
    for (size_t r = 0; r < 3 && scan == 0; ++r)
      if (const char* p = std::strchr(rows[r], lower); p && lower != 0)
        scan = uint8_t(first[r] + (p - rows[r]));
    EXPECT_NE(scan, 0) << "no key for " << c;
    const bool shift = std::isupper(static_cast<unsigned char>(c)) != 0;
    std::vector<platform::KeyEvent> tap;
    if (shift) tap.push_back({kShift, 0x80, 0});
    tap.push_back({scan, 0x80, uint8_t(c)});
    tap.push_back({scan, 0, 0});
    if (shift) tap.push_back({kShift, 0, 0});
    taps.push_back(tap);
  }
  return taps;
}

// The toolkit's and the timers' yield while the keyboard is real: each pass is 10 ms of the
// time line (slot 4 polls every fourth), the next tap comes once a window is up and the game
// has taken in the one before, and a while after the last one the program-end answer ends
// whatever is up.
std::deque<std::vector<platform::KeyEvent>> tapsToGive;
int passesAfterTaps = 0;
int32_t KeyboardYield() {
  RecordListing();
  const bool taken = fake::QueuedKeyBatches() == 0 && InputState.waitingCount == 0;
  if (!tapsToGive.empty() && taken && GuiState.windowCount > 0) {
    fake::QueueKeyEvents(tapsToGive.front());
    tapsToGive.pop_front();
    passesAfterTaps = 0;
  }
  fake::Advance(10);
  if (tapsToGive.empty() && taken && ++passesAfterTaps > 200) return 1;
  return 0;
}

TEST_F(SaveDialogTest, ANameTypedWithADotIsSavedUnderANameBothDialogsListAndLoad) {
  ASSERT_EQ(InitTimers(&KeyboardYield), 0);
  ASSERT_EQ(InitInput(1, &KeyboardYield), 0);
  ASSERT_EQ(InitKeyboard(), 0);
  SetInputActive(1);
  InitGuiWindows(KeyboardYield);

  PlayState.fullSaveAllowed = PlayState.heroShown = 1;
  tapsToGive = Taps("Mr. Smith\r");
  SaveGameDialog();
  EXPECT_TRUE(tapsToGive.empty()) << "the dialog took every key";
  EXPECT_EQ(GuiState.windowCount, 0);
  const Bytes file = ReadHostFile("SAVEGAME/Mr. Smith.SAV");
  ASSERT_TRUE(datakit::ReadSaveFile(file).has_value())
      << "no save under the name with the build's extension; the folder holds: "
      << testing::PrintToString(SortedFolderFiles("SAVEGAME"));
  EXPECT_FALSE(std::filesystem::exists("SAVEGAME/Mr. Smith")) << "no file without its extension";

  // Both dialogs list it, and the load dialog takes the typed name.
  listings.clear();
  tapsToGive = {};
  char name[kFileBoxNameSize];
  EXPECT_EQ(ShowSaveFileBox("Save", kFolder, name), 0);
  ASSERT_FALSE(listings.empty());
  EXPECT_EQ(listings.front(), std::vector<std::string>{"Mr. Smith.SAV"}) << "the save dialog";
  listings.clear();
  CopyText(SceneChangeRequest.sceneName, "SC001.CCG");
  tapsToGive = Taps("Mr. Smith\r");
  LoadGameDialog();
  ASSERT_FALSE(listings.empty());
  EXPECT_EQ(listings.front(), std::vector<std::string>{"Mr. Smith.SAV"}) << "the load dialog";
  EXPECT_EQ(MenuAnswers.load, 1) << "the typed name loads the save";
  EXPECT_STREQ(SceneChangeRequest.sceneName, "SC003.CCG");
  InitGuiWindows(nullptr);
}

TEST_F(SaveDialogTest, TheLoadDialogLoadsTheChosenSave) {
  datakit::SaveFile saved;
  saved.scene = "SC002.CCG";
  saved.variableCount = 3;
  WriteHostFile("SAVEGAME/Case one.sav", datakit::WriteSaveFile(saved));
  PutSceneArchive(saved.scene);
  Script(Then({ClickRow(0), ClickOk()}));
  LoadGameDialog();
  EXPECT_EQ(MenuAnswers.load, 1);
  EXPECT_STREQ(SceneChangeRequest.sceneName, "SC002.CCG");
}

}  // namespace
