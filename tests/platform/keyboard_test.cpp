// The SDL keyboard: key positions to scan codes, typed characters in Windows-1252, the
// device buffer's rules, and the input-only pump under the dummy video driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/sdl/keyboard_sdl.h"

using platform::KeyEvent;
using platform::KeyStatus;
namespace sdl = platform::sdl;

namespace {

// Builds a key event by hand. The memset clears the fields not set here, so keysym.sym stays 0 and
// a case speaks only through the key's position, the modifier and lock state in `mod`, the repeat
// flag and the press state, which follows from `type`.
SDL_Event Key(uint32_t type, SDL_Scancode code, uint16_t mod = KMOD_NONE, bool repeat = false) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = type;
  e.key.keysym.scancode = code;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat ? 1 : 0;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  return e;
}

// The copy stops one byte short of the array and the memset has zeroed that last byte, so the text
// is terminated even when `utf8` is too long.
SDL_Event Text(const char* utf8) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  return e;
}

SDL_Event Focus(uint8_t event) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_WINDOWEVENT;
  e.window.event = event;
  return e;
}

// One pump's worth of events.
void Pump(const std::vector<SDL_Event>& events) {
  // Events go straight to the handler, not through SDL's queue, so tests using this helper need no
  // video subsystem and decide exactly which events share a pump.
  for (const SDL_Event& e : events) sdl::HandleKeyboardEvent(e);
  // Ending the pump settles a key-down still waiting for its text: it is reported with character
  // 0, and text in a later pump no longer reaches it.
  sdl::EndKeyboardPump();
}

// Reads with room for a whole device buffer, so one call takes all that waits and the next
// comparison starts from nothing. The status is checked with EXPECT because gtest's ASSERT macros
// cannot be used in a function that returns a value.
std::vector<KeyEvent> ReadAll() {
  KeyEvent buffer[platform::kKeyBufferSize];
  uint32_t n = 0;
  EXPECT_EQ(platform::ReadKeyEvents(buffer, platform::kKeyBufferSize, n), KeyStatus::Ok);
  return std::vector<KeyEvent>(buffer, buffer + n);
}

// Turns events into text, so a failed comparison prints both sequences readably and "no events" is
// simply the empty string. {0x1E, 0x80, 'A'} becomes "+1E:41 " and its release "-1E:00 ". The sign
// only tells zero from nonzero `data`.
std::string Show(const std::vector<KeyEvent>& events) {
  std::string s;
  char one[32];
  for (const KeyEvent& e : events) {
    std::snprintf(one, sizeof one, "%s%02X:%02X ", e.data ? "+" : "-", e.scan, e.character);
    s += one;
  }
  return s;
}

// Gives each test an open, acquired keyboard in a focused window. Focus has to come first, since
// AcquireKeyboard refuses while the window lacks it.
class SdlKeyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    Pump({Focus(SDL_WINDOWEVENT_FOCUS_GAINED)});
    ASSERT_TRUE(platform::OpenKeyboard(1));
    ASSERT_TRUE(platform::AcquireKeyboard());
  }
  void TearDown() override {
    platform::CloseKeyboard();
    // Restores focus even when a test stopped while it was lost. The input-only pump test acquires
    // the keyboard without sending a focus event of its own.
    Pump({Focus(SDL_WINDOWEVENT_FOCUS_GAINED)});
  }
};

// ---------------------------------------------------------------- scan codes

