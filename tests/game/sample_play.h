// Playing the built sample game on the test backend: the folder, the run through the real
// front end with a watcher on the time line, the sound device kept in step with it, and clicks
// and keys as a player makes them.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "common/process_exit.h"
#include "graphics/display.h"
#include "graphics/pictures.h"
#include "graphics/sprites.h"
#include "platform/clock.h"
#include "platform/fake/fake.h"
#include "platform/keyboard.h"
#include "platform/window.h"
#include "game/sample_folder.h"
#include "sample/build.h"
#include "scene/costume.h"
#include "scene/dispatch.h"
#include "scene/hero.h"
#include "scene/insertions.h"
#include "scene/people.h"
#include "scene/pointer.h"
#include "scene/scene.h"
#include "scene/talk.h"
#include "scene/verbs.h"
#include "script/gameloop.h"
#include "script/gamerun.h"
#include "shell/app.h"
#include "shell/settings.h"
#include "shell/shell_fixture.h"
#include "shell/bytes.h"
#include "ui/frontend.h"
#include "ui/gui.h"

namespace sample_play {

// The door of the office (its area TO_OUT), and where the pointing verb's cursor points:
// the mouse sits off the point by the cursor's hot spot.
inline constexpr int32_t kDoorX = 460, kDoorY = 150;
inline constexpr int32_t kPointingHotSpotX = -9, kPointingHotSpotY = -12;
// Long enough for frames to see the mouse there, and then the button held.
inline constexpr uint64_t kPressMs = 100;
// The keys' scan codes.
inline constexpr uint8_t kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F, kF6 = 0x40,
                         kF10 = 0x44;
inline constexpr uint8_t kEsc = 0x01, kEnter = 0x1C;

// The view as the player sees it: 640 x 480 of the back buffer at the view offset.
inline std::vector<uint16_t> VisibleView() {
  std::vector<uint16_t> view(size_t{640} * 480);
  const uint16_t* screen = DisplayState.ScreenPixels;
  if (!screen) return {};
  const int32_t x0 = std::clamp<int32_t>(DisplayState.ViewX, 0, kBackBufferWidth - 640);
  for (int32_t y = 0; y < 480; ++y)
    std::memcpy(&view[size_t(y) * 640], screen + size_t(y) * DisplayState.ScreenPitch + x0,
                640 * sizeof(uint16_t));
  return view;
}

// The sound device plays 44,100 frames a second of the time line, as a real one would, so
// that sounds end (a macro may wait for one) and a film's sound moves on.
inline void PlaySoundInStep() {
  static uint64_t played = 0;
  const uint64_t due = fake::NowMs() * 441 / 10;
  if (due < played) played = 0;  // a new run's time line
  if (due > played) fake::AdvanceAudio(uint32_t(due - played));
  played = due;
}

// A loaded machine: now and then the frame loop gets no time for a while (the watcher takes
// it, in turn 7 to 41 ms of the time line, about every 37 ms), so that the game ticks pile
// up between two frames, many at once or none. Call Step from the watcher at each tick.
struct LoadedMachine {
  static constexpr uint32_t kStalls[] = {7, 23, 41, 3, 15, 32, 11};
  uint64_t nextAt = 0;
  size_t stalls = 0;
  void Step() {
    if (fake::NowMs() < nextAt) return;
    fake::Advance(kStalls[stalls++ % std::size(kStalls)]);
    nextAt = fake::NowMs() + 37;
  }
};

// Ends the run by closing the window, once.
inline void CloseGameOnce(bool& closed) {
  if (closed) return;
  closed = true;
  platform::PostMessage({platform::MsgKind::Close});
}

// The watcher's guard at each tick: false once the run is closed, and past `giveUpMs` of
// the time line it closes the window (the run stopped short), so the test ends all the same.
inline bool StillWatching(bool& closed, uint64_t giveUpMs) {
  if (closed) return false;
  if (fake::NowMs() <= giveUpMs) return true;
  CloseGameOnce(closed);
  return false;
}

// How long a scripted key stays down before its release is given.
inline constexpr uint64_t kKeyHoldMs = 100;

// Key presses one after another, each a key-down batch and later its release: the device
// gets a batch only once the poll has taken the one before.
struct Typist {
  std::deque<std::vector<platform::KeyEvent>> batches;
  uint64_t nextAt = 0;
  size_t given = 0;  // batches given to the device so far

