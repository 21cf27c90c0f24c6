// Common set-up of the scene reader tests: a scratch folder with the scene's archive in
// it, a memory screen for the renderer, fresh scene tables, and an archive hook that
// records every failure and gives up (so a missing file never waits for a box).
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "common/process_exit.h"
#include "common/scratch_folder.h"
#include "datakit/pak_writer.h"
#include "datakit/text_writer.h"
#include "files/pak.h"
#include "files/textreader.h"
#include "graphics/display.h"
#include "graphics/sprites.h"
#include "platform/fake/fake.h"
#include "scene/people.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "scene/walk.h"
#include "scene/scene_reset.h"
#include "shell/shell_fixture.h"

struct SceneHookCall {
  int code;
  std::string name;
};
inline std::vector<SceneHookCall> sceneHookCalls;
inline uint8_t SceneGiveUpHook(int8_t code, const char* name) {
  sceneHookCalls.push_back({code, name ? name : "(null)"});
  return 0;
}

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAll();
    ASSERT_TRUE(folder_.Enter("vq_scene_test"));
    screen_.assign(size_t{kBackBufferWidth} * kBackBufferHeight, 0);
    DisplayState.ScreenPixels = screen_.data();
    DisplayState.ScreenPitch = kBackBufferWidth;
    EnsureSceneRegions();
  }
  void TearDown() override {
    ResetAll();
    DisplayState.ScreenPixels = nullptr;
    folder_.Leave();
  }

  static void ResetAll() {
    platform::SetTracing(false);
    CloseAllPaks();
    GameArchives = {};
    ResetSceneTables();
    ResetShellGlobals();  // tracing back on
    PakDefaultHook = &SceneGiveUpHook;
    sceneHookCalls.clear();
    TextReader.cursor = 0;
    TextReader.length = 0;
  }

  // Writes the archive into the scratch folder and opens it as the scene archive (or as
  // the archive `slot` points at); the archive number.
  static int32_t OpenArchive(const datakit::PakLayout& pak, const char* file = "SCENE.PHK",
                             int32_t* slot = &GameArchives.scene) {
    EXPECT_TRUE(datakit::WritePak(file, pak));
    int32_t n = OpenPak(file, &SceneGiveUpHook);
    EXPECT_GE(n, 0) << file;
    *slot = n;
    return n;
  }

  ScratchFolder folder_;
  std::vector<uint16_t> screen_;
};
