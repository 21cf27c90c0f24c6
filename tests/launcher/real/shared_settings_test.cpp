// The settings file that the launcher and the game share, on the real backend: two
// processes writing at the same moment keep each other's values.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/scratch_folder.h"
#include "launcher/launcher.h"
#include "platform/common/regfile.h"
#include "platform/settings.h"
#include "shell/settings.h"

namespace {

class SharedSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.Enter("vq_shared"));
    const char* old = ::getenv("XDG_CONFIG_HOME");
    if (old) oldConfig_ = old, hadConfig_ = true;
    ::setenv("XDG_CONFIG_HOME", (scratch_.Path() + "/config").c_str(), 1);
    path_ = platform::RegFilePath(kProductKey);
    ASSERT_FALSE(path_.empty());
    platform::RegKey k;
    k.name = kProductKey;
    k.Set("Directory", platform::SettingsValue::Text(scratch_.Path()));
    k.Set("InWindow", platform::SettingsValue::Number(0));
    k.Set("EasyVer", platform::SettingsValue::Number(0));
    OptionsRecord record;
    SetDefaultOptions(record);
    const auto bytes = EncodeOptions(record);
    k.Set("Config", platform::SettingsValue::Binary({bytes.begin(), bytes.end()}));
    ASSERT_TRUE(platform::MakeParentFolders(path_));
    ASSERT_TRUE(platform::WriteRegFile(path_, k));
  }
  void TearDown() override {
    if (hadConfig_)
      ::setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
  }

  static uint32_t StoredInWindow() {
    platform::SettingsValue v;
    return platform::ReadSetting(kProductKey, "InWindow", v) ? v.number : 0xFFFFFFFFu;
  }
  static int32_t StoredMusicVolume() {
    platform::SettingsValue v;
    if (!platform::ReadSetting(kProductKey, "Config", v) || v.bytes.size() != kOptionsRecordSize)
      return -1;
    return DecodeOptions(v.bytes.data()).MusicVol;
  }

  ScratchFolder scratch_;
  std::string path_, oldConfig_;
  bool hadConfig_ = false;
};

// Rounds per writer: enough that the two read-modify-writes overlap many times over.
constexpr int kRounds = 300;

// Each writer checks, before every write, that its own last value is still there: a write
// of the other made from a copy read before ours would have put the older one back.
// Exit code: the number of rounds that found their value lost (at most 100).
int Launcher(int startFd) {
  char c;
  if (::read(startFd, &c, 1) < 0) return 100;
  int lost = 0;
  for (int k = 1; k <= kRounds; ++k) {
    platform::SettingsValue v;
    if (platform::ReadSetting(kProductKey, "InWindow", v) && v.number != uint32_t(RunInWindow))
      ++lost;
    RunInWindow = (k & 1) != 0;
    SaveLauncherOptions();
  }
  return lost > 100 ? 100 : lost;
}

int Game(int startFd) {
  char c;
  if (::read(startFd, &c, 1) < 0) return 100;
  int lost = 0;
  SetDefaultOptions(Options);
  for (int k = 1; k <= kRounds; ++k) {
    platform::SettingsValue v;
    if (platform::ReadSetting(kProductKey, "Config", v) && v.bytes.size() == kOptionsRecordSize &&
        DecodeOptions(v.bytes.data()).MusicVol != Options.MusicVol)
      ++lost;
    Options.MusicVol = uint16_t(k);
    SaveSettings();
  }
  return lost > 100 ? 100 : lost;
}

TEST_F(SharedSettings, ALauncherAndAGameWritingAtOnceKeepBothValues) {
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  pid_t kids[2];
  int (*const bodies[2])(int) = {Launcher, Game};
  for (int i = 0; i < 2; ++i) {
    kids[i] = ::fork();
    ASSERT_GE(kids[i], 0);
    if (kids[i] == 0) {
      ::close(start[1]);
      _exit(bodies[i](start[0]));
    }
  }
  // Both start at the same moment: the pipe's end is their signal.
  ::close(start[0]);
  ::close(start[1]);
  const char* names[2] = {"launcher", "game"};
  for (int i = 0; i < 2; ++i) {
    int status = 0;
    ASSERT_EQ(::waitpid(kids[i], &status, 0), kids[i]);
    ASSERT_TRUE(WIFEXITED(status)) << names[i];
    EXPECT_EQ(WEXITSTATUS(status), 0) << "rounds in which the " << names[i] << " lost its value";
  }
  EXPECT_EQ(StoredInWindow(), uint32_t(kRounds & 1));
  EXPECT_EQ(StoredMusicVolume(), kRounds);
}

// A file whose key line is lost, with another program's key after the game's values: the
// launcher reads "InWindow" where it stands and writes it there, and the file keeps every
// other line and key; the game then reads the launcher's choice.
TEST_F(SharedSettings, TheLauncherReadsAndWritesAValueOutsideTheKey) {
  const std::string other =
      "[HKEY_LOCAL_MACHINE\\Software\\Halmiro\\Fennick]\n\"Shown\"=dword:00000003\n";
  {
    std::ofstream f(path_, std::ios::binary | std::ios::trunc);
    f << "REGEDIT4\n\n\"Directory\"=\"" << scratch_.Path()
      << "\"\n\"InWindow\"=dword:00000001\n; by hand\n\n" << other;
  }
  RunInWindow = false;
  EasyVersion = false;
  LoadLauncherOptions();
  EXPECT_TRUE(RunInWindow) << "read outside the key";
  EXPECT_FALSE(EasyVersion) << "no such value";
  RunInWindow = false;
  SaveLauncherOptions();
  std::ifstream in(path_, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\"InWindow\"=dword:00000000\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("EasyVer"), std::string::npos) << "a value that was missing stays missing";
  EXPECT_NE(text.find("\"Directory\"=\"" + scratch_.Path() + "\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("; by hand\n"), std::string::npos) << text;
  EXPECT_NE(text.find(other), std::string::npos) << "the other key whole\n" << text;
  EXPECT_EQ(StoredInWindow(), 0u);
}

// Neither program makes the file: that is the installer's.
TEST_F(SharedSettings, NeitherWriterCreatesTheFile) {
  std::filesystem::remove(path_);
  RunInWindow = true;
  SaveLauncherOptions();
  EXPECT_EQ(SaveSettings(), 0);
  EXPECT_FALSE(std::filesystem::exists(path_));
}

}  // namespace