  void Press(uint8_t scan, uint8_t character = 0) {
    batches.push_back({{scan, 0x80, character}});
    batches.push_back({{scan, 0, 0}});
  }
  // A short tap: the key-down and its release reach the device together, between two
  // polls, as a tap of a few milliseconds does.
  void Tap(uint8_t scan, uint8_t character = 0) {
    batches.push_back({{scan, 0x80, character}, {scan, 0, 0}});
  }
  void Type(const std::string& text) {
    for (char c : text) Press(ScanOf(c), uint8_t(c));
  }
  // Nothing left to give, and nothing given that the game has still to take in.
  bool Idle() const {
    return batches.empty() && fake::QueuedKeyBatches() == 0 && InputState.waitingCount == 0;
  }
  void Step() {
    const uint64_t now = fake::NowMs();
    if (batches.empty() || fake::QueuedKeyBatches() != 0 || now < nextAt) return;
    fake::QueueKeyEvents(batches.front());
    batches.pop_front();
    ++given;
    nextAt = now + kKeyHoldMs;
  }
  // The keys of the first keyboard row's letters and the blank; the character goes with
  // the event, so the case needs no shift.
  static uint8_t ScanOf(char c) {
    static const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const uint8_t first[] = {0x10, 0x1E, 0x2C};
    if (c == ' ') return 0x39;
    const char lower = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (size_t r = 0; r < 3; ++r)
      if (const char* p = std::strchr(rows[r], lower)) return uint8_t(first[r] + (p - rows[r]));
    ADD_FAILURE() << "no key for " << c;
    return 0;
  }
};


// A click under way: the mouse message's point, and where the press stands.
struct ScriptedClick {
  int32_t x = 0, y = 0;
  int step = 0;  // 0 none, 1 moved, 2 pressed
  uint64_t at = 0;

