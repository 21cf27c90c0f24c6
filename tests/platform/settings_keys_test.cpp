// The settings file as a person may have left it, read and written by the game's own start-up
// and its option store on the real backend: a file whose key line is lost (its values stand
// before any key), one that holds keys of other programs or roots, and a file with any one
// of its lines dropped. Every value is read where the file has it, and a rewrite keeps every
// line and key that the game does not own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/players_options.h"
#include "platform/common/regfile.h"
#include "platform/settings.h"
#include "shell/app.h"
#include "shell/settings.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr const char* kKey = "Software\\Halmiro\\Vosk Quorvan Demo Full";
constexpr const char* kOurKeyLine =
    "[HKEY_LOCAL_MACHINE\\Software\\Halmiro\\Vosk Quorvan Demo Full]";
// Another program's key, and the game's own name under another root: neither is the game's.
constexpr const char* kOtherKey =
    "[HKEY_LOCAL_MACHINE\\Software\\Halmiro\\Fennick]\n"
    "\"Shown\"=dword:00000003\n"
    "\"Title\"=\"The launcher's own\"\n";
constexpr const char* kOtherRoot =
    "[HKEY_CURRENT_USER\\Software\\Halmiro\\Vosk Quorvan Demo Full]\n"
    "\"Directory\"=\"/elsewhere\"\n"
    "\"InWindow\"=dword:00000000\n"
    "\"EasyVer\"=dword:00000000\n";

std::string ReadWhole(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

bool HasLine(const std::string& text, const std::string& line) {
  for (const std::string& l : Lines(text))
    if (l == line) return true;
  return false;
}

// The words of a record (its MovieRoot aside), to compare records.
std::string WordsOf(const OptionsRecord& r) {
  const auto a = EncodeOptions(r);
  std::string s;
  for (size_t i = 0; i < 24; ++i) s += std::to_string(a[i]) + ",";
  return s;
}

class SettingsKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vq-settings-keys-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    if (old) oldXdg_ = old;
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    std::filesystem::create_directories(dir_ + "/Halmiro");
    ResetGlobals();
  }
  void TearDown() override {
    ResetGlobals();
    if (oldXdg_) setenv("XDG_CONFIG_HOME", oldXdg_->c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  static void ResetGlobals() {
    Options = OptionsRecord{};
    AppState.windowed = 0;
    AppState.easyVersion = 0;
    std::strcpy(AppPaths.InstallDir, ".\\");
  }
  std::string KeyFile() const { return dir_ + "/Halmiro/Vosk Quorvan Demo Full.reg"; }
  void MakeKeyFile(const std::string& text) {
    std::ofstream f(KeyFile(), std::ios::binary | std::ios::trunc);
    f << text;
  }

  std::string dir_;
  std::optional<std::string> oldXdg_;
};

std::string OurValues(bool withConfig) {
  std::string s =
      "\"Directory\"=\"/srv/vq\"\n\"InWindow\"=dword:00000001\n\"EasyVer\"=dword:00000001\n";
  if (withConfig) s += ConfigLine(PlayersOptions()) + "\n";
  return s;
}

struct KeysCase {
  const char* what;
  std::string file;
  bool hasConfig;  // the player's record is in the file (else the defaults are stored)
};

std::vector<KeysCase> KeysCases() {
  const std::string head = "REGEDIT4\n\n";
  const std::string ours = std::string(kOurKeyLine) + "\n";
  return {
      {"the key line lost", head + OurValues(false), false},
      {"the key line lost, another key after the values",
       head + OurValues(false) + "\n" + kOtherKey, false},
      {"the key line lost, with the player's record", head + OurValues(true) + "\n" + kOtherKey,
       true},
      {"another program's key after the game's", head + ours + OurValues(false) + "\n" + kOtherKey,
       false},
      {"another program's key before the game's", head + kOtherKey + "\n" + ours + OurValues(true),
       true},
      {"the game's name under another root first",
       head + kOtherRoot + "\n" + ours + OurValues(false), false},
      {"the key line cut short",
       head + std::string(kOurKeyLine).substr(0, 40) + "\n" + OurValues(false), false},
      {"two values before the key line, the rest after it",
       head + "\"Directory\"=\"/srv/vq\"\n\"InWindow\"=dword:00000001\n" + kOtherKey + "\n" + ours +
           "\"EasyVer\"=dword:00000001\n" + ConfigLine(PlayersOptions()) + "\n",
       true},
  };
}

void PrintTo(const KeysCase& c, std::ostream* os) { *os << c.what; }

class SettingsKeysCases : public SettingsKeys, public ::testing::WithParamInterface<KeysCase> {};

// Start-up reads the game's values wherever the file has them, stores the defaults when the
// record is missing, and an option stored later changes that record alone: every other line
// of the file, the other keys whole, is there after both writes.
TEST_P(SettingsKeysCases, StartUpAndAStoredOptionKeepEveryOtherLine) {
  const KeysCase& c = GetParam();
  MakeKeyFile(c.file);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(LoadSettings(), 1) << c.what << ": the install folder is read";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.what;
  EXPECT_STREQ(AppPaths.InstallDir, "/srv/vq\\") << c.what;
  EXPECT_EQ(AppState.windowed, 1) << c.what << ": InWindow";
  EXPECT_EQ(AppState.easyVersion, 1) << c.what << ": EasyVer";
  OptionsRecord defaults;
  SetDefaultOptions(defaults);
  EXPECT_EQ(WordsOf(Options), WordsOf(c.hasConfig ? PlayersOptions() : defaults)) << c.what;

  Options.MusicVol = 17;
  ASSERT_EQ(SaveSettings(), 1) << c.what;
  const std::string after = ReadWhole(KeyFile());
  for (const std::string& line : Lines(c.file)) {
    if (line.empty() || line.rfind("\"Config\"", 0) == 0) continue;
    EXPECT_TRUE(HasLine(after, line)) << c.what << ": kept: " << line << "\nin:\n" << after;
  }
  EXPECT_TRUE(HasLine(after, kOurKeyLine)) << c.what << ": the game's key line is there";
  for (const char* other : {kOtherKey, kOtherRoot}) {
    if (c.file.find(other) == std::string::npos) continue;
    EXPECT_NE(after.find(other), std::string::npos) << c.what << ": the other key whole\n" << after;
  }

  // Read again by the game, as its next start reads the file.
  ResetGlobals();
  EXPECT_EQ(LoadSettings(), 1) << c.what;
  EXPECT_EQ(AppState.windowed, 1) << c.what;
  EXPECT_EQ(AppState.easyVersion, 1) << c.what;
  EXPECT_EQ(Options.MusicVol, 17) << c.what << ": the stored record";
  EXPECT_STREQ(AppPaths.InstallDir, "/srv/vq\\") << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsKeysCases, ::testing::ValuesIn(KeysCases()),
                         [](const auto& p) { return "Case" + std::to_string(p.index); });

// A whole file, one of its lines dropped, whichever: the option store keeps every line left.
TEST_F(SettingsKeys, ADroppedLineLosesNoOtherLineToAStoredOption) {
  const std::string whole = "REGEDIT4\n\n" + std::string(kOurKeyLine) + "\n" + OurValues(true) +
                            "; set up by hand\n\n" + kOtherKey + "\n" + kOtherRoot;
  const std::vector<std::string> lines = Lines(whole);
  ASSERT_EQ(lines[3], "\"Directory\"=\"/srv/vq\"");
  ASSERT_EQ(lines[5], "\"EasyVer\"=dword:00000001");
  for (size_t drop = 0; drop < lines.size(); ++drop) {
    if (lines[drop].empty()) continue;
    SCOPED_TRACE("without line " + std::to_string(drop) + ": " + lines[drop]);
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i)
      if (i != drop) text += lines[i] + "\n";
    MakeKeyFile(text);
    ResetGlobals();
    LoadSettings();
    Options.MusicVol = 21;
    ASSERT_EQ(SaveSettings(), 1);
    const std::string after = ReadWhole(KeyFile());
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i == drop || lines[i].empty() || lines[i].rfind("\"Config\"", 0) == 0) continue;
      EXPECT_TRUE(HasLine(after, lines[i])) << "kept: " << lines[i] << "\nin:\n" << after;
    }
    platform::SettingsValue v;
    ASSERT_TRUE(platform::ReadSetting(kKey, "Config", v));
    ASSERT_EQ(v.bytes.size(), kOptionsRecordSize);
    EXPECT_EQ(DecodeOptions(v.bytes.data()).MusicVol, 21) << "the stored record\n" << after;
    // Lines 3 to 5 are the game's own values; the other root's of the same names come last.
    for (const char* name : {"Directory", "InWindow", "EasyVer"}) {
      const bool dropped =
          drop >= 3 && drop <= 5 && lines[drop].rfind(std::string("\"") + name + "\"", 0) == 0;
      EXPECT_EQ(platform::ReadSetting(kKey, name, v), !dropped) << name << "\n" << after;
    }
  }
}

