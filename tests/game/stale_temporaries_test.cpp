// Temporary files that killed saves left in SAVEGAME/, end to end on the test backend: a save
// of the game's own writer ended once its temporary file has its name (as a process killed
// between the naming and the rename) leaves ".NAME.PID.N.tmp"; a game run started afterwards
// removes it before its first save (the scene-start save of the office), keeps the one of a
// process that still runs, and a quick save (F5) made after that process ended removes that
// one too.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/scratch_folder.h"
#include "game/sample_play.h"
#include "platform/fake/fake.h"
#include "script/gameloop.h"
#include "ui/savegame.h"

using namespace sample_play;

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kGiveUpMs = 120000;

std::string TemporaryName(const char* base, long pid) {
  return "SAVEGAME/." + std::string(base) + "." + std::to_string(pid) + ".0.tmp";
}

enum class Step { WaitForOffice, PressF5, WaitForQuickSave, Done };

struct Watch {
  Step step = Step::WaitForOffice;
  uint64_t stepAt = 0;
  Typist keys;
  bool closed = false;
  PassCounter passes;
  std::string killedTemp, runningTemp;
  pid_t running = 0;
  bool killedGoneAtStart = false, runningKeptAtStart = false;
  bool runningGoneAfterF5 = false, quickSaveWritten = false;
};
Watch watch;

void Next(Step s) {
  watch.step = s;
  watch.stepAt = fake::NowMs();
}
void Stop() { CloseGameOnce(watch.closed); }

bool AnyQuickSave() {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("SAVEGAME", ec))
    if (e.path().filename().string().rfind("Quick Save ", 0) == 0) return true;
  return false;
}

void WatchGame(uintptr_t) {
  PlaySoundInStep();
  fake::ClearPresentedFrames();
  if (!StillWatching(watch.closed, kGiveUpMs)) return;
  watch.keys.Step();
  const bool inPass = watch.passes.Step();
  switch (watch.step) {
    case Step::WaitForOffice:
      if (inPass && SceneName() == "SC001.CCG" && HeroStanding() &&
          fake::NowMs() > watch.stepAt + 500) {
        watch.killedGoneAtStart = !fs::exists(watch.killedTemp);
        watch.runningKeptAtStart = fs::exists(watch.runningTemp);
        // The process whose file it is ends now.
        kill(watch.running, SIGKILL);
        int status = 0;
        waitpid(watch.running, &status, 0);
        Next(Step::PressF5);
      }
      break;
    case Step::PressF5:
      if (watch.keys.Idle() && HeroStanding()) {
        watch.keys.Tap(kF5);
        Next(Step::WaitForQuickSave);
      }
      break;
    case Step::WaitForQuickSave:
      if (AnyQuickSave() && watch.keys.Idle() && fake::NowMs() > watch.stepAt + 300) {
        watch.quickSaveWritten = true;
        watch.runningGoneAfterF5 = !fs::exists(watch.runningTemp);
        Next(Step::Done);
        Stop();
      } else if (fake::NowMs() > watch.stepAt + 5000) {
        Stop();
      }
      break;
    case Step::Done:
      break;
  }
}

TEST(StaleTemporaries, AGameRunRemovesWhatKilledSavesLeftAndKeepsARunningProcesssFile) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_stale_temporaries"));
  PutSampleFolder(".");
  watch = Watch{};

  // A save killed after naming its temporary file, through the game's own writer.
  std::fflush(nullptr);
  const pid_t killed = fork();
  ASSERT_GE(killed, 0);
  if (killed == 0) {
    fake::SetAfterNamingHook([] { _exit(42); });
    WriteSaveGame(".\\SAVEGAME\\Quick Save 2001-03-07 09-05.sav", 0);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(killed, &status, 0), killed);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << "ended at the hook";
  // Its one temporary file: the count the child's writer had reached is its own.
  for (const auto& e : fs::directory_iterator("SAVEGAME")) {
    const std::string n = e.path().filename().string();
    if (n.rfind(".Quick Save 2001-03-07 09-05.sav." + std::to_string(killed) + ".", 0) == 0)
      watch.killedTemp = "SAVEGAME/" + n;
  }
  ASSERT_FALSE(watch.killedTemp.empty()) << "the killed save left its temporary file";

  // A process that runs, with a temporary file of its name: it may be writing it now.
  watch.running = fork();
  ASSERT_GE(watch.running, 0);
  if (watch.running == 0) {
    alarm(300);  // never outlives a test that failed before ending it
    for (;;) pause();
  }
  watch.runningTemp = TemporaryName("Case one.SAV", watch.running);
  std::ofstream(watch.runningTemp, std::ios::binary) << "in flight";

  PlaySampleGame(&WatchGame);
  if (watch.step != Step::Done && watch.running > 0) {
    kill(watch.running, SIGKILL);
    waitpid(watch.running, &status, 0);
  }
  EXPECT_EQ(int(watch.step), int(Step::Done)) << "the run stopped short";
  EXPECT_TRUE(watch.killedGoneAtStart) << "the killed save's temporary file is gone once the "
                                          "game run has made its first save";
  EXPECT_TRUE(watch.runningKeptAtStart) << "a running process's temporary file stays";
  EXPECT_TRUE(watch.quickSaveWritten);
  EXPECT_TRUE(watch.runningGoneAfterF5) << "once its process has ended, the next save removes it";
}

}  // namespace