  // The mouse goes to the window's point (x, y); the press follows once it has rested.
  void At(int32_t windowX, int32_t windowY) {
    x = windowX;
    y = windowY;
    platform::PostMessage({platform::MsgKind::MouseMove, 0, x, y});
    step = 1;
    at = fake::NowMs();
  }
  // A click on the back buffer's point (x, y) with the pointing verb's cursor: the mouse sits
  // off the point by the cursor's hot spot, and the window's point is the view's.
  void Point(int32_t backX, int32_t backY) {
    At(backX - kPointingHotSpotX - DisplayState.ViewX, backY - kPointingHotSpotY);
  }
  // A click in the middle of a control of a toolkit window.
  void On(const GuiWindow& w, const GuiControl& c) {
    At(w.x + c.x + c.w / 2 - DisplayState.ViewX, w.y + c.y + c.h / 2);
  }
  // Presses and releases once the mouse has rested; true when the click is over.
  bool GoesOn() {
    const uint64_t now = fake::NowMs();
    if (step == 1 && now > at + kPressMs) {
      platform::PostMessage({platform::MsgKind::LButtonDown, 1, x, y});
      step = 2;
      at = now;
    } else if (step == 2 && now > at + kPressMs) {
      platform::PostMessage({platform::MsgKind::LButtonUp, 0, x, y});
      step = 0;
      return true;
    }
    return false;
  }
};

// A hand on the mouse: messages posted at times of the time line, in order. By default at a
// player's pace (steps 12 ms apart, the button held 80 ms); with step and hold times of 0
// they all come at once, as they reach a game that got no time while the hand moved.
struct Hand {
  struct Move {
    uint64_t at;
    platform::Message m;
  };
  std::deque<Move> moves;
  int32_t x = 320, y = 240;  // where the last move put the pointer (window)
  uint64_t stepMs = 12, holdMs = 80;
  uint64_t Last(uint64_t now) const { return moves.empty() ? now : std::max(now, moves.back().at); }
  // Six steps from where the pointer is.
  void MoveTo(int32_t tx, int32_t ty, uint64_t now) {
    uint64_t t = Last(now);
    for (int i = 1; i <= 6; ++i) {
      t += stepMs;
      moves.push_back({t, {platform::MsgKind::MouseMove, 0, x + (tx - x) * i / 6, y + (ty - y) * i / 6}});
    }
    x = tx, y = ty;
  }
  // After `afterMs`, the left button held.
  void Click(uint64_t afterMs, uint64_t now) {
    const uint64_t t = Last(now) + afterMs;
    moves.push_back({t, {platform::MsgKind::LButtonDown, 1, x, y}});
    moves.push_back({t + holdMs, {platform::MsgKind::LButtonUp, 0, x, y}});
  }
  bool Idle() const { return moves.empty(); }
  void Step() {
    const uint64_t now = fake::NowMs();
    while (!moves.empty() && moves.front().at <= now) {
      platform::PostMessage(moves.front().m);
      moves.pop_front();
    }
  }
};

// The hand into the zone at the street's right edge, and once the scroll arrow shows there
// the click that scrolls the view to the street's right end: true when the click is given.
inline bool ClickTheRightEdgesArrow(Hand& hand, uint64_t now) {
  if (hand.Idle() && hand.x != 634) {
    hand.MoveTo(600, 300, now);
    hand.MoveTo(634, 300, now);
  } else if (hand.Idle() && VerbState.verb == kVerbScrollRight && !PointerState.zoomRunning) {
    hand.Click(30, now);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- the front end

// The centres of the menu's "Start" and "Load" buttons on the screen.
inline constexpr int32_t kMenuButtonX = kMenuWindowX + 24 + 90;
inline constexpr int32_t kMenuStartY = kMenuWindowY + 98 + 17, kMenuLoadY = kMenuWindowY + 136 + 17;

inline constexpr uint64_t kMenuLookMs = 1000;

enum class MenuMove { Start, Load, Escape };

// The player at the front end: at each entry, once the menu has blended in, the next move of
// the list ("Start" or "Load" clicked, or Esc), and Esc when the list is spent.
struct MenuPlayer {
  std::deque<MenuMove> moves;
  ScriptedClick click;
  Typist keys;
  bool inFrontEnd = false;  // within a call of the front end
  bool moved = false;       // this entry's move made
  uint64_t readyAt = 0;     // when the menu had blended in; 0 not yet
  int entries = 0;

  void Step() {
    keys.Step();
    if (click.step != 0) {
      click.GoesOn();
      return;
    }
    if (!inFrontEnd || moved || FrontEndState.menuReady.load() != 1) return;
    // A player looks at the menu for a moment: the car blinks, the animation runs.
    const uint64_t now = fake::NowMs();
    if (readyAt == 0) readyAt = now;
    if (now < readyAt + kMenuLookMs) return;
    moved = true;
    const MenuMove m = moves.empty() ? MenuMove::Escape : moves.front();
    if (!moves.empty()) moves.pop_front();
    if (m == MenuMove::Escape)
      keys.Press(kEsc, 27);
    else
      click.At(kMenuButtonX, m == MenuMove::Start ? kMenuStartY : kMenuLoadY);
  }
};
inline MenuPlayer& Menu() {
  static MenuPlayer player;
  return player;
}
inline FrontEndChoice PlayedFrontEnd(int32_t soundOn, platform::WindowHandle window, YieldFn yield) {
  MenuPlayer& m = Menu();
  m.inFrontEnd = true;
  m.moved = false;
  m.readyAt = 0;
  ++m.entries;
  const FrontEndChoice choice = FrontEnd(soundOn, window, yield);
  m.inFrontEnd = false;
  return choice;
}

struct PlayOptions {
  RunGameFn run = &RunGame;
  std::deque<MenuMove> moves = {MenuMove::Start};
  bool watchFrontEnd = false;  // the test's watcher sees the front end's ticks too
};
inline PlayOptions& Playing() {
  static PlayOptions options;
  return options;
}
inline void (*&GameWatcher())(uintptr_t) {
  static void (*watcher)(uintptr_t) = nullptr;
  return watcher;
}
// The menu's player first; while the front end runs, the sound device kept in step and its
// presents dropped, unless the test watches it.
inline void WatchWithMenu(uintptr_t user) {
  Menu().Step();
  if (Menu().inFrontEnd && !Playing().watchFrontEnd) {
    PlaySoundInStep();
    fake::ClearPresentedFrames();
    return;
  }
  GameWatcher()(user);
}

// The built sample folder as the game's folder, the real front end worked by the menu's
// player, and the watcher on the time line; then the program's run: its exit code, or what
// WinMain returned.
inline int PlaySample(void (*watcher)(uintptr_t), PlayOptions options) {
  PutSampleFolder(".");
  ResetShellGlobals();
  platform::SetTracing(false);
  RunGameEntry = options.run;
  FrontEndEntry = &PlayedFrontEnd;
  Menu() = MenuPlayer{};
  Menu().moves = options.moves;
  Playing() = options;
  GameWatcher() = watcher;
  auto& key = fake::SettingsStore()[kProductKey];
  key.values["Directory"] = platform::SettingsValue::Text(std::filesystem::current_path().string());
  key.values["InWindow"] = platform::SettingsValue::Number(1);
  platform::StartPeriodic(1, &WatchWithMenu, 0);
  fake::SetIdlePeekCost(1);  // the frame loop waits for its ticks by polling the queue
  CreateInstanceMutex();
  int returned = -1;
  const int code = ExitCodeOf([&] { returned = WinMain(); });
  return code == -1 ? returned : code;
}
// A game started from the menu's "Start" (choice 2) or "Load" (3); Esc at the menu after it.
inline int PlaySampleGame(void (*watcher)(uintptr_t), RunGameFn run = &RunGame,
                          FrontEndChoice choice = 2) {
  return PlaySample(watcher, {run, {choice == 3 ? MenuMove::Load : MenuMove::Start}, false});
}

// ---------------------------------------------------------------- what the game shows

inline const ScreenObject* ObjectOf(uint16_t id) {
  const int16_t k = id ? FindSprite(id) : int16_t(-1);
  return k < 0 ? nullptr : &ScreenObjectList.Objects[size_t(k)];
}
inline const ScreenObject* ElementObject(const char* name) {
  const int16_t e = FindSceneElement(name);
  return e < 0 ? nullptr : ObjectOf(SceneElements.e[size_t(e)].objectId);
}
// The hero stands and the player may act: no walk, turn, insertion, reply, subtitle,
// paused macros or pointer zoom under way.
inline bool HeroStanding() {
  return !HeroMotion.walking && !HeroMotion.turning && !PlayState.inputLocked &&
         !InsertionPlayback.active && !DefaultReplyBusy && !SubtitleState.textShown &&
         !PlayState.macrosPaused && !PointerState.zoomRunning && !PointerState.growRunning;
}

// The back buffer's pixel at a scene point; 0 outside it.
inline uint16_t DrawnPixel(int32_t x, int32_t y) {
  const uint16_t* screen = DisplayState.ScreenPixels;
  if (!screen || x < 0 || y < 0 || x >= kBackBufferWidth || y >= 480) return 0;
  return screen[size_t(y) * size_t(DisplayState.ScreenPitch) + size_t(x)];
}

// The pixels of a fixed-size (16-bit) screen object's picture that the back buffer shows as
// they are, in the rows from `from` to `to` (shares of its height): those inside its
// outline, away from its rim (the renderer softens a figure's edges). With `shown` the share
// of them drawn unchanged; a figure behind an element shows little of itself there.
struct ShownPixels {
  std::vector<uint16_t> pixels;  // the picture's pixels that the screen shows
  size_t inside = 0;             // of so many
  double shown = 0.0;
};
inline ShownPixels ObjectShown(uint16_t id, double from = 0.0, double to = 1.0) {
  ShownPixels out;
  const int16_t k = id ? FindSprite(id) : int16_t(-1);
  if (k < 0) return out;
  const ScreenObject& o = ScreenObjectList.Objects[size_t(k)];
  if (!o.Shown || o.Kind != 16 || !o.Image) return out;
  const auto* picture = static_cast<const uint8_t*>(o.Image);
  const int32_t w = Le16(picture), h = Le16(picture + 2);
  auto at = [&](int32_t x, int32_t y) -> uint16_t {
    return x < 0 || y < 0 || x >= w || y >= h ? 0 : Le16(picture + 4 + 2 * (size_t(y) * size_t(w) + size_t(x)));
  };
  size_t& inside = out.inside;
  for (int32_t y = int32_t(h * from); y < int32_t(h * to); ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint16_t c = at(x, y);
      if (!c || !at(x - 1, y) || !at(x + 1, y) || !at(x, y - 1) || !at(x, y + 1)) continue;
      const int32_t sx = o.X + x, sy = o.Y + y;
      if (sx < 0 || sy < 0 || sx >= kBackBufferWidth || sy >= 480) continue;
      ++inside;
      if (DrawnPixel(sx, sy) == c) out.pixels.push_back(c);
    }
  out.shown = inside ? double(out.pixels.size()) / double(inside) : 0.0;
  return out;
}
// The hero's object as above.
inline ShownPixels HeroShown(double from = 0.0, double to = 1.0) {
  return ObjectShown(HeroMotion.heroObject, from, to);
}

// The mean of a colour's three channels, each from 0 to 1.
inline double Lightness(uint16_t c) {
  return ((c >> 11) / 31.0 + ((c >> 5) & 63) / 63.0 + (c & 31) / 31.0) / 3.0;
}
inline double MeanLightness(const std::vector<uint16_t>& pixels) {
  double sum = 0;
  for (uint16_t c : pixels) sum += Lightness(c);
  return pixels.empty() ? 0.0 : sum / double(pixels.size());
}
// The mean lightness of a packed 8-bit picture's opaque pixels, unlit: its own colours.
inline double PackedPictureLightness(const uint8_t* packed, size_t bytes) {
  if (!packed || bytes < 260) return 0.0;
  const uint16_t w = Le16(packed), h = Le16(packed + 2);
  std::vector<uint8_t> picture(260 + size_t(w) * h);
  if (!UnpackPicture(packed, bytes, picture.data(), picture.size())) return 0.0;
  std::vector<uint16_t> colours;
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    const uint8_t b = picture[260 + i];
    const uint16_t c = Le16(picture.data() + 4 + (b & ~1u));
    if (c) colours.push_back(c);
  }
  return MeanLightness(colours);
}
// The standing hero as the screen shows him, against the own colours of the standing pose
// of his pose set: 1 fully lit.
inline double HeroLitShare() {
  const int16_t p = HeroMotion.poseSet;
  if (p < 0 || p >= kHeroPoseSets) return 0.0;
  const StandingPose& pose = HeroCostume.standing[size_t(p)];
  const double own = PackedPictureLightness(pose.picture.data(), std::min<size_t>(pose.bytes, pose.picture.size()));
  const double drawn = MeanLightness(HeroShown().pixels);
  return own > 0 ? drawn / own : 0.0;
}

// The eyes and the mouth of a shown talking head lie on its face, as the screen shows them:
// the box of the face's eye pictures holds a pixel of `eye` (the whites of the eyes) and the
// box of its mouth pictures one of `mouth` (the lips), and the face's `skin` lies round
// them: left and right of both boxes and below the eyes.
inline bool FeaturesOnFace(char side, uint16_t skin, uint16_t eye, uint16_t mouth) {
  const TalkingHeadStateData& t = TalkingHeadState;
  const int16_t f = side == 'L' ? t.left.face : t.right.face;
  if (f < 0 || f >= kMaxFaces) return false;
  const Face& face = Faces.f[size_t(f)];
  if (!face.eyes[0] || !face.mouths[0]) return false;
  const bool mirrored = side == 'L' && !t.leftNotMirrored;
  const int32_t left = DisplayState.ViewX + (side == 'L' ? 2 : 506), top = 2;
  auto boxHolds = [&](int32_t fx, int32_t fy, const uint8_t* first, uint16_t colour) {
    const int32_t w = Le16(first), h = Le16(first + 2);
    const int32_t x = left + (mirrored ? 130 - w - fx : fx + 2), y = top + fy + 2;
    bool holds = false;
    for (int32_t j = 0; j < h; ++j)
      for (int32_t i = 0; i < w; ++i) holds |= DrawnPixel(x + i, y + j) == colour;
    const bool sides = DrawnPixel(x - 3, y + h / 2) == skin && DrawnPixel(x + w + 2, y + h / 2) == skin;
    return std::pair{holds, sides};
  };
  const auto [eyes, eyeSides] = boxHolds(face.eyeX, face.eyeY, face.eyes[0], eye);
  const auto [lips, mouthSides] = boxHolds(face.mouthX, face.mouthY, face.mouths[0], mouth);
  const int32_t eyeW = Le16(face.eyes[0]), eyeH = Le16(face.eyes[0] + 2);
  const int32_t below = DrawnPixel(left + (mirrored ? 130 - eyeW - face.eyeX : face.eyeX + 2) + 2,
                                   top + face.eyeY + 2 + eyeH + 3);
  return eyes && eyeSides && lips && mouthSides && below == skin;
}

// The pixels of a Picture16 entry of an archive, as 640 x 480 (its left part).
inline std::vector<uint16_t> Background(const datakit::PakLayout& scene, const std::string& name) {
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

// The share of equal pixels of two pictures of one size.
inline double Matching(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0.0;
  size_t same = 0;
  for (size_t i = 0; i < a.size(); ++i) same += a[i] == b[i];
  return double(same) / double(a.size());
}

// ---------------------------------------------------------------- windows, keys and passes

inline std::string SceneName() { return SceneFileNames.ccg; }

// The open toolkit window on top, or null.
inline const GuiWindow* TopWindow() {
  const uint16_t n = GuiState.windowCount;
  return n >= 1 && n <= GuiWindows.size() ? &GuiWindows[n - 1u] : nullptr;
}
inline const GuiControl* ControlNamed(const GuiWindow& w, const char* name) {
  for (uint16_t i = 0; i < w.controlCount && i < w.controls.size(); ++i)
    if (std::strcmp(w.controls[i].name, name) == 0) return &w.controls[i];
  return nullptr;
}
// A file dialog: its name line, "Ok" and "Cancel".
inline bool IsFileDialog(const GuiWindow& w) {
  return ControlNamed(w, "NAME") && ControlNamed(w, "OK") && ControlNamed(w, "CANCEL");
}

// The share of the view's pixels that show the scene background at their place.
inline double BackgroundShown() {
  const std::vector<uint16_t> view = VisibleView();
  const uint8_t* bg = SceneRegions.background;
  if (view.empty() || !bg || Le16(bg) < 640 || Le16(bg + 2) < 480) return 0;
  const int32_t x0 = DisplayState.ViewX;
  size_t same = 0;
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 640; ++x)
      same += view[size_t(y) * 640 + size_t(x)] ==
              Le16(bg + 4 + 2 * (size_t(y) * Le16(bg) + size_t(x + x0)));
  return double(same) / (640.0 * 480.0);
}

// Scene passes as the watcher sees them: a pass begins when the leave request or a cleared
// automatic save shows, and is counted once its first frame has written the automatic save.
struct PassCounter {
  std::vector<std::string> scenes;
  bool between = true;
  uint64_t enteredAt = 0;
  // True once the current pass has made its first frame.
  bool Step() {
    if (SceneChangeRequest.leaveScene || !PlayState.automaticSaveDone) between = true;
    if (SceneChangeRequest.leaveScene || !PlayState.automaticSaveDone) return false;
    if (between) {
      scenes.push_back(SceneName());
      enteredAt = fake::NowMs();
      between = false;
    }
    return true;
  }
};

}  // namespace sample_play
