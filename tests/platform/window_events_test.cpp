// The game window's events on the real backend: SDL's events pushed into SDL's queue under
// the dummy video driver, translated by the backend's pump and handled by the game's window
// procedure. Each mouse button sets its own bit and word; a move gives the back-buffer point;
// a focus loss and a minimise pause input, sound and timers (checked by what they do: no key
// taken, the sound stopped where it was, the tick standing still) and the focus's return
// resumes them; the system cursor is hidden over the window while it is active and shown
// otherwise.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "audio/sound.h"
#include "graphics/display.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "shell/app.h"
#include "shell/input.h"
#include "shell/timers.h"

namespace {

template <typename T>
void Renew(T& global) {
  global.~T();
  new (&global) T();
}

template <typename Pred>
bool WaitUntil(Pred pred, uint32_t timeoutMs) {
  const uint64_t end = platform::NowNs() + uint64_t{timeoutMs} * 1'000'000ull;
  while (!pred()) {
    if (platform::NowNs() > end) return false;
    platform::SleepMs(1);
  }
  return true;
}

void PushEvent(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

SDL_Event Blank(uint32_t type) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = type;
  return e;
}

SDL_Event Button(uint8_t button, bool down, int x = 100, int y = 120) {
  SDL_Event e = Blank(down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP);
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event WindowEvent(uint8_t what) {
  SDL_Event e = Blank(SDL_WINDOWEVENT);
  e.window.event = what;
  return e;
}

SDL_Event Motion(int x, int y) {
  SDL_Event e = Blank(SDL_MOUSEMOTION);
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

SDL_Event KeyDown(SDL_Scancode code) {
  SDL_Event e = Blank(SDL_KEYDOWN);
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = code;
  return e;
}

SDL_Event KeyUp(SDL_Scancode code) {
  SDL_Event e = Blank(SDL_KEYUP);
  e.key.state = SDL_RELEASED;
  e.key.keysym.scancode = code;
  return e;
}

// The backend's pump takes in what SDL holds; each message goes to the window procedure.
void Pump() {
  platform::Message m;
  while (platform::PeekMessage(m) && m.kind != platform::MsgKind::Paint) {
    platform::GetMessage(m);
    platform::DispatchMessage(m);
  }
}

int32_t SleepingYield() {
  platform::SleepMs(1);
  return 0;
}

class WindowEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    Renew(AppState);
    Renew(DisplayState);
    UnlockInput();
    Renew(InputState);
    AppState.AppWin = platform::CreateMainWindow("Vosk Quorvan", 640, 480, MainWndProc);
    ASSERT_NE(AppState.AppWin, 0u);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    ASSERT_EQ(InitTimers(&SleepingYield), 0);
    ASSERT_EQ(InitInput(AppState.AppWin, nullptr), 0);
    ASSERT_EQ(InitKeyboard(), 0);
    soundUp = InitSound(AppState.AppWin, nullptr, 44100) == 0;
    platform::ShowMainWindow();
    ASSERT_EQ(ProcessMessages(), 0);  // the first pass resumes what the activation marked
    InputState.PointerInside = 1;
  }
  void TearDown() override {
    ShutdownSound();
    CloseInput();
    CloseTimers();
    AppState.quit = 0;
    platform::DestroyMainWindow();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    platform::Message m;
    while (platform::PeekMessage(m) && m.kind != platform::MsgKind::Quit) platform::GetMessage(m);
    if (m.kind == platform::MsgKind::Quit) platform::GetMessage(m);
    UnlockInput();
    Renew(InputState);
    Renew(AppState);
    Renew(DisplayState);
  }

  // A key that comes now: true when the game's poll took it in as held.
  static bool KeyReachesTheGame(SDL_Scancode code, uint8_t scan) {
    PushEvent(KeyDown(code));
    Pump();
    PollInput();
    const bool held = IsKeyDown(scan) == 0x80;
    PushEvent(KeyUp(code));
    Pump();
    PollInput();
    return held;
  }

  bool soundUp = false;
};

TEST_F(WindowEvents, EachMouseButtonHasItsOwnMessage) {
  const struct {
    const char* name;
    uint8_t button;
    uint32_t bit;
    std::atomic<int32_t>* word;
  } buttons[] = {{"left", SDL_BUTTON_LEFT, 1, &InputState.left},
                 {"right", SDL_BUTTON_RIGHT, 2, &InputState.right},
                 {"middle", SDL_BUTTON_MIDDLE, 4, &InputState.middle}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.name);
    PushEvent(Button(b.button, true, 200, 150));
    Pump();
    EXPECT_EQ(InputState.buttons.load(), b.bit);
    for (const auto& other : buttons) EXPECT_EQ(other.word->load(), &other == &b ? int32_t(b.bit) : 0);
    // The click acts where its button went down, whatever moves came before it.
    EXPECT_EQ(InputState.mouseX.load(), 200) << "a press puts the mouse at its point";
    EXPECT_EQ(InputState.mouseY.load(), 150);
    PushEvent(Button(b.button, false, 200, 150));
    Pump();
    EXPECT_EQ(InputState.buttons.load(), 0u);
    EXPECT_EQ(b.word->load(), 0);
  }
  // The side buttons are no button of the game's.
  PushEvent(Button(SDL_BUTTON_X1, true));
  Pump();
  EXPECT_EQ(InputState.buttons.load(), 0u);
  PushEvent(Button(SDL_BUTTON_X1, false));
  Pump();
  // Two held together, released in the other order.
  PushEvent(Button(SDL_BUTTON_LEFT, true));
  PushEvent(Button(SDL_BUTTON_RIGHT, true));
  Pump();
  EXPECT_EQ(InputState.buttons.load(), 3u);
  PushEvent(Button(SDL_BUTTON_LEFT, false));
  Pump();
  EXPECT_EQ(InputState.buttons.load(), 2u);
  EXPECT_EQ(InputState.right.load(), 2);
  PushEvent(Button(SDL_BUTTON_RIGHT, false));
  Pump();
  EXPECT_EQ(InputState.buttons.load(), 0u);
}