// The game's own values in the file are the only ones it reads: those of another root or of
// another program's key stay theirs, and a value standing outside every key is the game's.
TEST_F(SettingsKeys, EachValueIsReadFromWhereTheFileHasIt) {
  MakeKeyFile(std::string("REGEDIT4\n\n\"Directory\"=\"/srv/vq\"\n\n") + kOtherRoot + "\n" +
              kOtherKey);
  platform::SettingsValue v;
  ASSERT_TRUE(platform::ReadSetting(kKey, "Directory", v)) << "outside every key: the game's";
  EXPECT_EQ(v.text, "/srv/vq");
  EXPECT_FALSE(platform::ReadSetting(kKey, "InWindow", v)) << "the other root's";
  EXPECT_FALSE(platform::ReadSetting(kKey, "Shown", v)) << "the other program's";
  EXPECT_STREQ(GetInstallDir(), "/srv/vq");
}

// A writer of the settings killed before its rename leaves its temporary file beside the
// settings; the next store removes it, and keeps a running process's and another file's.
TEST_F(SettingsKeys, AStoreRemovesWhatAKilledWriterLeft) {
  MakeKeyFile("REGEDIT4\n\n" + std::string(kOurKeyLine) + "\n" + OurValues(true));
  std::fflush(nullptr);
  const pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) _exit(0);
  int status = 0;
  ASSERT_EQ(waitpid(ended, &status, 0), ended);
  const std::string folder = dir_ + "/Halmiro/";
  auto temporary = [&](const std::string& base, long pid) {
    return folder + "." + base + "." + std::to_string(pid) + ".0.tmp";
  };
  const std::string dead = temporary("Vosk Quorvan Demo Full.reg", ended);
  const std::string alive = temporary("Vosk Quorvan Demo Full.reg", getpid());
  const std::string other = temporary("Another.reg", ended);
  for (const std::string& p : {dead, alive, other}) std::ofstream(p) << "x";
  ASSERT_TRUE(platform::WriteSetting(kKey, "InWindow", platform::SettingsValue::Number(0)));
  EXPECT_FALSE(std::filesystem::exists(dead)) << "its writer has ended";
  EXPECT_TRUE(std::filesystem::exists(alive)) << "its writer runs";
  EXPECT_TRUE(std::filesystem::exists(other)) << "another file's";
}

}  // namespace
