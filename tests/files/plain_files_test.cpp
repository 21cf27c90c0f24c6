// The plain-file layer: slots, reads with their retry, the formatted reader and writer,
// seeks, lengths, whole-file loads.
#include <clocale>
#include <cstring>
#include <fstream>
#include <limits>

#include "files_fixture.h"

namespace {

// Reads through a plain ifstream rather than the slots, so the check does not depend on the layer
// under test. Binary mode keeps the line breaks as they were written, and a file that cannot be
// opened gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// ---------------------------------------------------------------- slots

TEST_F(FilesTest, TenSlotsThenTheHookIsAsked) {
  Write("A.TXT", "a");
  SetFileErrorHandler(&HookA);
  // One file may be open in every slot at once, and the slots are handed out from 0 upwards. The
  // lower-case name also shows that the lookup finds A.TXT whatever the case.
  for (int32_t i = 0; i < kFileSlotCount; ++i) ASSERT_EQ(OpenFileSlot("a.txt", "rb"), i);
  EXPECT_STREQ(FileSlots[3].name, "a.txt") << "the name as it was opened";
  // With the table full, the open fails with the same code as a missing file, and the hook gets
  // the name exactly as this call passed it.
  EXPECT_EQ(OpenFileSlot("A.TXT", "rb"), kIoOpenFile);
  EXPECT_EQ(hookA.calls, (HookCalls{{kIoOpenFile, "A.TXT"}}));
  // The other nine slots stay open, so 6 is the only index the next open can return.
  EXPECT_EQ(CloseFile(6), 0);
  EXPECT_EQ(OpenFileSlot("A.TXT", "rb"), 6) << "the first free slot";
}

TEST_F(FilesTest, OpeningFollowsTheErrorRule) {
  Write("A.TXT", "a");
  // On Linux fopen with "rb" succeeds on a folder, so the layer has to notice the folder itself
  // and close whatever it had opened.
  mkdir("DIR", 0755);
  SetFileErrorHandler(&HookA);
  struct Case {
    const char* name;
    const char* mode;
    uint64_t failOpen;  // 0: none injected
    // The hook's answers in order: 1 asks for another attempt, 0 gives up. With {1, 1, 0} the
    // missing file is tried three times and reported three times.
    std::deque<uint8_t> answers;
    // Each successful case gets slot 0, because the table is empty when the case starts.
    int32_t result;
    size_t calls;
  } cases[] = {
      {"MISSING.TXT", "rb", 0, {0}, kIoOpenFile, 1},
      {"DIR", "rb", 0, {0}, kIoOpenFile, 1},  // a folder is no file
      {"..\\A.TXT", "rb", 0, {0}, kIoOpenFile, 1},
      {"A.TXT", "rb", 1, {1, 0}, 0, 1},       // fails once, opens when retried
      {"A.TXT", "rb", 1, {0}, kIoOpenFile, 1},
      {"MISSING.TXT", "rb", 0, {1, 1, 0}, kIoOpenFile, 3},
      {"NEW.TXT", "w", 0, {0}, 0, 0},          // writing creates the file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.mode);
    // A new hook drops the calls of the case before, so the count compared below belongs to this
    // case alone.
    hookA = RecordingHook{};
    hookA.answers = c.answers;
    if (c.failOpen) fake::FailFileOp(fake::FileOp::Open, c.failOpen);
    const int32_t r = OpenFileSlot(c.name, c.mode);
    EXPECT_EQ(r, c.result);
    // The parentheses pick the constructor that makes c.calls equal entries: one report per failed
    // attempt, and an empty list when nothing failed.
    EXPECT_EQ(hookA.calls, HookCalls(c.calls, {kIoOpenFile, c.name}));
    // Error codes are negative, so 0 is a valid slot and the test must be >= 0. Closing here frees
    // slot 0 for the next case.
    if (r >= 0) {
      EXPECT_EQ(FileSlots[r].inUse, 1u);
      EXPECT_EQ(CloseFile(r), 0);
    }
    EXPECT_EQ(FileSlots[0].inUse, 0u) << "a failed open leaves the slot free";
  }
  // Counts the streams beneath the slots. A slot can be marked free while its stream is still
  // open, which the inUse check alone would miss.
  EXPECT_EQ(fake::OpenFiles(), 0u);
}

TEST_F(FilesTest, BadSlotsAreReportedOnceByOperationName) {
  Write("A.TXT", "a");
  SetFileErrorHandler(&HookA);
  hookA.answers = {1};  // asks to retry every time
  char buf[8];
  struct Case {
    const char* op;
    // Captureless lambdas convert to this one pointer type, so operations with different
    // parameters fit one table. The buffer is used only by the two reading calls.
    int32_t (*call)(int32_t, char*);
    int32_t result;
  } cases[] = {
      {"CloseFile", [](int32_t s, char*) { return CloseFile(s); }, kIoHandle},
      {"ReadFile", [](int32_t s, char* b) { return ReadFile(s, b, 1); }, kIoHandle},
      {"ReadText", [](int32_t s, char* b) { return ReadText(s, "%c", b); }, kIoHandle},
      {"WriteText", [](int32_t s, char*) { return WriteText(s, "x"); }, kIoHandle},
      {"End Of File", [](int32_t s, char*) { return EndOfFile(s); }, kIoHandle},
      {"SeekFile", [](int32_t s, char*) { return SeekFile(s, 0, 0); }, kIoHandle},
  };
  for (const Case& c : cases) {
    for (int32_t slot : {-1, 10, 4}) {  // out of range, out of range, unused
      SCOPED_TRACE(std::string(c.op) + " " + std::to_string(slot));
      hookA.calls.clear();
      EXPECT_EQ(c.call(slot, buf), c.result);
      // A bad slot has no file name to report, so the operation's name takes its place. The single
      // entry also proves that the retry answer is ignored: trying again could not make the slot
      // valid.
      EXPECT_EQ(hookA.calls, (HookCalls{{kIoHandle, c.op}}));
    }
  }
}

TEST_F(FilesTest, FailedCloseIsRetriedGivenUpOrFreesAReleasedStream) {
  Write("A.TXT", "a");
  SetFileErrorHandler(&HookA);
  struct Case {
    const char* what;
    // Passed on to the injected failure. Nonzero means the stream is gone although the close
    // reported an error. Closing such a stream a second time is undefined behaviour in C, so the
    // slot has to be freed without a retry, even when the hook answers 1.
    uint64_t gone;
    std::deque<uint8_t> answers;
    int32_t result;
    // After giving up on a stream that still exists the slot stays in use, so that CloseAllFiles
    // can find it later. In the other two cases nothing is left to close.
    uint32_t inUseAfter;
  } cases[] = {
      {"retried", 0, {1, 0}, 0, 0},
      {"given up: the stream stays in its slot", 0, {0}, kIoClose, 1},
      {"released by the system: never closed twice", 1, {1}, kIoClose, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The "given up" case leaves its stream in the slot, and this closes it before the next case
    // opens its own.
    CloseAllFiles();
    hookA = RecordingHook{};
    hookA.answers = c.answers;
    const int32_t slot = OpenFileSlot("A.TXT", "rb");
    fake::FailFileOp(fake::FileOp::Close, 1, c.gone);
    EXPECT_EQ(CloseFile(slot), c.result);
    EXPECT_EQ(hookA.calls, (HookCalls{{kIoClose, "A.TXT"}}));
    EXPECT_EQ(FileSlots[slot].inUse, c.inUseAfter);
  }
  CloseAllFiles();
  EXPECT_EQ(fake::OpenFiles(), 0u) << "what a failed close kept is closed at the exit";
}

// ---------------------------------------------------------------- reads

TEST_F(FilesTest, ReadFileRules) {
  Write("A.TXT", "0123456789");
  SetFileErrorHandler(&HookA);
  const int32_t slot = OpenFileSlot("A.TXT", "rb");
  char buf[16] = {};
  // Restarts the counters, so that the zero expected below covers just the three calls with a
  // count below 1.
  fake::ClearFileCounts();
  EXPECT_EQ(ReadFile(slot, buf, 0), 0);
  EXPECT_EQ(ReadFile(slot, buf, -5), 0);
  EXPECT_EQ(ReadFile(99, buf, 0), 0) << "a count below 1 returns before anything is looked at";
  EXPECT_EQ(fake::FileCounts().reads, 0u);
  EXPECT_EQ(ReadFile(slot, buf, 4), 0);
  // Continues at offset 4, where the first read stopped. The zeros that buf started with end the
  // string for the comparison.
  EXPECT_EQ(ReadFile(slot, buf + 4, 4), 0);
  EXPECT_STREQ(buf, "01234567");
  // A short read is an error, not a smaller count: 8 of the 10 bytes are used, 4 are asked for,
  // and the caller gets kIoRead instead of 2.
  EXPECT_EQ(ReadFile(slot, buf, 4), kIoRead) << "only 2 bytes are left";
  EXPECT_EQ(hookA.calls, (HookCalls{{kIoRead, "A.TXT"}}));
  EXPECT_NE(EndOfFile(slot), 0) << "the short read met the end";
}

TEST_F(FilesTest, ShortReadRetriedSeeksBackAndReadsAgain) {
  Write("A.TXT", "0123456789");
  SetFileErrorHandler(&HookA);
  const int32_t slot = OpenFileSlot("A.TXT", "rb");
  char buf[16] = {};
  ASSERT_EQ(ReadFile(slot, buf, 2), 0);
  fake::ClearFileCounts();
  // The attempt starts at offset 2 and delivers 3 of its 5 bytes, which leaves the stream at
  // offset 5. The retry has to return to 2 first; without that it would read on from "5" and lose
  // "234".
  fake::FailFileOp(fake::FileOp::Read, 1, 3);
  hookA.answers = {1, 0};
  EXPECT_EQ(ReadFile(slot, buf, 5), 0);
  EXPECT_EQ(std::string(buf, 5), "23456") << "the same bytes again, into the same buffer";
  EXPECT_EQ(fake::FileCounts().seeks, 1u) << "back by the 3 bytes the attempt read";
  // The second request is for all 5 bytes again, not for the 2 that were missing.
  EXPECT_EQ(fake::FileReadSizes(), (std::vector<uint64_t>{5, 5}));

  // When the seek back fails there is nothing to retry from: -2 without asking again.
  hookA = RecordingHook{};
  hookA.answers = {1};
  fake::FailFileOp(fake::FileOp::Read, 1, 2);
  fake::FailFileOp(fake::FileOp::Seek, 1);
  // The caller gets the code of the failed seek, while the hook has heard only of the read that
  // led to it.
  EXPECT_EQ(ReadFile(slot, buf, 4), kIoSeek);
  EXPECT_EQ(hookA.calls, (HookCalls{{kIoRead, "A.TXT"}}));
}

TEST_F(FilesTest, SeekAndEndOfFile) {
  Write("A.TXT", "0123456789");
  SetFileErrorHandler(&HookA);
  const int32_t slot = OpenFileSlot("A.TXT", "rb");
  struct Step {
    int64_t offset;
    // The origins are numbered as in fseek on common platforms: 0 from the start, 1 from the
    // current position, 2 from the end.
    int32_t origin;
    const char* next2;  // the two bytes read after the seek
  } steps[] = {{4, 0, "45"}, {1, 1, "78"}, {-3, 2, "78"}, {-8, 1, "12"}, {0, 0, "01"}};
  // The order of the steps matters, because origin 1 counts from where the last read ended.
  // Reading "45" leaves offset 6, and 1 more gives 7, hence "78". After the third step the stream
  // is at 9, and 9 - 8 = 1 gives "12".
  for (const Step& st : steps) {
    SCOPED_TRACE(std::to_string(st.offset) + "/" + std::to_string(st.origin));
    ASSERT_EQ(SeekFile(slot, st.offset, st.origin), 0);
    char buf[3] = {};
    ASSERT_EQ(ReadFile(slot, buf, 2), 0);
    EXPECT_STREQ(buf, st.next2);
  }
  EXPECT_EQ(EndOfFile(slot), 0);
  EXPECT_EQ(SeekFile(slot, 0, 2), 0);
  EXPECT_EQ(EndOfFile(slot), 0) << "standing at the end is not meeting it";
  char c;
  // The end is noted only when a read tries to go past it, so this failing read is what makes the
  // next EndOfFile nonzero.
  EXPECT_EQ(ReadFile(slot, &c, 1), kIoRead);
  EXPECT_NE(EndOfFile(slot), 0);
  EXPECT_EQ(SeekFile(slot, 0, 0), 0);
  EXPECT_EQ(EndOfFile(slot), 0) << "a seek clears the end";

  hookA = RecordingHook{};
  // Two answers serve two injected failures: the first seek is retried and succeeds, the second is
  // given up. The unknown origin adds the third report.
  hookA.answers = {1, 0};
  fake::FailFileOp(fake::FileOp::Seek, 1);
  EXPECT_EQ(SeekFile(slot, 5, 0), 0);
  fake::FailFileOp(fake::FileOp::Seek, 1);
  EXPECT_EQ(SeekFile(slot, 5, 0), kIoSeek);
  EXPECT_EQ(SeekFile(slot, 0, 7), kIoSeek) << "an unknown origin fails";
  EXPECT_EQ(hookA.calls, HookCalls(3, {kIoSeek, "A.TXT"}));
}

// ---------------------------------------------------------------- formatted reads

namespace {

// What one ReadText call stored, shown as text; "-" for a destination left as it was.
struct Values {
  // The start values differ from what the cases store in the same field, so a destination that a
  // call left alone can be told from one it wrote.
  int32_t d[3] = {-77, -77, -77};
  uint32_t x[2] = {0xAAAAAAAAu, 0xAAAAAAAAu};
  float f = -7.5f;
  char c = '?';
  // ReadText is given no size for a word or a line, so these buffers take the reader's own limits.
  // Smaller ones could be overrun.
  char s[kReadTextWordSize];
  char line[kReadTextLineSize];
  Values() {
    std::strcpy(s, "-");
    std::strcpy(line, "-");
  }
};

}  // namespace

// The calls of a case run in order on one slot, each starting where the one before stopped, and
// they share one Values. The wanted text therefore shows the last write to each field: for "5 -6
// ab" the first call stores 5 in d0 and the second replaces it with -6.
struct TextCase {
  const char* what;
  std::string content;
  // Each call: a format and the result it gives; the destinations are bound by the format.
  std::vector<std::pair<std::string, int32_t>> calls;
  // After the calls: the values, as "d0 d1 d2 | x0 x1 | f | c | s | line".
  std::string want;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TextCase. Without it, a failing case would be printed as raw bytes instead of by its
// description.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.what; }

std::string Shown(const Values& v) {
  char buf[256];
  // Only the numbers and the single character go through the fixed buffer. The word and the line
  // are appended as strings below, because a word alone may have 1,023 characters. %g keeps six
  // significant digits, so the largest float appears as 3.40282e+38.
  std::snprintf(buf, sizeof buf, "%d %d %d | %x %x | %g | %c | ", v.d[0], v.d[1], v.d[2], v.x[0],
                v.x[1], v.f, v.c);
  std::string line = v.line;
  // Shows a line break as '$', which makes it visible in the wanted text.
  for (char& ch : line)
    if (ch == '\n') ch = '$';
  return buf + std::string(v.s) + " | " + line;
}

// Binds the destinations in the order the conversions of a format take them: d to the
// next int, x to the next unsigned, and so on.
int32_t ReadWith(int32_t slot, const std::string& format, Values& v) {
  // The arguments of a variadic call cannot be built at run time, so each format in the table
  // needs its own line here, with pointers that match its conversions in number and type.
  if (format == "%d %s\n") return ReadText(slot, format.c_str(), &v.d[0], v.s);
  if (format == "%d %d %d") return ReadText(slot, format.c_str(), &v.d[0], &v.d[1], &v.d[2]);
  if (format == "%d") return ReadText(slot, format.c_str(), &v.d[0]);
  if (format == "%D") return ReadText(slot, format.c_str(), &v.d[0]);
  // The long forms get pointers to 32-bit integers, unlike in the C library's scanf, where l means
  // a long.
  if (format == "%ld %lx") return ReadText(slot, format.c_str(), &v.d[0], &v.x[0]);
  if (format == "%LD %LX") return ReadText(slot, format.c_str(), &v.d[0], &v.x[0]);
  if (format == "%x %X") return ReadText(slot, format.c_str(), &v.x[0], &v.x[1]);
  if (format == "%f") return ReadText(slot, format.c_str(), &v.f);
  if (format == "%F") return ReadText(slot, format.c_str(), &v.f);
  if (format == "%c") return ReadText(slot, format.c_str(), &v.c);
  if (format == "%s") return ReadText(slot, format.c_str(), v.s);
  if (format == "%S") return ReadText(slot, format.c_str(), v.s);
  if (format == "%ls") return ReadText(slot, format.c_str(), v.line);
  if (format == "%d%ls") return ReadText(slot, format.c_str(), &v.d[0], v.line);
  if (format == "\n") return ReadText(slot, format.c_str());
  if (format == "\n%d") return ReadText(slot, format.c_str(), &v.d[0]);
  // %q is no conversion of this reader and takes no argument, so the single pointer belongs to %d.
  if (format == "x%qy %d") return ReadText(slot, format.c_str(), &v.d[0]);
  // %lf is not a float conversion here either: it consumes neither input nor an argument. In the
  // case "5 6" the first call stores 5, and this one goes on to store 6 in the same d0.
  if (format == "%lf %d") return ReadText(slot, format.c_str(), &v.d[0]);
  // Both conversions share one destination. With the text "a" the first stores it, and the second
  // meets the end and leaves it in place.
  if (format == "%c%c") return ReadText(slot, format.c_str(), &v.c, &v.c);
  // A format added to the table without a line above fails the test here instead of passing
  // unread.
  ADD_FAILURE() << "no binding for " << format;
  return 0;
}

class FormattedRead : public FilesTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(FormattedRead, ReadsAsTheFormatSays) {
  const TextCase& c = GetParam();
  Write("T.TXT", c.content);
  SetFileErrorHandler(&HookA);
  hookA.answers = {1};  // -7 and -9 are reported once whatever the hook answers
  const int32_t slot = OpenFileSlot("T.TXT", "rb");
  Values v;
  size_t reports = 0;
  for (const auto& [format, result] : c.calls) {
    SCOPED_TRACE(format);
    EXPECT_EQ(ReadWith(slot, format, v), result);
    // The comparison adds 1 for each call expected to fail, which gives the number of reports the
    // hook should hold.
    reports += result != 0;
  }
  EXPECT_EQ(Shown(v), c.want);
  ASSERT_EQ(hookA.calls.size(), reports) << "one report per failed call";
  // A failure on an open slot is reported under the file's name, not under the operation's name as
  // for a bad slot.
  for (const HookCall& call : hookA.calls) EXPECT_EQ(call.name, "T.TXT");
}

// Longer than one word can hold: the first read takes 1,023 characters and the second the
// remaining 1,500 - 1,023 = 477, which replace the first word in the same buffer.
const std::string kLongWord(1500, 'w');

// Cases worth knowing before a change: in the saturation case d0 ends at the lower bound, because
// the second call overwrites what %d stored. A number conversion on an empty file gives 0 first
// and kIoEof on the next call, whereas %ls and a line break report kIoFormat at once when they
// find nothing. A failed conversion leaves its word in the input: after %d fails on "abc", %s
// still reads "abc".
INSTANTIATE_TEST_SUITE_P(
    Cases, FormattedRead,
    ::testing::Values(
        TextCase{"number, word, next line", "12 word rest of line\n34 next\n",
                 {{"%d %s\n", 0}, {"%d %s\n", 0}},
                 "34 -77 -77 | aaaaaaaa aaaaaaaa | -7.5 | ? | next | -"},
        TextCase{"three numbers across lines", "1\n  -2\t+3", {{"%d %d %d", 0}},
                 "1 -2 3 | aaaaaaaa aaaaaaaa | -7.5 | ? | - | -"},
        TextCase{"letters in either case", "5 -6 ab", {{"%D", 0}, {"%LD %LX", 0}},
                 "-6 -77 -77 | ab aaaaaaaa | -7.5 | ? | - | -"},
        TextCase{"hex with and without prefix", "ff 0x1F", {{"%x %X", 0}},
                 "-77 -77 -77 | ff 1f | -7.5 | ? | - | -"},
        TextCase{"%ld and %lx are 32 bits", "-2147483648 FFFFFFFF", {{"%ld %lx", 0}},
                 "-2147483648 -77 -77 | ffffffff aaaaaaaa | -7.5 | ? | - | -"},
        TextCase{"numbers beyond 32 bits saturate", "99999999999 -99999999999 123456789ABCDEF0",
                 {{"%d", 0}, {"%ld %lx", 0}},
                 "-2147483648 -77 -77 | ffffffff aaaaaaaa | -7.5 | ? | - | -"},
        TextCase{"a float", "1.5", {{"%f", 0}}, "-77 -77 -77 | aaaaaaaa aaaaaaaa | 1.5 | ? | - | -"},
        TextCase{"a float with an exponent", "-2.25e2", {{"%F", 0}},
                 "-77 -77 -77 | aaaaaaaa aaaaaaaa | -225 | ? | - | -"},
        TextCase{"a float without leading digits", ".5", {{"%f", 0}},
                 "-77 -77 -77 | aaaaaaaa aaaaaaaa | 0.5 | ? | - | -"},
        TextCase{"a float whose exponent has no digits", "3e", {{"%f", 0}},
                 "-77 -77 -77 | aaaaaaaa aaaaaaaa | 3 | ? | - | -"},
        TextCase{"a float beyond its range keeps its direction", "1e999", {{"%f", 0}},
                 "-77 -77 -77 | aaaaaaaa aaaaaaaa | 3.40282e+38 | ? | - | -"},
        TextCase{"%c takes the very next character", " x", {{"%c", 0}},
                 "-77 -77 -77 | aaaaaaaa aaaaaaaa | -7.5 |   | - | -"},
        TextCase{"a word is cut at 1,023 characters and the rest is the next word",
                 kLongWord + " end", {{"%s", 0}, {"%S", 0}},
                 "-77 -77 -77 | aaaaaaaa aaaaaaaa | -7.5 | ? | " + std::string(477, 'w') + " | -"},
        TextCase{"%ls takes the rest of the line with its line break", "7 the rest  \nnext",
                 {{"%d%ls", 0}}, "7 -77 -77 | aaaaaaaa aaaaaaaa | -7.5 | ? | - |  the rest  $"},
        TextCase{"a line break skips the rest of the line", "skip me\n42", {{"\n%d", 0}},
                 "42 -77 -77 | aaaaaaaa aaaaaaaa | -7.5 | ? | - | -"},
        TextCase{"other characters match no input", "5 6", {{"x%qy %d", 0}, {"%lf %d", 0}},
                 "6 -77 -77 | aaaaaaaa aaaaaaaa | -7.5 | ? | - | -"},
        TextCase{"no number where one is wanted", "abc", {{"%d", kIoFormat}, {"%s", 0}},
                 "-77 -77 -77 | aaaaaaaa aaaaaaaa | -7.5 | ? | abc | -"},
        TextCase{"no hex digits", "xyz", {{"%x %X", kIoFormat}},
                 "-77 -77 -77 | aaaaaaaa aaaaaaaa | -7.5 | ? | - | -"},
        TextCase{"a sign alone is no number", "- 5", {{"%d", kIoFormat}},
                 "-77 -77 -77 | aaaaaaaa aaaaaaaa | -7.5 | ? | - | -"},
        TextCase{"no float", "e5", {{"%f", kIoFormat}},
                 "-77 -77 -77 | aaaaaaaa aaaaaaaa | -7.5 | ? | - | -"},
        // Running into the end is not a format error; the next call finds the end.
        TextCase{"the end of the input", "12", {{"%d %d %d", 0}, {"%d", kIoEof}},
                 "12 -77 -77 | aaaaaaaa aaaaaaaa | -7.5 | ? | - | -"},
        TextCase{"an empty file", "", {{"%d", 0}, {"%d", kIoEof}, {"%c", kIoEof}},
                 "-77 -77 -77 | aaaaaaaa aaaaaaaa | -7.5 | ? | - | -"},
        TextCase{"a line read that finds nothing", "", {{"%ls", kIoFormat}},
                 "-77 -77 -77 | aaaaaaaa aaaaaaaa | -7.5 | ? | - | -"},
        TextCase{"a line skip that finds nothing", "", {{"\n", kIoFormat}, {"\n", kIoEof}},
                 "-77 -77 -77 | aaaaaaaa aaaaaaaa | -7.5 | ? | - | -"},
        TextCase{"the first failure ends the call", "a", {{"%d %d %d", kIoFormat}, {"%c%c", 0}},
                 "-77 -77 -77 | aaaaaaaa aaaaaaaa | -7.5 | a | - | -"}));

TEST_F(FilesTest, FormattedReadStoresOnly32BitsForLongConversions) {
  // On this platform a long is 64 bits: a C-library %ld would write past an int32_t.
  Write("T.TXT", "-1 -1");
  const int32_t slot = OpenFileSlot("T.TXT", "rb");
  // Each guard lies directly behind its 32-bit destination. Storing -1 as 64 bits would fill the
  // guard with ones as well, so the order of the members must stay.
  struct {
    int32_t d;
    int32_t guardD;
    uint32_t x;
    uint32_t guardX;
  } v = {0, 0x5A5A5A5A, 0, 0x5A5A5A5Au};
  EXPECT_EQ(ReadText(slot, "%ld %lx", &v.d, &v.x), 0);
  EXPECT_EQ(v.d, -1);
  EXPECT_EQ(v.x, 0xFFFFFFFFu);
  EXPECT_EQ(v.guardD, 0x5A5A5A5A);
  EXPECT_EQ(v.guardX, 0x5A5A5A5Au);
}

TEST_F(FilesTest, FormattedReadOfFloatsIgnoresTheLocale) {
  const char* chosen = nullptr;
  // setlocale returns null for a locale that is not installed, so the loop stops at the first name
  // this machine knows.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8"})
    if ((chosen = std::setlocale(LC_NUMERIC, name))) break;
  if (!chosen) GTEST_SKIP() << "no locale with a decimal comma is installed";
  Write("T.TXT", "1.5 2,5");
  const int32_t slot = OpenFileSlot("T.TXT", "rb");
  float a = 0, b = 0;
  SetFileErrorHandler(&HookA);
  const int32_t r = ReadText(slot, "%f", &a);
  const int32_t r2 = ReadText(slot, "%f", &b);
  // Both reads are finished under the comma locale, and "C" is restored before the checks, so that
  // later tests in this process do not inherit the locale.
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(a, 1.5f) << "the decimal point is always '.'";
  EXPECT_EQ(r2, 0);
  EXPECT_EQ(b, 2.0f) << "a comma ends the number";
}

// ---------------------------------------------------------------- writes

TEST_F(FilesTest, WriteTextWritesAndRetries) {
  SetFileErrorHandler(&HookA);
  const int32_t slot = OpenFileSlot("OUT.LOG", "w");
  ASSERT_GE(slot, 0);
  EXPECT_EQ(WriteText(slot, "%s=%d\n", "a", 1), 0);
  // The answers cover both failures below: 1 retries the line for b, 0 gives up the line for c.
  hookA.answers = {1, 0};
  fake::FailFileOp(fake::FileOp::Write, 1);
  EXPECT_EQ(WriteText(slot, "%s=%d\n", "b", 2), 0) << "retried with the same arguments";
  fake::FailFileOp(fake::FileOp::Write, 1);
  EXPECT_EQ(WriteText(slot, "%s=%d\n", "c", 3), kIoWrite);
  EXPECT_EQ(hookA.calls, HookCalls(2, {kIoWrite, "OUT.LOG"}));
  // Closed before the file is read back, so that text still held in the stream's buffer has
  // reached it. The expected content has b once and c not at all, so a failed attempt leaves
  // nothing behind.
  EXPECT_EQ(CloseFile(slot), 0);
  EXPECT_EQ(Slurp("OUT.LOG"), "a=1\nb=2\n");

  const int32_t in = OpenFileSlot("OUT.LOG", "rb");
  EXPECT_EQ(WriteText(in, "x"), kIoWrite) << "a stream opened for reading refuses writes";
}

// ---------------------------------------------------------------- whole files

TEST_F(FilesTest, FileExistsOnlyForRegularFiles) {
  Write("REAL.TXT", "x");
  mkdir("Movies", 0755);
  Write("Movies/Intro.avx", "film");
  SetFileErrorHandler(&HookA);
  struct Case {
    const char* name;
    int32_t exists;
  } cases[] = {{"REAL.TXT", 1},          {"real.txt", 1},   {".\\MOVIES\\INTRO.AVX", 1},
               {"MOVIES", 0},            {"MISSING.TXT", 0}, {"..\\REAL.TXT", 0},
               {"/etc/hostname", 0},     {"", 0}};
  // Names are matched without regard to case in each part of the path, with backslashes and a
  // leading ".\" accepted. Folders, steps to the parent and absolute paths give a plain 0 rather
  // than an error code.
  for (const Case& c : cases) EXPECT_EQ(FileExists(c.name), c.exists) << c.name;
  EXPECT_TRUE(hookA.calls.empty()) << "never asks the hook";
  EXPECT_EQ(fake::OpenFiles(), 0u);
}

TEST_F(FilesTest, FileLength) {
  Write("A.TXT", "0123456789");
  Write("EMPTY.TXT", "");
  SetFileErrorHandler(&HookA);
  EXPECT_EQ(GetFileLength("a.txt"), 10);
  EXPECT_EQ(GetFileLength("EMPTY.TXT"), 0);
  EXPECT_EQ(GetFileLength("MISSING.TXT"), kIoOpenFile);
  hookA.answers = {1, 0};
  fake::FailFileOp(fake::FileOp::Close, 1);
  EXPECT_EQ(GetFileLength("A.TXT"), 10) << "the close is retried";
  fake::FailFileOp(fake::FileOp::Close, 1);
  // The length was already found, but a close that is given up replaces it, so the caller gets
  // only the error.
  EXPECT_EQ(GetFileLength("A.TXT"), kIoClose);
  EXPECT_EQ(hookA.calls, (HookCalls{{kIoOpenFile, "MISSING.TXT"},
                                    {kIoClose, "A.TXT"},
                                    {kIoClose, "A.TXT"}}));
}

TEST_F(FilesTest, LoadFileAmountFollowsMax) {
  Write("A.TXT", "0123456789");
  SetFileErrorHandler(&HookA);
  struct Case {
    // 0 means no limit; any other value is the most bytes to store. A limit above the file's
    // length, such as 11 for 10 bytes, changes nothing.
    uint64_t max;
    const char* want;
  } cases[] = {{0, "0123456789"}, {3, "012"}, {10, "0123456789"}, {11, "0123456789"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max);
    // The zeros end the string for the comparison and show that nothing was stored past the limit:
    // with a limit of 3, buf[3] must still be 0.
    char buf[32] = {};
    EXPECT_EQ(LoadFile("A.TXT", buf, c.max), 10) << "the file's length, whatever was read";
    EXPECT_STREQ(buf, c.want);
  }
  char buf[4];
  EXPECT_EQ(LoadFile("MISSING", buf, sizeof buf), kIoOpenFile);
  EXPECT_EQ(hookA.calls, (HookCalls{{kIoOpenFile, "MISSING"}}));
  EXPECT_EQ(fake::OpenFiles(), 0u);
}

TEST_F(FilesTest, LoadFileReadsSixtyFourKiBPieces) {
  // 200 KiB is 204,800 bytes: three pieces of 65,536 make 196,608, and a last piece of 8,192
  // remains. A length that is no multiple of the piece size tests the short final request too.
  const std::vector<uint8_t> big = Pattern(200 * 1024, 9);
  Write("BIG.BIN", big);
  SetFileErrorHandler(&HookA);
  std::vector<uint8_t> buf(big.size());
  EXPECT_EQ(LoadFile("BIG.BIN", buf.data(), buf.size()), static_cast<int64_t>(big.size()));
  EXPECT_EQ(buf, big);
  EXPECT_EQ(fake::FileReadSizes(), (std::vector<uint64_t>{65536, 65536, 65536, 8192}));

  fake::FailFileOp(fake::FileOp::Read, 3);
  EXPECT_EQ(LoadFile("BIG.BIN", buf.data(), buf.size()), kIoRead);
  EXPECT_EQ(hookA.calls, (HookCalls{{kIoRead, "BIG.BIN"}}));
  EXPECT_EQ(fake::OpenFiles(), 0u) << "a failed piece closes the slot";
  EXPECT_EQ(FileSlots[0].inUse, 0u);
}

TEST_F(FilesTest, CloseAllFilesClosesEveryStream) {
  Write("A.TXT", "a");
  for (int i = 0; i < 4; ++i) OpenFileSlot("A.TXT", "rb");
  EXPECT_EQ(fake::OpenFiles(), 4u);
  CloseAllFiles();
  EXPECT_EQ(fake::OpenFiles(), 0u);
  // The stream count and the slot flags are checked separately, since either could be cleared
  // without the other.
  for (const FileSlot& s : FileSlots) EXPECT_EQ(s.inUse, 0u);
}

TEST_F(FilesTest, NullHandlerRestoresTheBox) {
  SetFileErrorHandler(&HookA);
  EXPECT_EQ(FileErrorHook.load(), &HookA);
  // Null does not switch reporting off: it installs IoErrorBox, so a later failure still has a
  // function to call.
  SetFileErrorHandler(nullptr);
  EXPECT_EQ(FileErrorHook.load(), &IoErrorBox);
  EXPECT_EQ(PakDefaultHook.load(), &IoErrorBox) << "the archive default is a hook of its own";
}
