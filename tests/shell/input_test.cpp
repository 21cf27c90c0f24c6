// Keyboard and mouse input on the test backend: the poll on slot 4 with scripted device
// batches, press flags, the either-side keys, WaitKey, set-up and close, the mouse.
#include <algorithm>
#include <string>
#include <vector>

#include "shell_fixture.h"

using platform::KeyEvent;
using platform::MsgKind;

namespace {

// Keys of the scripts: a letter names a key; "+A" is its key-down, "-A" its key-up.
struct ScriptKey {
  char name;
  uint8_t scan;
  uint8_t character;
};
constexpr ScriptKey kScriptKeys[] = {
    {'A', 0x1E, 'a'}, {'B', 0x30, 'b'}, {'S', 0x2A, 0}, {'F', 0x3E, 0}};  // F: F4
constexpr uint8_t kA = 0x1E;

std::vector<KeyEvent> Events(const std::string& script) {
  std::vector<KeyEvent> out;
  for (size_t i = 0; i + 1 < script.size(); ++i) {
    if (script[i] != '+' && script[i] != '-') continue;
    for (const ScriptKey& k : kScriptKeys)
      if (k.name == script[i + 1])
        out.push_back(script[i] == '+' ? KeyEvent{k.scan, 0x80, k.character}
                                       : KeyEvent{k.scan, 0, 0});
  }
  return out;
}

// One pass of slot 4 (InputTest::Poll, for the helpers outside the fixture).
void InputTest_Poll(const std::string& batch);

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Each pass of a wait moves time by 1 ms, so the input poll keeps running during waits.
int32_t quitAnswer = 0;
int yields = 0;
int32_t StepYield() {
  ++yields;
  fake::Advance(1);
  return quitAnswer;
}

class InputTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    quitAnswer = 0;
    yields = 0;
  }

  // Timers, input and the keyboard as start-up leaves them, then the first activation.
  static void StartInput() {
    ASSERT_EQ(InitTimers(&StepYield), 0);
    ASSERT_EQ(InitInput(1, &StepYield), 0);
    ASSERT_EQ(InitKeyboard(), 0);
    SetInputActive(1);
  }
  // Exactly one pass of slot 4, which runs every 40 ms from 1 ms after its start.
  static void Poll(const std::string& batch = "") {
    if (!batch.empty()) fake::QueueKeyEvents(Events(batch));
    fake::Advance(40);
  }
  static uint8_t Held(uint8_t scan) { return InputState.held[scan].load(); }
  static uint8_t Press(uint8_t scan) { return InputState.press[scan].load(); }
};

void InputTest_Poll(const std::string& batch) {
  if (!batch.empty()) fake::QueueKeyEvents(Events(batch));
  fake::Advance(40);
}

// ---------------------------------------------------------------- the poll

enum class Before { Nothing, Reactivate, Pause, Resume, Lock, Unlock, Lose, LoseAndRefuse, Allow };

// One poll: what happens before it, the batch the device holds for it, and key A after it.
struct PollRow {
  Before before;
  std::string batch;
  uint8_t held, press;
  int pressed;  // KeyPressed(A) after the poll; -1: not asked
  uint8_t last;
};
struct PollCase {
  const char* name;
  std::vector<PollRow> rows;
};