TEST_F(WindowEvents, AMoveGivesThePointInTheBackBuffer) {
  const struct {
    int x, y;
    int32_t viewX, viewY;
    int32_t mouseX, mouseY;
  } rows[] = {
      {200, 150, 0, 0, 200, 150},
      {200, 150, 384, 0, 584, 150},   // the view scrolled right
      {639, 479, 384, 0, 1023, 479},  // the last pixel of the window
      {-5, 700, 100, 0, 100, 479},    // held to the window
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " view " << r.viewX);
    DisplayState.ViewX = r.viewX;
    DisplayState.ViewY = r.viewY;
    PushEvent(Motion(r.x, r.y));
    Pump();
    EXPECT_EQ(InputState.mouseX.load(), r.mouseX);
    EXPECT_EQ(InputState.mouseY.load(), r.mouseY);
  }
  DisplayState.ViewX = 0;
}

TEST_F(WindowEvents, FocusLossAndMinimisePauseInputSoundAndTimersUntilFocusReturns) {
  if (!soundUp) GTEST_SKIP() << "no sound device";
  // A long sound plays on channel 1 through every case.
  std::vector<uint8_t> samples(44100 * 2 * 20);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * 13 + 1);
  const SoundRecord record{uint32_t(samples.size()), 0, uint32_t(samples.size()), samples.data()};
  ASSERT_EQ(PlaySoundRecord(1, record, 64), 0);
  const platform::AudioBufferId id = SoundChannels[1].buffer.load();
  ASSERT_NE(id, 0u);
  auto playing = [id] {
    uint32_t status = 0;
    return platform::GetAudioBufferStatus(id, status) == platform::AudioResult::Ok &&
           (status & platform::kAudioStatusPlaying) != 0;
  };
  auto cursor = [id] {
    uint32_t at = 0;
    platform::GetAudioBufferPosition(id, at);
    return at;
  };
  ASSERT_TRUE(playing());

  const struct {
    const char* name;
    std::vector<uint8_t> away, back;
  } cases[] = {
      {"focus lost", {SDL_WINDOWEVENT_FOCUS_LOST}, {SDL_WINDOWEVENT_FOCUS_GAINED}},
      {"minimised", {SDL_WINDOWEVENT_MINIMIZED}, {SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_FOCUS_GAINED}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(KeyReachesTheGame(SDL_SCANCODE_F4, 0x3E)) << "active: keys come";
    for (uint8_t what : c.away) PushEvent(WindowEvent(what));
    Pump();
    EXPECT_EQ(AppState.active, 0);
    EXPECT_FALSE(playing()) << "the sound stops where it is";
    const uint32_t tick = CurrentTick(), at = cursor();
    EXPECT_FALSE(KeyReachesTheGame(SDL_SCANCODE_F5, 0x3F)) << "no key reaches the game";
    platform::SleepMs(60);  // twelve ticks' time
    EXPECT_EQ(CurrentTick(), tick) << "the tick stands still";
    EXPECT_EQ(cursor(), at) << "nothing is mixed";

    for (uint8_t what : c.back) PushEvent(WindowEvent(what));
    Pump();
    ASSERT_EQ(AppState.active, 1) << "the pump would stand still";
    EXPECT_EQ(AppState.shown, 1);
    EXPECT_FALSE(playing()) << "resumed by the pump's next pass, not by the message";
    ASSERT_EQ(ProcessMessages(), 0);
    EXPECT_TRUE(playing()) << "the sound plays on";
    EXPECT_TRUE(WaitUntil([&] { return CurrentTick() != tick; }, 5000))
        << "the tick runs again";
    EXPECT_TRUE(WaitUntil([&] { return cursor() != at; }, 5000)) << "mixing goes on";
    EXPECT_TRUE(KeyReachesTheGame(SDL_SCANCODE_F5, 0x3F)) << "keys come again";
  }
}

TEST_F(WindowEvents, TheSystemCursorIsHiddenOverTheActiveWindow) {
  const struct {
    const char* name;
    int32_t pointerInside;
    bool active;
    bool fileDialog;
    int shown;  // SDL_ShowCursor's answer afterwards
  } cases[] = {
      {"over the active window", 1, true, false, SDL_DISABLE},
      {"outside the window", 0, true, false, SDL_ENABLE},
      {"over the window, back from outside", 1, true, false, SDL_DISABLE},
      {"over an inactive window", 1, false, false, SDL_ENABLE},
      {"over the window while a file dialog is open", 1, true, true, SDL_ENABLE},
      {"over the window once the dialog is gone", 1, true, false, SDL_DISABLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InputState.PointerInside = c.pointerInside;
    DisplayState.FileDialogWindow = c.fileDialog ? 7u : 0u;
    if (!c.active) {
      PushEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
      Pump();
      ASSERT_EQ(AppState.active, 0);
    }
    PushEvent(Motion(300, 200));
    Pump();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), c.shown);
    if (!c.active) {
      PushEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
      Pump();
      ASSERT_EQ(AppState.active, 1) << "the pump would stand still";
      ASSERT_EQ(ProcessMessages(), 0);
    }
  }
  DisplayState.FileDialogWindow = 0;
}

}  // namespace
