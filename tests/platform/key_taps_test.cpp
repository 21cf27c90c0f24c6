// Key presses and short taps on the real backend, the whole way a key takes in the game: SDL's
// key and text events pushed into SDL's queue under the dummy video driver, taken in by the
// window's pump, kept by the keyboard device and applied by the input poll, then read as the
// game's loops read them (held keys, new presses, typed characters). Between two polls come
// presses and releases of several keys, and presses with their releases.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/window.h"
#include "shell/input.h"

namespace {

template <typename T>
void Renew(T& global) {
  global.~T();
  new (&global) T();
}

intptr_t Proc(const platform::Message& msg) { return platform::DefWindowProc(msg); }

// The keys the cases use: their SDL position, scan code and the name the logs give them.
struct Key {
  SDL_Scancode sdl;
  uint8_t scan;
  const char* name;
};
constexpr Key kF4{SDL_SCANCODE_F4, 0x3E, "F4"}, kF5{SDL_SCANCODE_F5, 0x3F, "F5"},
    kEsc{SDL_SCANCODE_ESCAPE, 0x01, "Esc"}, kM{SDL_SCANCODE_M, 0x32, "M"},
    kR{SDL_SCANCODE_R, 0x13, "R"}, kShift{SDL_SCANCODE_LSHIFT, 0x2A, "Shift"};

// One event as the X server's key gives it to SDL: a key-down with the text it types, or a
// key-up.
struct Event {
  bool down;
  Key key;
  const char* text = nullptr;
};
Event Down(Key k, const char* text = nullptr) { return {true, k, text}; }
Event Up(Key k) { return {false, k}; }

void Push(const Event& e) {
  SDL_Event k;
  std::memset(&k, 0, sizeof k);
  k.type = e.down ? SDL_KEYDOWN : SDL_KEYUP;
  k.key.state = e.down ? SDL_PRESSED : SDL_RELEASED;
  k.key.keysym.scancode = e.key.sdl;
  ASSERT_EQ(SDL_PushEvent(&k), 1) << SDL_GetError();
  if (!e.down || !e.text) return;
  SDL_Event t;
  std::memset(&t, 0, sizeof t);
  t.type = SDL_TEXTINPUT;
  std::strncpy(t.text.text, e.text, sizeof t.text.text - 1);
  ASSERT_EQ(SDL_PushEvent(&t), 1) << SDL_GetError();
}

// The window's pump, as a frame runs it: every event SDL holds is taken in.
void Pump() {
  platform::Message m;
  while (platform::PeekMessage(m) && platform::GetMessage(m)) platform::DispatchMessage(m);
}

// How a loop of the game reads the keys once per pass.
struct Reader {
  std::vector<Key> held;     // asked with IsKeyDown, as F4 opens the pause menu
  std::vector<Key> pressed;  // asked with KeyPressed, as F5 saves
  bool typed = false;        // reads the last character, as a dialog's name line does
};

// What the loop saw, pass by pass.
struct Seen {
  std::vector<std::string> states;  // the held keys and the last character, as they changed
  std::vector<std::string> presses;  // each new press reported, in order
  std::string typed;                 // the characters taken, each new one once
};

class KeyTaps : public ::testing::Test {
 protected:
  void SetUp() override {
    UnlockInput();
    Renew(InputState);
    ASSERT_NE(platform::CreateMainWindow("Vosk Quorvan", 640, 480, Proc), 0u);
    platform::ShowMainWindow();
    Pump();
    // No timer service: the test runs each poll itself, between the pumps it chooses.
    ASSERT_EQ(InitInput(1, nullptr), 0);
    ASSERT_EQ(InitKeyboard(), 0);
    SetInputActive(1);
  }
  void TearDown() override {
    CloseInput();
    platform::DestroyMainWindow();
    Pump();
    UnlockInput();
    Renew(InputState);
  }