TEST(SdlScanCodes, KeysTheGameReadsHaveTheirScanCodes) {
  // Keys that come in pairs differ by the high bit: Return is 0x1C and keypad Enter 0x9C, left
  // Ctrl 0x1D and right Ctrl 0x9D. The last row fixes 0 as the answer for a position without a
  // scan code.
  const struct {
    SDL_Scancode key;
    uint8_t scan;
  } cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01},   {SDL_SCANCODE_1, 0x02},        {SDL_SCANCODE_0, 0x0B},
      {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},     {SDL_SCANCODE_Q, 0x10},
      {SDL_SCANCODE_Y, 0x15},        {SDL_SCANCODE_P, 0x19},        {SDL_SCANCODE_RETURN, 0x1C},
      {SDL_SCANCODE_LCTRL, 0x1D},    {SDL_SCANCODE_A, 0x1E},        {SDL_SCANCODE_L, 0x26},
      {SDL_SCANCODE_LSHIFT, 0x2A},   {SDL_SCANCODE_Z, 0x2C},        {SDL_SCANCODE_M, 0x32},
      {SDL_SCANCODE_RSHIFT, 0x36},   {SDL_SCANCODE_LALT, 0x38},     {SDL_SCANCODE_SPACE, 0x39},
      {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B},       {SDL_SCANCODE_F4, 0x3E},
      {SDL_SCANCODE_F10, 0x44},      {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_KP_7, 0x47},
      {SDL_SCANCODE_KP_5, 0x4C},     {SDL_SCANCODE_KP_1, 0x4F},     {SDL_SCANCODE_KP_0, 0x52},
      {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_F11, 0x57},     {SDL_SCANCODE_F12, 0x58},
      {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D},    {SDL_SCANCODE_KP_DIVIDE, 0xB5},
      {SDL_SCANCODE_RALT, 0xB8},     {SDL_SCANCODE_HOME, 0xC7},     {SDL_SCANCODE_UP, 0xC8},
      {SDL_SCANCODE_PAGEUP, 0xC9},   {SDL_SCANCODE_LEFT, 0xCB},     {SDL_SCANCODE_RIGHT, 0xCD},
      {SDL_SCANCODE_END, 0xCF},      {SDL_SCANCODE_DOWN, 0xD0},     {SDL_SCANCODE_PAGEDOWN, 0xD1},
      {SDL_SCANCODE_INSERT, 0xD2},   {SDL_SCANCODE_DELETE, 0xD3},   {SDL_SCANCODE_UNKNOWN, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sdl::ToKeyScanCode(c.key), c.scan) << SDL_GetScancodeName(c.key);
}

TEST(SdlScanCodes, NoTwoKeysShareAScanCode) {
  std::map<uint8_t, std::string> seen;
  for (int k = 0; k < SDL_NUM_SCANCODES; ++k) {
    const SDL_Scancode key = static_cast<SDL_Scancode>(k);
    const uint8_t scan = sdl::ToKeyScanCode(key);
    if (scan == 0 || key == SDL_SCANCODE_NONUSHASH) continue;  // the same key as backslash
    // emplace leaves an existing entry alone, so on a clash `it` still points at the first key
    // with that code and the message can name both.
    auto [it, fresh] = seen.emplace(scan, SDL_GetScancodeName(key));
    EXPECT_TRUE(fresh) << SDL_GetScancodeName(key) << " and " << it->second << " both give "
                       << int(scan);
  }
  // Without this floor, a mapping that returned 0 for every key would pass the loop, which skips
  // zeros.
  EXPECT_GE(seen.size(), 100u) << "the whole keyboard is mapped";
}

// ---------------------------------------------------------------- characters

