// The sample game played whole on the test backend: the program starts, the front end's
// stand-in asks for a new game, the office runs from its first frame until the player clicks
// on its door, the hero walks there, knocks and goes out, and the street is drawn. The run is
// ended by closing the window once the street has had its first frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/process_exit.h"
#include "common/scratch_folder.h"
#include "graphics/display.h"
#include "graphics/sprites.h"
#include "platform/clock.h"
#include "platform/fake/fake.h"
#include "platform/window.h"
#include "sample/build.h"
#include "scene/scene.h"
#include "script/gameloop.h"
#include "script/gamerun.h"
#include "shell/app.h"
#include "shell/bytes.h"
#include "shell/placeholders.h"
#include "shell/settings.h"
#include "shell/shell_fixture.h"

namespace {

// What the watcher saw of the run, at each millisecond of the time line.
struct RunWatch {
  std::vector<std::string> scenes;  // each scene whose first frame was seen, in order
  std::vector<uint16_t> streetView;  // the visible view once the street's first frame ran
  uint64_t movedAt = 0;              // when the mouse went over the door; 0 not yet
  uint64_t pressedAt = 0;            // when the button went down on it
  bool released = false;
  bool closed = false;
};
RunWatch watch;
// The walk to the door and the knock take a few seconds of game time.
constexpr uint64_t kGiveUpMs = 60000;
// The door of the office (its area TO_OUT), where the pointing verb's cursor points: the
// mouse sits off the point by the cursor's hot spot.
constexpr int32_t kDoorX = 460, kDoorY = 150;
constexpr int32_t kPointingHotSpotX = -9, kPointingHotSpotY = -12;
// Long enough for frames to see the mouse there, and then the button held.
constexpr uint64_t kPressMs = 100;

// The view as the player sees it: 640 x 480 of the back buffer at the view offset.
std::vector<uint16_t> VisibleView() {
  std::vector<uint16_t> view(size_t{640} * 480);
  const uint16_t* screen = DisplayState.ScreenPixels;
  if (!screen) return {};
  const int32_t x0 = std::clamp<int32_t>(DisplayState.ViewX, 0, kBackBufferWidth - 640);
  for (int32_t y = 0; y < 480; ++y)
    std::memcpy(&view[size_t(y) * 640], screen + size_t(y) * DisplayState.ScreenPitch + x0,
                640 * sizeof(uint16_t));
  return view;
}

// Runs on the fake time line between the game's own ticks: it notes each scene whose first
// frame has run (its automatic save is made in that frame) and closes the window once the
// street has been entered.
void Watch(uintptr_t) {
  fake::ClearPresentedFrames();  // the presents are not what this test looks at
  if (watch.closed) return;
  if (fake::NowMs() > kGiveUpMs) {  // the street never came: end the run all the same
    watch.closed = true;
    platform::PostMessage({platform::MsgKind::Close});
    return;
  }
  if (!PlayState.automaticSaveDone) return;
  // The scene loaded, not the one asked for: between a leave and the next scene pass the
  // request already names the next scene while the flags are still the last one's.
  const std::string scene = SceneFileNames.ccg;
  if (watch.scenes.empty() || watch.scenes.back() != scene) watch.scenes.push_back(scene);
  // The mouse goes over the door; a little later the button goes down, and up again.
  const int32_t x = kDoorX - kPointingHotSpotX, y = kDoorY - kPointingHotSpotY;
  const uint64_t now = fake::NowMs();
  if (scene == "SC001.CCG" && watch.movedAt == 0) {
    platform::PostMessage({platform::MsgKind::MouseMove, 0, x, y});
    watch.movedAt = now;
  } else if (watch.movedAt != 0 && watch.pressedAt == 0 && now > watch.movedAt + kPressMs) {
    platform::PostMessage({platform::MsgKind::LButtonDown, 1, x, y});
    watch.pressedAt = now;
  } else if (watch.pressedAt != 0 && !watch.released && now > watch.pressedAt + kPressMs) {
    platform::PostMessage({platform::MsgKind::LButtonUp, 0, x, y});
    watch.released = true;
  }
  if (scene == "SC003.CCG") {
    watch.streetView = VisibleView();
    watch.closed = true;
    platform::PostMessage({platform::MsgKind::Close});
  }
}

// The pixels of a Picture16 entry of a scene archive, as 640 x 480 (its left part).
std::vector<uint16_t> Background(const datakit::PakLayout& scene, const std::string& name) {
  for (const datakit::PakLayoutEntry& e : scene.entries) {
    if (e.name != name) continue;
    const uint16_t w = Le16(e.data.data()), h = Le16(e.data.data() + 2);
    EXPECT_GE(w, 640);
    EXPECT_EQ(h, 480);
    std::vector<uint16_t> out(size_t{640} * 480);
    for (size_t y = 0; y < 480; ++y)
      for (size_t x = 0; x < 640; ++x) out[y * 640 + x] = Le16(e.data.data() + 4 + 2 * (y * w + x));
    return out;
  }
  ADD_FAILURE() << "no " << name << " in the scene archive";
  return {};
}

double Matching(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0.0;
  size_t same = 0;
  for (size_t i = 0; i < a.size(); ++i) same += a[i] == b[i];
  return double(same) / double(a.size());
}

std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The scene name field of a save file.
std::string SavedScene(const std::vector<uint8_t>& save) {
  if (save.size() < 108) return "";
  return std::string(reinterpret_cast<const char*>(save.data() + 93),
                     ::strnlen(reinterpret_cast<const char*>(save.data() + 93), 15));
}

}  // namespace

