// The launcher on the test backend: a settings key in memory, an install folder on disk (the
// launcher looks for the game program there as a file of this system), and helpers that
// drive the form through its loop.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/scratch_folder.h"
#include "launcher/launcher.h"
#include "platform/fake/fake.h"
#include "platform/settings.h"
#include "shell/settings.h"

namespace launcher_test {

// Scan codes of the keys the form answers to.
constexpr uint8_t kEsc = 0x01, kEnter = 0x1C, kPadEnter = 0x9C, kLeftAlt = 0x38,
                  kRightAlt = 0xB8, kS = 0x1F, kW = 0x11, kE = 0x12;

inline platform::KeyEvent Down(uint8_t scan) { return {scan, 0x80, 0}; }
inline platform::KeyEvent Up(uint8_t scan) { return {scan, 0, 0}; }

inline platform::Message Mouse(platform::MsgKind kind, int32_t x, int32_t y) {
  platform::Message m{kind};
  m.x = x;
  m.y = y;
  return m;
}

// What "Directory" holds.
enum class Dir { Absent, Empty, WithProgram, WithoutProgram };

class LauncherFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    ASSERT_TRUE(scratch_.Enter("vq_launcher"));
    gameDir_ = scratch_.Path() + "/game";
    std::filesystem::create_directory(gameDir_);
  }
  void TearDown() override { fake::Reset(); }

  // The key with the values given; "Directory" names the scratch game folder.
  void MakeKey(Dir dir, std::optional<uint32_t> inWindow, std::optional<uint32_t> easyVer,
               bool writable = true) {
    fake::StoredKey& k = fake::SettingsStore()[kProductKey];
    k.writable = writable;
    if (dir == Dir::Empty) k.values["Directory"] = platform::SettingsValue::Text("");
    if (dir == Dir::WithProgram || dir == Dir::WithoutProgram)
      k.values["Directory"] = platform::SettingsValue::Text(gameDir_);
    if (dir == Dir::WithProgram) PutProgram();
    if (inWindow) k.values["InWindow"] = platform::SettingsValue::Number(*inWindow);
    if (easyVer) k.values["EasyVer"] = platform::SettingsValue::Number(*easyVer);
  }

  void PutProgram(const char* name = kGameProgram) {
    std::ofstream(gameDir_ + "/" + name) << "#!/bin/sh\n";
  }
  void RemoveProgram() { std::filesystem::remove(gameDir_ + "/" + kGameProgram); }

  // A stored number, or nothing when the value is absent.
  static std::optional<uint32_t> Stored(const char* name) {
    auto& store = fake::SettingsStore();
    auto k = store.find(kProductKey);
    if (k == store.end()) return std::nullopt;
    auto v = k->second.values.find(name);
    if (v == k->second.values.end()) return std::nullopt;
    return v->second.number;
  }

  // The form opened on the test backend, as the program opens it.
  void Open() {
    ASSERT_TRUE(LauncherOpen());
    ASSERT_TRUE(LauncherPump());
  }

  // Pumps until the form closes or the time line reaches ms more.
  bool PumpFor(uint32_t ms) {
    const uint64_t end = fake::NowMs() + ms;
    for (;;) {
      if (!LauncherPump()) return false;
      if (fake::NowMs() >= end) return true;
      fake::Advance(1);
    }
  }

  ScratchFolder scratch_;
  std::string gameDir_;
};

}  // namespace launcher_test
