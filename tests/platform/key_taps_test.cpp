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
  // Reads the last character, as a dialog reads Enter and its hot keys, and takes the typed
  // characters, as its name line does.
  bool typed = false;
};

// What the loop saw, pass by pass.
struct Seen {
  std::vector<std::string> states;  // the held keys and the last character, as they changed
  std::vector<std::string> presses;  // each new press reported, in order
  std::string typed;                 // the typed characters taken, in order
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
    uint32_t mark = TypedCount();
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
        for (uint8_t t; (t = NextTyped(mark)) != 0;) seen.typed += char(t);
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
      // R's press does not wait for M's character: the newest shows (the name line takes
      // both from the typed characters).
      {"two keys down in one poll, both up in the next", {{Down(kM, "m"), Down(kR, "r")}, {Up(kM), Up(kR)}},
       {{kM, kR}, {}, true}, {"M+R:114", ":0"}},
      {"two keys down, then the first up, in one poll", {{Down(kM, "m"), Down(kR, "r"), Up(kM)}, {Up(kR)}},
       {{kM, kR}, {}, true}, {"M+R:114", ":0"}},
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

namespace {

// The keyboard's scan codes as the game's key tables number them, for every key position
// SDL names that has one.
struct ScanCase {
  SDL_Scancode sdl;
  uint8_t scan;
};
constexpr ScanCase kScanCodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64}, {SDL_SCANCODE_F14, 0x65}, {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70}, {SDL_SCANCODE_INTERNATIONAL1, 0x73},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79}, {SDL_SCANCODE_INTERNATIONAL5, 0x7B},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D}, {SDL_SCANCODE_KP_EQUALS, 0x8D},
    {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD}, {SDL_SCANCODE_POWER, 0xDE}, {SDL_SCANCODE_SLEEP, 0xDF},
};

std::string HeldKeys() {
  std::string s;
  for (int code = 0; code < 250; ++code)
    if (IsKeyDown(uint8_t(code))) s += std::to_string(code) + " ";
  return s;
}

TEST_F(KeyTaps, EveryKeyReachesTheGameByItsScanCode) {
  for (const ScanCase& c : kScanCodes) {
    SCOPED_TRACE(SDL_GetScancodeName(c.sdl));
    Push(Down({c.sdl, c.scan, ""}));
    Pump();
    PollInput();
    EXPECT_EQ(HeldKeys(), std::to_string(c.scan) + " ") << "the key alone is held";
    EXPECT_EQ(KeyPressed(c.scan), 0x80) << "a new press";
    EXPECT_EQ(KeyPressed(c.scan), 0) << "seen once";
    Push(Up({c.sdl, c.scan, ""}));
    Pump();
    PollInput();
    EXPECT_EQ(HeldKeys(), "");
  }
  // The table above is the whole keyboard: every other position gives nothing.
  for (int k = 0; k < SDL_NUM_SCANCODES; ++k) {
    const SDL_Scancode key = static_cast<SDL_Scancode>(k);
    bool listed = false;
    for (const ScanCase& c : kScanCodes) listed = listed || c.sdl == key;
    if (listed) continue;
    Push(Down({key, 0, ""}));
    Pump();
    PollInput();
    EXPECT_EQ(HeldKeys(), "") << SDL_GetScancodeName(key) << " " << k;
    Push(Up({key, 0, ""}));
    Pump();
    PollInput();
  }
}

}  // namespace
