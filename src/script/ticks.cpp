// The 5 ms game tick and the 14 ms scroll-and-fade tick. Both run on the timer thread
// beside the frame loop: the tick lowers the countdowns, the frame loop reloads them, and a
// frame that sees a value one step late simply acts one step later.
#include "script/gameclock.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "audio/effects.h"
#include "graphics/display.h"
#include "graphics/sprites.h"
#include "platform/window.h"
#include "scene/pointer.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "scene/walk.h"
#include "script/gameloop.h"
#include "script/variables.h"
#include "shell/input.h"

GameClockData GameClock;

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

std::atomic<ScreenPointerQuery> pointerQuery{nullptr};

// One less, unless the countdown is at `floor` already. The main thread may reload it at
// any moment; the exchange then starts again from the reloaded value, so a reload is never
// lost.
template <typename T>
void LowerTo(std::atomic<T>& countdown, T floor) {
  T v = countdown.load(kRelaxed);
  while (v > floor && !countdown.compare_exchange_weak(v, T(v - 1), kRelaxed)) {
  }
}

// The 16-bit countdowns that run below 0 stop at the lowest value instead of wrapping
// round to a wait of several minutes.
constexpr int16_t kLowest16 = std::numeric_limits<int16_t>::min();

void GameStep() {
  StepAutoIncrement();
  if (GameClock.lipSyncRunning.load(kRelaxed)) GameClock.speechClock.fetch_add(1, kRelaxed);
  {
    int16_t t = GameClock.textTimeout.load(kRelaxed);
    while (t != 0 && t != kLowest16 &&
           !GameClock.textTimeout.compare_exchange_weak(t, int16_t(t - 1), kRelaxed)) {
    }
  }
  LowerTo(GameClock.heroFrameCountdown, std::numeric_limits<int32_t>::min());
  const int32_t animas = std::clamp<int32_t>(Animas.count, 0, int32_t(kMaxAnimas));
  for (int32_t i = 0; i < animas; ++i) LowerTo(GameClock.animaCountdowns[size_t(i)], kLowest16);
  for (std::atomic<int16_t>& c : GameClock.personCountdowns) LowerTo(c, int16_t{0});
  LowerTo(GameClock.periodicMacroCountdown, kLowest16);
}

// A paused game keeps its cadence but changes no counter.
void StepUnlessPaused() {
  if (!PlayState.macrosPaused.load(kRelaxed)) GameStep();
}

void BusyPointerStep() {
  if (!ScreenObjectList.PointerOverCapture.load(kRelaxed)) return;
  if (GameClock.cursorCountdown.load(kRelaxed) > 0) return;
  GameClock.cursorCountdown.store(kCursorFrameDelay, kRelaxed);
  // Kept in 0 .. 9 (whatever another writer left), so it can never index outside the
  // pictures however long a load keeps the busy pointer up.
  int32_t frame = GameClock.busyPointerFrame.load(kRelaxed) % kBusyPointerShown;
  if (frame < 0) frame += kBusyPointerShown;
  frame = (frame + 1) % kBusyPointerShown;
  GameClock.busyPointerFrame.store(int16_t(frame), kRelaxed);
  PointerSprite.picture = BusyPointerFrames[size_t(frame)].data();
}

void ScrollStep() {
  GameClock.scrolled.store(0, kRelaxed);
  const int16_t request = PlayState.scrollRequest.load(kRelaxed);
  if (request != 1 && request != -1) return;
  if (!PlayState.scrollAllowed.load(kRelaxed) || !SceneView.wide) return;
  // A view offset that is not a multiple of 4 (a restored position) stops at the limit
  // rather than passing it, and the back buffer is never shown past its right edge.
  const int32_t low = std::max<int32_t>(SceneView.minScroll, 0);
  const int32_t high = std::min<int32_t>(SceneView.maxScroll, kMaxScroll);
  int32_t view = DisplayState.ViewX.load(kRelaxed);
  int32_t next = view;
  if (request > 0 && view < high) next = std::min(view + kScrollStep, high);
  if (request < 0 && view > low) next = std::max(view - kScrollStep, low);
  if (next == view) return;
  // Should the main thread set the view meanwhile (a menu resetting it), its value stands.
  if (!DisplayState.ViewX.compare_exchange_strong(view, next, kRelaxed)) return;
  SceneView.scrollPosition.store(uint16_t(next), kRelaxed);
  // The pointer keeps its place on the screen while the scene slides under it.
  InputState.mouseX.fetch_add(next - view, kRelaxed);
  GameClock.scrolled.store(1, kRelaxed);
}