TEST_F(SdlKeyboard, KeyDownsTypeTheirCharacter) {
  // Enter, Backspace, Esc and Tab have no text event here, so their characters must come from the
  // key itself. Keypad digits need the Num Lock bit as well as the text. Text that does not make
  // exactly one Windows-1252 byte gives 0, since an event carries a single character.
  const struct {
    const char* name;
    SDL_Scancode key;
    uint16_t mod;
    const char* text;  // the text event that follows the key-down, if any
    uint8_t character;
  } cases[] = {
      {"keypad 7, Num Lock on", SDL_SCANCODE_KP_7, KMOD_NUM, "7", '7'},
      {"keypad 7, Num Lock off", SDL_SCANCODE_KP_7, KMOD_NONE, nullptr, 0},
      {"keypad 7, Num Lock off: the event's lock state wins over text", SDL_SCANCODE_KP_7, KMOD_NONE, "7", 0},
      {"keypad period, Num Lock on", SDL_SCANCODE_KP_PERIOD, KMOD_NUM, ".", '.'},
      {"keypad Enter, Num Lock on", SDL_SCANCODE_KP_ENTER, KMOD_NUM, nullptr, 13},
      {"keypad Enter, Num Lock off", SDL_SCANCODE_KP_ENTER, KMOD_NONE, nullptr, 13},
      {"keypad divide", SDL_SCANCODE_KP_DIVIDE, KMOD_NONE, "/", '/'},
      {"keypad plus types by its text", SDL_SCANCODE_KP_PLUS, KMOD_NONE, "+", '+'},
      {"a", SDL_SCANCODE_A, KMOD_NONE, "a", 'a'},
      {"Shift+a", SDL_SCANCODE_A, KMOD_LSHIFT, "A", 'A'},
      {"Return", SDL_SCANCODE_RETURN, KMOD_NONE, nullptr, 13},
      {"Backspace", SDL_SCANCODE_BACKSPACE, KMOD_NONE, nullptr, 8},
      {"Esc", SDL_SCANCODE_ESCAPE, KMOD_NONE, nullptr, 27},
      {"Tab", SDL_SCANCODE_TAB, KMOD_NONE, nullptr, 9},
      {"e acute", SDL_SCANCODE_E, KMOD_RALT, "\xC3\xA9", 0xE9},
      {"euro sign", SDL_SCANCODE_E, KMOD_RALT, "\xE2\x82\xAC", 0x80},
      {"a letter outside the code page", SDL_SCANCODE_A, KMOD_RALT, "\xC4\x85", 0},
      {"two characters at once", SDL_SCANCODE_A, KMOD_NONE, "\xC2\xB4" "a", 0},
      {"a key that types nothing", SDL_SCANCODE_F1, KMOD_NONE, nullptr, 0},
      {"Shift alone", SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, nullptr, 0},
  };
  for (const auto& c : cases) {
    std::vector<SDL_Event> events = {Key(SDL_KEYDOWN, c.key, c.mod)};
    if (c.text) events.push_back(Text(c.text));
    // The release follows in the same pump, so the key-down must already have its character when
    // the key-up is stored. A key-up carries character 0.
    events.push_back(Key(SDL_KEYUP, c.key, c.mod));
    Pump(events);
    const uint8_t scan = sdl::ToKeyScanCode(c.key);
    EXPECT_EQ(Show(ReadAll()), Show({{scan, 0x80, c.character}, {scan, 0, 0}})) << c.name;
  }
}

TEST(SdlText, OneUtf8CharacterBecomesOneWindows1252Byte) {
  // C3 A9 decodes to (0x03 << 6) | 0x29 = 0xE9, which Windows-1252 keeps as it is, while E2 82 AC
  // is U+20AC and moves to 0x80. The zeros cover characters outside the code page, a cut-off
  // sequence (C3), a lone continuation byte (A9), an overlong form (C0 80), a surrogate (ED A0 80)
  // and more than one character.
  const struct {
    const char* utf8;
    uint8_t byte;
  } cases[] = {
      {"A", 'A'},          {"~", '~'},           {"\xC2\xA0", 0xA0},   {"\xC3\xA9", 0xE9},
      {"\xC3\xBF", 0xFF},  {"\xE2\x82\xAC", 0x80}, {"\xC5\xA0", 0x8A}, {"\xC5\xB8", 0x9F},
      {"\xE2\x84\xA2", 0x99},
      {"", 0},             {"\x7F", 0},          {"\xC2\x80", 0},      // C1 controls are no typing
      {"\xC2\x81", 0},     {"\xC4\x85", 0},      {"\xF0\x9F\x98\x80", 0},
      {"\xC3", 0},         {"\xA9", 0},          {"\xC0\x80", 0},      {"\xED\xA0\x80", 0},
      {"ab", 0},
  };
  for (const auto& c : cases) {
    std::string hex;
    // The cast keeps bytes above 0x7F from printing as negative numbers where char is signed; C3
    // A9 is listed as 195 169.
    for (const char* p = c.utf8; *p; ++p) hex += std::to_string(static_cast<unsigned char>(*p)) + " ";
    EXPECT_EQ(sdl::Utf8ToWindows1252(c.utf8), c.byte) << "bytes " << hex;
  }
}