  // Before each poll the events of one entry of `polls` come and the pump takes them in;
  // after it the reader reads. Polls go on until nothing waits any longer.
  static Seen Play(const std::vector<std::vector<Event>>& polls, const Reader& r) {
    Seen seen;
    uint8_t lastTyped = 0;
    // Pass 0 reads before any key came.
    for (size_t i = 0; i <= polls.size() + 20; ++i) {
      if (i > 0 && i <= polls.size())
        for (const Event& e : polls[i - 1]) Push(e);
      Pump();
      if (i > 0) PollInput();
      std::string state;
      for (const Key& k : r.held)
        if (IsKeyDown(k.scan)) state += std::string(state.empty() ? "" : "+") + k.name;
      if (r.typed) {
        const uint8_t c = GetLastKey();
        state += ":" + std::to_string(c);
        if (c != lastTyped && c != 0) seen.typed += char(c);
        lastTyped = c;
      }
      if (seen.states.empty() || seen.states.back() != state) seen.states.push_back(state);
      for (const Key& k : r.pressed)
        if (KeyPressed(k.scan)) seen.presses.push_back(k.name);
    }
    EXPECT_EQ(InputState.waitingCount, 0u) << "every event was applied";
    return seen;
  }
};

TEST_F(KeyTaps, PressesAndReleasesBetweenTwoPollsAllReachTheGameInOrder) {
  const struct {
    const char* name;
    std::vector<std::vector<Event>> polls;
    Reader reader;
    std::vector<std::string> states;  // after the state before any key
  } cases[] = {
      {"F4 down in one poll, up in the next", {{Down(kF4)}, {Up(kF4)}}, {{kF4}}, {"F4", ""}},
      {"F4 tapped inside one poll: the pause menu's test sees it held", {{Down(kF4), Up(kF4)}},
       {{kF4}}, {"F4", ""}},
      {"Esc tapped inside one poll, in a dialog that reads both", {{Down(kEsc), Up(kEsc)}},
       {{kEsc}, {}, true}, {"Esc:27", ":0"}},
      {"two keys down in one poll, both up in the next", {{Down(kM, "m"), Down(kR, "r")}, {Up(kM), Up(kR)}},
       {{kM, kR}, {}, true}, {"M:109", "M+R:114", ":0"}},
      {"two keys down, then the first up, in one poll", {{Down(kM, "m"), Down(kR, "r"), Up(kM)}, {Up(kR)}},
       {{kM, kR}, {}, true}, {"M:109", "M+R:114", ":0"}},
      {"a release, then another key's press, in one poll", {{Down(kM, "m")}, {Up(kM), Down(kR, "r")}, {Up(kR)}},
       {{kM, kR}, {}, true}, {"M:109", "R:114", ":0"}},
      {"a key tapped twice inside one poll", {{Down(kM, "m"), Up(kM), Down(kM, "m"), Up(kM)}},
       {{kM}, {}, true}, {"M:109", ":0", "M:109", ":0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Seen seen = Play(c.polls, c.reader);
    std::vector<std::string> want = {c.reader.typed ? ":0" : ""};
    want.insert(want.end(), c.states.begin(), c.states.end());
    EXPECT_EQ(seen.states, want);
  }
}

TEST_F(KeyTaps, ATapInsideOnePollIsANewPressAndTypesItsCharacter) {
  // F5 saves at its new press; two taps between two polls are two presses.
  EXPECT_EQ(Play({{Down(kF5), Up(kF5)}}, {{}, {kF5}}).presses, std::vector<std::string>{"F5"});
  EXPECT_EQ(Play({{Down(kF5), Up(kF5), Down(kF5), Up(kF5)}}, {{}, {kF5}}).presses,
            (std::vector<std::string>{"F5", "F5"}));
  // A name typed quickly, Shift and all, between two polls: every letter reaches the line,
  // the first one too.
  const std::vector<Event> name = {Down(kShift), Down(kM, "M"), Up(kM), Up(kShift),
                                   Down(kR, "r"), Up(kR)};
  EXPECT_EQ(Play({name}, {{}, {}, true}).typed, "Mr");
  // The same letters one poll apart.
  std::vector<std::vector<Event>> apart;
  for (const Event& e : name) apart.push_back({e});
  EXPECT_EQ(Play(apart, {{}, {}, true}).typed, "Mr");
}

}  // namespace