TEST_F(InputTest, PollSequences) {
  using B = Before;
  const PollCase cases[] = {
      {"a tap within one poll is a press, and its release comes with the next poll",
       {{B::Nothing, "+A -A", 0x80, 2, 0x80, 'a'}, {B::Nothing, "", 0, 0, 0, 0}}},
      {"a held key is reported once",
       {{B::Nothing, "+A", 0x80, 2, 0x80, 'a'}, {B::Nothing, "", 0x80, 1, 0, 'a'}, {B::Nothing, "", 0x80, 1, 0, 'a'}}},
      {"released and pressed again is reported again",
       {{B::Nothing, "+A", 0x80, 2, 0x80, 'a'}, {B::Nothing, "-A", 0, 0, 0, 0}, {B::Nothing, "+A", 0x80, 2, 0x80, 'a'}}},
      {"re-activation forgets held keys but keeps press flags until the next release",
       {{B::Nothing, "+A", 0x80, 2, -1, 'a'},
        {B::Reactivate, "", 0, 2, 0, 'a'},
        {B::Nothing, "+A", 0x80, 1, 0, 'a'},
        {B::Nothing, "-A", 0, 0, 0, 0},
        {B::Nothing, "+A", 0x80, 2, 0x80, 'a'}}},
      {"events wait unread while paused", {{B::Pause, "+A", 0, 0, -1, 0}, {B::Resume, "", 0x80, 2, 0x80, 'a'}}},
      {"events wait unread while locked",
       {{B::Lock, "+A", 0, 0, -1, 0}, {B::Nothing, "", 0, 0, -1, 0}, {B::Unlock, "", 0x80, 2, 0x80, 'a'}}},
      {"lost input is acquired again and read in the same poll", {{B::Lose, "+A", 0x80, 2, 0x80, 'a'}}},
      {"lost input that cannot be acquired is read by a later poll",
       {{B::LoseAndRefuse, "+A", 0, 0, -1, 0}, {B::Allow, "", 0x80, 2, 0x80, 'a'}}},
      {"sixteen events between polls are read, each key's first of them at once",
       {{B::Nothing, "+A" + Repeat(" +B -B", 7) + " +B", 0x80, 2, 0x80, 'b'}}},
      {"a seventeenth event drops the oldest",
       {{B::Nothing, "+A" + Repeat(" +B -B", 8), 0, 0, 0, 'b'}}},
  };
  for (const PollCase& c : cases) {
    ResetShellGlobals();
    StartInput();
    for (size_t i = 0; i < c.rows.size(); ++i) {
      const PollRow& r = c.rows[i];
      switch (r.before) {
        case B::Nothing: break;
        case B::Reactivate: SetInputActive(0); SetInputActive(1); break;
        case B::Pause: SetInputActive(0); break;
        case B::Resume: SetInputActive(1); break;
        case B::Lock: LockInput(); break;
        case B::Unlock: UnlockInput(); break;
        case B::Lose: fake::LoseKeyboard(); break;
        case B::LoseAndRefuse: fake::LoseKeyboard(); fake::FailKeyboardAcquire(true); break;
        case B::Allow: fake::FailKeyboardAcquire(false); break;
      }
      Poll(r.batch);
      SCOPED_TRACE(std::string(c.name) + ", poll " + std::to_string(i + 1));
      EXPECT_EQ(Held(kA), r.held);
      EXPECT_EQ(Press(kA), r.press);
      if (r.pressed >= 0) {
        EXPECT_EQ(KeyPressed(kA), r.pressed);
      }
      EXPECT_EQ(GetLastKey(), r.last);
    }
    EXPECT_EQ(InputState.polling, 0) << c.name;
  }
}

// What a loop that reads the keys `looks` (and, with `typed`, the last character) once after
// every poll sees, as long as it changes: the keys down (A, B, S) and the last character.
std::vector<std::string> SeenByALoop(const std::vector<std::string>& batches, const std::string& looks,
                                     bool typed, int polls = 60) {
  std::vector<std::string> seen;
  for (int i = 0; i < polls; ++i) {
    InputTest_Poll(i < int(batches.size()) ? batches[size_t(i)] : "");
    std::string now;
    for (const ScriptKey& k : kScriptKeys)
      if (looks.find(k.name) != std::string::npos && IsKeyDown(k.scan)) now += k.name;
    if (typed) {
      const uint8_t c = GetLastKey();
      now += ":" + (c ? std::string(1, char(c)) : std::string("0"));
    }
    if (seen.empty() || seen.back() != now) seen.push_back(now);
  }
  return seen;
}