TEST(SampleGame, AClickOnTheOfficeDoorTakesTheHeroToTheStreet) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_sample_game"));
  sample::BuildSampleFolder(".");
  ResetShellGlobals();
  platform::SetTracing(false);
  RunGameEntry = &RunGame;
  PlaceholderAnswers()["FrontEnd"] = {2, 1};  // a new game, then quit
  auto& key = fake::SettingsStore()[kProductKey];
  key.values["Directory"] = platform::SettingsValue::Text(std::filesystem::current_path().string());
  key.values["InWindow"] = platform::SettingsValue::Number(1);
  watch = RunWatch{};
  platform::StartPeriodic(1, &Watch, 0);
  fake::SetIdlePeekCost(1);  // the frame loop waits for its ticks by polling the queue
  CreateInstanceMutex();

  const int code = ExitCodeOf([] { WinMain(); });

  EXPECT_EQ(code, 1) << "closing the window ends the program through its farewell";
  EXPECT_NE(fake::Stdout().find("OK. Bye!"), std::string::npos) << fake::Stdout();
  EXPECT_EQ(watch.scenes, (std::vector<std::string>{"SC001.CCG", "SC003.CCG"}))
      << "the office's first frame, then the street's, and nothing between them";

  const std::vector<uint16_t> street = Background(sample::StreetScene(), "ULICA.BM");
  const std::vector<uint16_t> office = Background(sample::RoomScene(), "POKOJ.BM");
  ASSERT_EQ(watch.streetView.size(), street.size());
  EXPECT_GT(Matching(watch.streetView, street), 0.6)
      << "most of the view is the street's background (elements and figures cover the rest)";
  EXPECT_LT(Matching(watch.streetView, office), 0.2) << "nothing of the office is left";

  const std::vector<uint8_t> tempvs = FileBytes("SAVEGAME/tempvs");
  const std::vector<uint8_t> autosave = FileBytes("SAVEGAME/AUTOSAVE.sav");
  EXPECT_EQ(SavedScene(tempvs), "SC003.CCG") << "the scene-start save of the street";
  EXPECT_EQ(SavedScene(autosave), "SC003.CCG") << "the street's automatic save";
  ASSERT_EQ(tempvs.size(), autosave.size());
  EXPECT_TRUE(std::equal(tempvs.begin() + 80, tempvs.end(), autosave.begin() + 80))
      << "the automatic save is the scene-start save under its own header";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(autosave.data())), "Vosk Quorvan");

  platform::SetTracing(false);
  ResetShellGlobals();
}