// ---------------------------------------------------------------- the buffer

TEST_F(SdlKeyboard, TextBelongsToTheKeyDownItFollows) {
  Pump({Key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT), Key(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_LSHIFT),
        Text("A")});
  // A's key-down settles Shift's with character 0, so the text goes to the latest key-down only.
  EXPECT_EQ(Show(ReadAll()), Show({{0x2A, 0x80, 0}, {0x1E, 0x80, 'A'}}));

  // Auto-repeat is no new key-down, and its text types nothing.
  Pump({Key(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_NONE, true), Text("a"), Text("b"),
        Key(SDL_KEYUP, SDL_SCANCODE_A)});
  // Only the release is left: the repeat stores nothing, and neither text attaches to the A read
  // earlier.
  EXPECT_EQ(Show(ReadAll()), Show({{0x1E, 0, 0}}));

  // A key-down whose text has not come by the end of the pump goes without it.
  Pump({Key(SDL_KEYDOWN, SDL_SCANCODE_B)});
  Pump({Text("b")});
  EXPECT_EQ(Show(ReadAll()), Show({{0x30, 0x80, 0}}));

  Pump({Key(SDL_KEYDOWN, SDL_SCANCODE_UNKNOWN), Text("x")});
  EXPECT_EQ(Show(ReadAll()), "") << "keys without a scan code are not reported";
}

TEST_F(SdlKeyboard, EventsReachTheBufferOnlyWhileAcquired) {
  platform::UnacquireKeyboard();
  Pump({Key(SDL_KEYDOWN, SDL_SCANCODE_A), Text("a")});
  KeyEvent e[platform::kKeyBufferSize];
  // Starts at a value no read would give, so the check for 0 shows that a refused read still
  // writes the count.
  uint32_t n = 99;
  EXPECT_EQ(platform::ReadKeyEvents(e, platform::kKeyBufferSize, n), KeyStatus::NotAcquired);
  EXPECT_EQ(n, 0u);
  ASSERT_TRUE(platform::AcquireKeyboard());
  EXPECT_EQ(Show(ReadAll()), "") << "what came while unacquired is gone";

  // This key is left unread on purpose, so that there is something for unacquiring to throw away.
  Pump({Key(SDL_KEYDOWN, SDL_SCANCODE_A), Text("a")});
  platform::UnacquireKeyboard();
  ASSERT_TRUE(platform::AcquireKeyboard());
  EXPECT_EQ(Show(ReadAll()), "") << "unacquiring empties the buffer";
}

TEST_F(SdlKeyboard, LosingFocusLosesTheKeyboardUntilFocusReturns) {
  // One event lies on each side of the focus loss: the press was stored while the keyboard was
  // held, the release comes after. Neither may turn up once it is acquired again.
  Pump({Key(SDL_KEYDOWN, SDL_SCANCODE_A), Text("a"), Focus(SDL_WINDOWEVENT_FOCUS_LOST),
        Key(SDL_KEYUP, SDL_SCANCODE_A)});
  KeyEvent e[platform::kKeyBufferSize];
  uint32_t n = 0;
  EXPECT_EQ(platform::ReadKeyEvents(e, platform::kKeyBufferSize, n), KeyStatus::InputLost);
  EXPECT_FALSE(platform::AcquireKeyboard()) << "a window without focus cannot have the keyboard";
  // The refused acquire must not change the status: a reader still sees InputLost, not
  // NotAcquired.
  EXPECT_EQ(platform::ReadKeyEvents(e, platform::kKeyBufferSize, n), KeyStatus::InputLost);

  Pump({Focus(SDL_WINDOWEVENT_FOCUS_GAINED)});
  ASSERT_TRUE(platform::AcquireKeyboard());
  EXPECT_EQ(Show(ReadAll()), "") << "the events around the loss are gone";
  Pump({Key(SDL_KEYDOWN, SDL_SCANCODE_B), Text("b")});
  EXPECT_EQ(Show(ReadAll()), Show({{0x30, 0x80, 'b'}}));
}