TEST_F(InputTest, EveryEventBetweenTwoPollsReachesTheGameInOrder) {
  std::vector<std::string> sixteen, seventeen;
  for (int i = 0; i < 7; ++i) sixteen.insert(sixteen.end(), {"AB:b", "A:0"});
  sixteen.push_back("AB:b");
  for (int i = 0; i < 8; ++i) seventeen.insert(seventeen.end(), {"B:b", ":0"});
  const struct {
    const char* name;
    std::vector<std::string> batches;  // one for each poll
    std::string looks;
    bool typed;
    std::vector<std::string> seen;
  } cases[] = {
      {"a tap", {"+A -A"}, "AB", true, {"A:a", ":0"}},
      {"a tap to a loop that only asks for the key", {"+A -A"}, "A", false, {"A", ""}},
      {"a tap to a loop that only reads characters", {"+A -A"}, "", true, {":a", ":0"}},
      {"two taps of one key", {"+A -A +A -A"}, "A", true, {"A:a", ":0", "A:a", ":0"}},
      // Each key's own change is seen; B's press does not wait for A's character.
      {"two keys rolled over", {"+A +B -A -B"}, "AB", true, {"AB:b", ":0"}},
      {"the same, one poll apart", {"+A", "+B", "-A", "-B"}, "AB", true, {"A:a", "AB:b", "B:0", ":0"}},
      // The newest character shows: B's press hides A's, and A's release, which nothing saw
      // pressed, waits its five polls (every character is in the typed ones, below).
      {"typed characters to a loop that reads nothing else", {"+A -A +B -B +A -A"}, "", true,
       {":b", ":0", ":a", ":0"}},
      {"one character typed three times", {"+A -A +A -A +A -A"}, "", true,
       {":a", ":0", ":a", ":0", ":a", ":0"}},
      {"Shift and a letter: nothing hidden, so nothing waits", {"+S +A -A -S"}, "ABS", true,
       {"AS:a", ":0"}},
      {"sixteen events", {"+A" + Repeat(" +B -B", 7) + " +B"}, "AB", true, sixteen},
      {"a seventeenth drops the oldest; the device reads on", {"+A" + Repeat(" +B -B", 8)}, "AB", true,
       seventeen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetShellGlobals();
    StartInput();
    std::vector<std::string> want = c.seen;
    want.insert(want.begin(), c.typed ? ":0" : "");  // before the first event
    std::vector<std::string> got = SeenByALoop(c.batches, c.looks, c.typed);
    got.insert(got.begin(), c.typed ? ":0" : "");
    got.erase(std::unique(got.begin(), got.end()), got.end());
    EXPECT_EQ(got, want);
    EXPECT_EQ(InputState.waitingCount, 0u) << "nothing is left waiting";
  }
}

TEST_F(InputTest, ABurstOfTypingFasterThanTheLoopReadsIsKeptWhole) {
  StartInput();
  // Three full device buffers of taps, one each poll, to a loop that takes the typed
  // characters as a dialog's name line does.
  std::string typed;
  uint32_t mark = TypedCount();
  for (int i = 0; i < 60; ++i) {
    Poll(i < 3 ? Repeat("+A -A +B -B ", 4) : "");
    for (uint8_t c; (c = NextTyped(mark)) != 0;) typed += char(c);
  }
  EXPECT_EQ(typed, Repeat("ab", 12));
}

TEST_F(InputTest, TheTypedCharactersKeepEveryKeyDownInOrderFromAPress) {
  StartInput();
  // Read by nobody while they come, as during the wait before a dialog shows: F4 stands for
  // the key that asked for it.
  Poll("+A -A +F -F +B -B");
  Poll("+A +B -A -B");
  const uint32_t f4 = TypedCountAtPress(0x3E);
  EXPECT_EQ(f4, 1u) << "one character was typed before F4 went down";
  uint32_t mark = f4;
  std::string after;
  for (uint8_t c; (c = NextTyped(mark)) != 0;) after += char(c);
  EXPECT_EQ(after, "bab") << "every character typed after F4, in order";
  EXPECT_EQ(NextTyped(mark), 0) << "none is taken twice";
  // Only the newest 64 are kept: 70 taps more, each looked at after its poll.
  std::string all = "abab";
  for (int i = 0; i < 70; ++i) {
    Poll(i % 2 == 0 ? "+A -A" : "+B -B");
    all += i % 2 == 0 ? 'a' : 'b';
    IsKeyDown(kA);
    IsKeyDown(0x30);
  }
  mark = f4;
  std::string kept;
  for (uint8_t c; (c = NextTyped(mark)) != 0;) kept += char(c);
  EXPECT_EQ(kept, all.substr(all.size() - 64));
}

TEST_F(InputTest, AKeyThatNothingReadsHoldsOnlyItsOwnNextChange) {
  StartInput();
  // Nothing asks for A or reads a character; the loop asks for B only.
  Poll("+A -A +B -B");
  EXPECT_EQ(IsKeyDown(0x30), 0x80) << "B's press passes A's waiting release at once";
  for (int polls = 1; polls <= 5; ++polls) {
    EXPECT_EQ(Held(kA), 0x80) << "A's release waits, poll " << polls;
    Poll();
  }
  EXPECT_EQ(Held(kA), 0) << "at the fifth poll after the one that read it, 200 ms later";
  EXPECT_EQ(Press(kA), 0);
  EXPECT_EQ(IsKeyDown(0x30), 0) << "B's release followed once B was seen down";
}

TEST_F(InputTest, AStrayLetterHoldsUpNoOtherKey) {
  // The loop asks only for F4 after every poll, as the game's frames do; nothing reads the
  // letter or its character.
  const struct {
    const char* name;
    std::vector<std::string> batches;
    int seenAtPoll;
  } cases[] = {
      {"a letter tapped, F4 a poll later", {"+A -A", "+F"}, 2},
      {"a letter tapped and F4 in one poll", {"+A -A +F"}, 1},
      {"a letter held, F4 a poll later", {"+A", "+F"}, 2},
      {"two letters rolled over, then F4", {"+A +B -A -B", "+F"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetShellGlobals();
    StartInput();
    int seen = 0;
    for (int poll = 1; poll <= 10 && seen == 0; ++poll) {
      Poll(poll <= int(c.batches.size()) ? c.batches[size_t(poll - 1)] : "");
      if (IsKeyDown(0x3E)) seen = poll;
    }
    EXPECT_EQ(seen, c.seenAtPoll);
  }
}

TEST_F(InputTest, WaitingEventsAreDroppedWhenTheWindowComesBack) {
  StartInput();
  Poll("+A -A");
  EXPECT_EQ(Held(kA), 0x80);
  // Away and back before anything looked: the release waits no longer, and no stale event
  // comes after the held keys were cleared.
  SetInputActive(0);
  SetInputActive(1);
  Poll("+B");
  EXPECT_EQ(Held(kA), 0);
  EXPECT_EQ(InputState.waitingCount, 0u);
  EXPECT_EQ(IsKeyDown(0x30), 0x80) << "what came after the return is read at once";
}

TEST_F(InputTest, LastCharacterIsThatOfTheNewestEvent) {
  const struct {
    const char* batch;
    uint8_t last;
  } cases[] = {
      {"+A", 'a'},
      {"+A +S", 0},     // a key that types nothing
      {"+A +B -A", 0},  // any release
      {"+S +A", 'a'},
  };
  StartInput();
  // The events come one look after another; a reader of characters looks at every poll.
  auto pollAll = [](const std::string& batch) {
    Poll(batch);
    for (int i = 0; i < 10 && InputState.waitingCount > 0; ++i) {
      GetLastKey();
      Poll();
    }
  };
  for (const auto& c : cases) {
    pollAll(c.batch);
    EXPECT_EQ(GetLastKey(), c.last) << c.batch;
    EXPECT_EQ(GetLastKey(), c.last) << "reading it does not consume it";
    pollAll("-A -B -S");
  }
  EXPECT_EQ(ScanCodeToChar(kA), 'a') << "a key keeps the character of its newest key-down";
  EXPECT_EQ(ScanCodeToChar(0x2A), 0);
  EXPECT_EQ(ScanCodeToChar(0x100 | kA), 0) << "no scan code is above 0xFF";
}

TEST_F(InputTest, SlotFourPollsEveryFortyMilliseconds) {
  StartInput();
  EXPECT_NE(TimerSlots[4].id.load(), kFreeSlotId);
  EXPECT_NE(TimerSlots[4].kind.load(), 1u) << "the poll is a thread slot";
  fake::QueueKeyEvents(Events("+A"));
  fake::QueueKeyEvents(Events("-A"));
  fake::Advance(1);
  EXPECT_EQ(fake::QueuedKeyBatches(), 1u) << "the first poll comes 1 ms after the start";
  fake::Advance(39);
  EXPECT_EQ(fake::QueuedKeyBatches(), 1u);
  fake::Advance(1);
  EXPECT_EQ(fake::QueuedKeyBatches(), 0u);
}

// ---------------------------------------------------------------- keys by either side

TEST_F(InputTest, EitherSideCodesCombineBothKeys) {
  const struct {
    uint8_t scan, code;
  } sides[] = {{0x38, kKeyEitherAlt},   {0xB8, kKeyEitherAlt},  {0x2A, kKeyEitherShift},
               {0x36, kKeyEitherShift}, {0x1D, kKeyEitherCtrl}, {0x9D, kKeyEitherCtrl}};
  StartInput();
  for (const auto& s : sides) {
    fake::QueueKeyEvents({{s.scan, 0x80, 0}});
    Poll();
    for (uint8_t code : {kKeyEitherAlt, kKeyEitherShift, kKeyEitherCtrl})
      EXPECT_EQ(IsKeyDown(code), code == s.code ? 0x80 : 0)
          << "scan " << int(s.scan) << " down, asking " << int(code);
    EXPECT_EQ(KeyPressed(s.code), 0) << "no press is ever recorded for an either-side code";
    EXPECT_EQ(KeyPressed(s.scan), 0x80) << "asking for either side leaves the key's own press";
    fake::QueueKeyEvents({{s.scan, 0, 0}});
    Poll();
    EXPECT_EQ(IsKeyDown(s.code), 0) << "scan " << int(s.scan) << " released";
  }

  fake::QueueKeyEvents({{0x2A, 0x80, 0}, {0x36, 0x80, 0}, {0x2A, 0, 0}});
  Poll();
  EXPECT_EQ(IsKeyDown(kKeyEitherShift), 0x80) << "the right Shift is still down";
}

// ---------------------------------------------------------------- WaitKey

TEST_F(InputTest, WaitKeyReturnsTheFirstCharacterTypedAfterTheCall) {
  StartInput();
  Poll("+B");
  ASSERT_EQ(GetLastKey(), 'b');
  fake::QueueKeyEvents(Events("+A"));
  fake::QueueKeyEvents(Events("-A +B"));
  EXPECT_EQ(WaitKey(), 'a') << "an earlier character does not count";
  EXPECT_EQ(fake::QueuedKeyBatches(), 1u) << "it returns at the first poll that brings one";
  EXPECT_GT(yields, 0) << "it waits through the yield function";
}

TEST_F(InputTest, WaitKeyEndsWithZeroWhenTheYieldReportsQuit) {
  StartInput();
  fake::QueueKeyEvents(Events("+A"));
  quitAnswer = 1;
  EXPECT_EQ(WaitKey(), 0);
  EXPECT_EQ(yields, 1);
}

// ---------------------------------------------------------------- set-up and close

TEST_F(InputTest, WithoutInitInputNothingIsHeldOrTyped) {
  InitTimers(&StepYield);
  fake::QueueKeyEvents(Events("+A"));
  EXPECT_EQ(InitKeyboard(), 1);
  SetInputActive(1);
  PollInput();
  fake::Advance(100);
  EXPECT_FALSE(fake::KeyboardOpen());
  EXPECT_EQ(IsKeyDown(kA), 0);
  EXPECT_EQ(KeyPressed(kA), 0);
  EXPECT_EQ(WaitKey(), 0);
  EXPECT_EQ(yields, 0) << "WaitKey returns at once";
  EXPECT_EQ(fake::QueuedKeyBatches(), 1u);
}

TEST_F(InputTest, KeyboardIsOpenedUnacquiredAndOnlyOnce) {
  ASSERT_EQ(InitTimers(&StepYield), 0);
  ASSERT_EQ(InitInput(1, &StepYield), 0);
  ASSERT_EQ(InitKeyboard(), 0);
  EXPECT_TRUE(fake::KeyboardOpen());
  EXPECT_FALSE(fake::KeyboardAcquired()) << "the first activation acquires it";
  EXPECT_EQ(InitKeyboard(), 1) << "a second device is refused";

  fake::QueueKeyEvents(Events("+A"));
  Poll();
  EXPECT_EQ(Held(kA), 0) << "not acquired: nothing is read";
  EXPECT_EQ(InputState.locked, 0);

  const struct {
    int16_t mode;
    bool acquired;
    int32_t paused;
  } modes[] = {{1, true, 0}, {0, false, 1}, {3, false, 1}, {2, true, 0}, {-1, true, 0}};
  for (const auto& m : modes) {
    SetInputActive(m.mode);
    EXPECT_EQ(fake::KeyboardAcquired(), m.acquired) << "mode " << m.mode;
    EXPECT_EQ(InputState.paused, m.paused) << "mode " << m.mode;
  }
}

TEST_F(InputTest, FailedKeyboardLeavesInputWithoutKeys) {
  ASSERT_EQ(InitTimers(&StepYield), 0);
  ASSERT_EQ(InitInput(1, &StepYield), 0);
  fake::FailKeyboardOpen(true);
  EXPECT_EQ(InitKeyboard(), 1);
  EXPECT_EQ(InputState.device, 0);
  EXPECT_EQ(InputState.locked, 0) << "a failed set-up lets polling go on";
  SetInputActive(1);
  Poll("+A");
  EXPECT_EQ(Held(kA), 0);
  EXPECT_EQ(fake::QueuedKeyBatches(), 1u);
  fake::FailKeyboardOpen(false);
  EXPECT_EQ(InitKeyboard(), 0) << "a later try may succeed";
}

TEST_F(InputTest, InitInputWithoutTimersStartsNoPoll) {
  ASSERT_EQ(InitInput(1, &StepYield), 0);
  ASSERT_EQ(InitKeyboard(), 0);
  SetInputActive(1);
  EXPECT_EQ(TimerSlots[4].id.load(), kFreeSlotId);
  fake::QueueKeyEvents(Events("+A"));
  fake::Advance(100);
  EXPECT_EQ(Held(kA), 0);
  PollInput();
  EXPECT_EQ(Held(kA), 0x80) << "a poll by hand still works";
}

TEST_F(InputTest, CloseInputStopsThePollAndReleasesTheKeyboard) {
  StartInput();
  CloseInput();
  EXPECT_EQ(TimerSlots[4].id.load(), kFreeSlotId);
  EXPECT_FALSE(fake::KeyboardOpen());
  EXPECT_EQ(InputState.initialised, 0);
  EXPECT_EQ(InputState.locked, 0);
  fake::QueueKeyEvents(Events("+A"));
  fake::Advance(100);
  PollInput();
  EXPECT_EQ(Held(kA), 0);
  CloseInput();  // twice is harmless
  EXPECT_EQ(TraceCount("CloseInput"), 2u);

  ASSERT_EQ(InitInput(1, &StepYield), 0);
  ASSERT_EQ(InitKeyboard(), 0) << "input can start again after a close";
}

// ---------------------------------------------------------------- mouse

TEST_F(ShellTest, MousePositionsAreHeldToTheClientArea) {
  const struct {
    int32_t x, y, viewX;
    int32_t mouseX, mouseY;
  } cases[] = {
      {10, 20, 0, 10, 20},        {639, 479, 0, 639, 479},     {-1, -1, 0, 0, 0},
      {640, 480, 0, 639, 479},    {-70000, 70000, 0, 0, 479},  {65536 + 5, 5, 0, 639, 5},
      {-3, 10, 384, 384, 10},     {700, 10, 384, 1023, 10},
  };
  for (const auto& c : cases) {
    DisplayState.ViewX = c.viewX;
    MainWndProc({MsgKind::MouseMove, 0, c.x, c.y});
    EXPECT_EQ(InputState.mouseX, c.mouseX) << "x " << c.x << " with view " << c.viewX;
    EXPECT_EQ(InputState.mouseY, c.mouseY) << "y " << c.y;
    EXPECT_EQ(InputState.rawX, c.mouseX - c.viewX) << "the raw position is held too";
  }
}

}  // namespace
