// The real starter: a stand-in program (a shell script) tells where and how it was started.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/scratch_folder.h"
#include "launcher/launcher.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/process.h"

namespace {

// Programs under the sanitizers on a loaded machine may take long to start; a condition
// that holds ends the wait at once.
constexpr uint64_t kWaitNs = 60'000'000'000ull;

bool WaitFor(const std::function<bool()>& condition) {
  const uint64_t end = platform::NowNs() + kWaitNs;
  while (!condition()) {
    if (platform::NowNs() > end) return false;
    platform::SleepMs(5);
  }
  return true;
}

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

void WriteScript(const std::string& path, const std::string& body, mode_t mode = 0755) {
  std::ofstream(path) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), mode);
}

class RealStarts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.Enter("vq_spawn"));
    root_ = std::filesystem::canonical(scratch_.Path()).string();
    game_ = root_ + "/game folder";  // a blank in the name is no word break without a shell
    std::filesystem::create_directory(game_);
    report_ = root_ + "/report";
    // Where it runs, its argument count, a variable of ours, its process and session, and the
    // name it was started by.
    WriteScript(game_ + "/VoskQuorvan",
                "{ pwd; echo $#; echo \"$VQ_PROBE\"; echo $$; cut -d' ' -f6 /proc/$$/stat; echo \"$0\"; } > '" +
                    report_ + ".tmp' && mv '" + report_ + ".tmp' '" + report_ + "'\n");
    ::setenv("VQ_PROBE", "from the launcher", 1);
  }
  void TearDown() override {
    ::unsetenv("VQ_PROBE");
    platform::ReapChildren();
  }

  std::vector<std::string> Report() {
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(report_); }))
        << "the stand-in never ran";
    return Lines(report_);
  }

  ScratchFolder scratch_;
  std::string root_, game_, report_;
};

TEST_F(RealStarts, InItsFolderWithNoArgumentsInASessionOfItsOwn) {
  ASSERT_TRUE(platform::SpawnProgram((game_ + "/VoskQuorvan").c_str(), game_.c_str()));
  const std::vector<std::string> r = Report();
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[0], game_);
  EXPECT_EQ(r[1], "0") << "the program's path is its only argument";
  EXPECT_EQ(r[2], "from the launcher") << "the launcher's environment";
  EXPECT_EQ(r[3], r[4]) << "the program leads a session of its own";
  EXPECT_NE(r[4], std::to_string(::getsid(0)));
  EXPECT_EQ(r[5], game_ + "/VoskQuorvan");
}

TEST_F(RealStarts, WithoutAFolderWhereTheCallerIs) {
  ASSERT_TRUE(platform::SpawnProgram((game_ + "/VoskQuorvan").c_str(), nullptr));
  const std::vector<std::string> r = Report();
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r[0], root_);
}

// A relative program is taken from the caller's folder, not from the folder it starts in.
TEST_F(RealStarts, ARelativePathIsTheCallersNotTheNewFolders) {
  ASSERT_TRUE(platform::SpawnProgram("game folder/VoskQuorvan", "game folder"));
  const std::vector<std::string> r = Report();
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r[0], game_);
}

TEST_F(RealStarts, FailuresAreReported) {
  WriteScript(game_ + "/plain", "exit 0\n", 0644);
  std::filesystem::create_directory(game_ + "/folder");
  struct Row {
    const char* name;
    std::string path;
    std::string folder;
  };
  const Row rows[] = {
      {"missing", game_ + "/nothing", game_},
      {"not executable", game_ + "/plain", game_},
      {"a folder", game_ + "/folder", game_},
      {"no such working folder", game_ + "/VoskQuorvan", root_ + "/gone"},
      {"empty", "", game_},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_FALSE(platform::SpawnProgram(r.path.c_str(), r.folder.c_str()));
  }
  // None of them ran the stand-in.
  EXPECT_FALSE(std::filesystem::exists(report_));
  // Nothing found on PATH either: a bare name is a file of the current folder.
  EXPECT_FALSE(platform::SpawnProgram("sh", nullptr));
}

// The starter never waits for the program, and a finished program is collected.
TEST_F(RealStarts, NeverWaitsAndCollectsWhatEnded) {
  const std::string pidFile = root_ + "/pid", go = root_ + "/go";
  // It waits for the test's word, up to a minute, so a starter that waited would hang.
  WriteScript(game_ + "/waiting",
              "echo $$ > '" + pidFile + ".tmp' && mv '" + pidFile + ".tmp' '" + pidFile +
                  "'\ni=0\nwhile [ ! -e '" + go + "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n");
  ASSERT_TRUE(platform::SpawnProgram((game_ + "/waiting").c_str(), game_.c_str()));
  ASSERT_FALSE(std::filesystem::exists(go));
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(pidFile); }));
  const pid_t pid = pid_t(std::stol(Lines(pidFile).at(0)));
  platform::ReapChildren();
  EXPECT_EQ(::kill(pid, 0), 0) << "still running, and not waited for";
  std::ofstream(go) << "";
  EXPECT_TRUE(WaitFor([&] {
    platform::ReapChildren();
    return ::kill(pid, 0) != 0 && errno == ESRCH;
  })) << "an ended program stays a zombie until it is collected";
}

// The set-up program is looked for beside the launcher's own file, wherever it runs from.
TEST(RealOwnFolder, IsTheFolderOfThisProgram) {
  const std::string own = platform::OwnProgramFolder();
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  ScratchFolder elsewhere;
  ASSERT_TRUE(elsewhere.Enter("vq_own"));
  EXPECT_EQ(platform::OwnProgramFolder(), own);
  EXPECT_EQ(own + "/" + std::filesystem::path(self).filename().string(), self);
}

// This backend reports a 16-bit desktop, so the windowed-mode box is enabled wherever the
// game can run in a window.
TEST(RealDesktop, LetsTheGameRunInAWindow) {
  EXPECT_EQ(platform::GetDesktop().bitsPerPixel, 16);
  InitLauncherForm();
  Timer1Timer();
  EXPECT_TRUE(CanRunInWindow);
}

}  // namespace