// Seventeen events, nine presses and eight releases, go into a buffer that keeps 16, so the first
// press falls out and the rest starts with a release. Text events take no place of their own; they
// fill in the character of their press, also for the last one, which arrives when the buffer is
// full. The read still reports Ok.
TEST_F(SdlKeyboard, AFullBufferDropsItsOldestEvent) {
  std::vector<SDL_Event> events;
  std::vector<KeyEvent> newest;
  for (int i = 0; i < 17; ++i) {
    const bool down = i % 2 == 0;
    events.push_back(Key(down ? SDL_KEYDOWN : SDL_KEYUP, SDL_SCANCODE_SPACE));
    if (down) events.push_back(Text(" "));
    if (i > 0) newest.push_back({0x39, uint8_t(down ? 0x80 : 0), uint8_t(down ? ' ' : 0)});
  }
  Pump(events);
  EXPECT_EQ(Show(ReadAll()), Show(newest));
  Pump({Key(SDL_KEYUP, SDL_SCANCODE_SPACE)});
  EXPECT_EQ(Show(ReadAll()), Show({{0x39, 0, 0}})) << "the buffer works on after an overflow";
}

TEST_F(SdlKeyboard, ReadsTakeAtMostTheirCapacity) {
  Pump({Key(SDL_KEYDOWN, SDL_SCANCODE_A), Key(SDL_KEYDOWN, SDL_SCANCODE_B), Key(SDL_KEYUP, SDL_SCANCODE_A)});
  KeyEvent e[2];
  uint32_t n = 0;
  ASSERT_EQ(platform::ReadKeyEvents(e, 2, n), KeyStatus::Ok);
  // The braces build a vector from the pointer pair, so just the `n` events read are compared. The
  // third event stays queued for the next read.
  EXPECT_EQ(Show({e, e + n}), Show({{0x1E, 0x80, 0}, {0x30, 0x80, 0}}));
  EXPECT_EQ(Show(ReadAll()), Show({{0x1E, 0, 0}}));
}

// ---------------------------------------------------------------- input-only pump

TEST(SdlPumpInputOnly, TakesKeysAndLeavesEverythingElseQueued) {
  // The final 0 keeps a video driver already chosen in the environment.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  // Drops whatever starting the video subsystem or earlier tests left queued, so the counts below
  // see only the three events pushed here.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  ASSERT_TRUE(platform::OpenKeyboard(1));
  ASSERT_TRUE(platform::AcquireKeyboard());

  SDL_Event down = Key(SDL_KEYDOWN, SDL_SCANCODE_KP_7, KMOD_NUM), text = Text("7");
  SDL_Event motion;
  std::memset(&motion, 0, sizeof motion);
  motion.type = SDL_MOUSEMOTION;
  ASSERT_EQ(SDL_PushEvent(&down), 1);
  // The mouse move sits between the key-down and its text, so the pump has to pick out the
  // keyboard events around it and still join the two.
  ASSERT_EQ(SDL_PushEvent(&motion), 1);
  ASSERT_EQ(SDL_PushEvent(&text), 1);
  platform::PumpInputOnly();

  EXPECT_EQ(Show(ReadAll()), Show({{0x47, 0x80, '7'}}));
  SDL_Event left[4];
  EXPECT_EQ(SDL_PeepEvents(left, 4, SDL_PEEKEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION), 1)
      << "the pump still has the mouse move to handle";
  // The range from SDL_KEYDOWN to SDL_TEXTINPUT also spans key-ups and text editing, and
  // SDL_PEEKEVENT only looks, so neither check changes the queue.
  EXPECT_EQ(SDL_PeepEvents(left, 4, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_TEXTINPUT), 0);

  platform::CloseKeyboard();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