uint32_t ReadPathFinderTicks() { return GameClock.pathFinderTicks.load(kRelaxed); }

}  // namespace

void GameTick() {
  GameClock.aboutCountdown.fetch_sub(1, kRelaxed);
  const int32_t phase = GameClock.tickPhase.load(kRelaxed) + 1;
  if (phase < kTicksPerStep) {
    GameClock.tickPhase.store(phase, kRelaxed);
    return;
  }
  GameClock.tickPhase.store(0, kRelaxed);
  GameClock.cursorCountdown.fetch_sub(1, kRelaxed);
  StepUnlessPaused();
  int32_t step = GameClock.stepPhase.load(kRelaxed) + 1;
  if (step >= kStepsPerCycle) {
    // The eleventh step of a cycle brings one more at once and a new cycle starts: 12
    // steps in 33 ticks.
    step = 0;
    StepUnlessPaused();
  }
  GameClock.stepPhase.store(step, kRelaxed);
}

void ScrollAndFadeTick() {
  GameClock.pathFinderTicks.fetch_add(1, kRelaxed);
  MusicFadeTick();
  BusyPointerStep();
  ScrollStep();
  PointerCheck();
}

void ResetGameClock() {
  GameClockData& c = GameClock;
  for (std::atomic<int32_t>* f : {&c.tickPhase, &c.stepPhase, &c.aboutCountdown,
                                  &c.cursorCountdown, &c.speechClock, &c.heroFrameCountdown,
                                  &c.pointerCheckPhase})
    f->store(0, kRelaxed);
  c.lipSyncRunning.store(0, kRelaxed);
  c.textTimeout.store(0, kRelaxed);
  for (std::atomic<int16_t>& a : c.animaCountdowns) a.store(0, kRelaxed);
  for (std::atomic<int16_t>& p : c.personCountdowns) p.store(0, kRelaxed);
  c.periodicMacroCountdown.store(kPeriodicMacroStart, kRelaxed);
  c.pathFinderTicks.store(0, kRelaxed);
  c.busyPointerFrame.store(0, kRelaxed);
  c.scrolled.store(0, kRelaxed);
}

void PointerCheck() {
  const uint32_t mode = DisplayState.ModeFlags.load(kRelaxed);
  if (mode & 2) {
    InputState.PointerInside.store(1, kRelaxed);
    return;
  }
  if (!(mode & 1)) return;
  const int32_t phase = GameClock.pointerCheckPhase.load(kRelaxed) + 1;
  if (phase < kPointerCheckCalls) {
    GameClock.pointerCheckPhase.store(phase, kRelaxed);
    return;
  }
  GameClock.pointerCheckPhase.store(0, kRelaxed);
  const ScreenPointerQuery query = pointerQuery.load(kRelaxed);
  platform::DisplayRect r;
  int32_t x = 0, y = 0;
  if (!query || !query(r, x, y)) return;
  // The client area: inside the sizing frame and below the caption, which is one pixel
  // taller than its buttons.
  r.top += platform::GetSystemMetric(platform::Metric::CaptionY) +
           platform::GetSystemMetric(platform::Metric::SizeFrameY);
  r.left += platform::GetSystemMetric(platform::Metric::SizeFrameX);
  r.right -= platform::GetSystemMetric(platform::Metric::SizeFrameX);
  r.bottom -= platform::GetSystemMetric(platform::Metric::SizeFrameY);
  if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
    InputState.PointerInside.store(1, kRelaxed);
  } else {
    // No release reaches us out there; the middle button's word is left as it is.
    InputState.PointerInside.store(0, kRelaxed);
    InputState.buttons.store(0, kRelaxed);
    InputState.left.store(0, kRelaxed);
    InputState.right.store(0, kRelaxed);
  }
  // The window procedure shows or hides the system cursor on it.
  platform::PostMessage({platform::MsgKind::SetCursor});
}

void UsePathFinderTicks() { SetPathTickSource(&ReadPathFinderTicks); }

void SetScreenPointerQuery(ScreenPointerQuery query) { pointerQuery.store(query, kRelaxed); }
ScreenPointerQuery CurrentScreenPointerQuery() { return pointerQuery.load(kRelaxed); }
