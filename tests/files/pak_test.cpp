// The archive layer: opening and refusing archives, look-ups, reads with the cached
// position, whole-file loads, the error rule, and closing.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "files_fixture.h"
#include "shell/names.h"

using datakit::PakEntry;
using datakit::PakLayout;

namespace {

// Written by hand, byte by byte, so the reader is not checked only against datakit: two
// files, the second one's data stored first, and junk in the 8 bytes nobody reads.
const uint8_t kHandMadePak[] = {
    'P', 'A', 'K', 0,                  // magic
    2, 0, 0, 0,                        // entry count
    0xDE, 0xAD, 0xBE, 0xEF, 'J', 'U', 'N', 'K',  // not read
    // entry 0: offset 65, size 5, name length 10
    65, 0, 0, 0, 5, 0, 0, 0, 10, 0, 0, 0, 'S', 'C', '0', '0', '1', '.', 'C', 'C', 'G', 0,
    // entry 1: offset 63, size 2, name length 13
    63, 0, 0, 0, 2, 0, 0, 0, 13, 0, 0, 0,
    'V', 'A', 'R', 'I', 'A', 'B', 'L', 'E', '.', 'A', 'L', 'L', 0,
    'a', 'b',                          // offset 63: VARIABLE.ALL
    'h', 'e', 'l', 'l', 'o',           // offset 65: SC001.CCG
};

// The usual small archive. Several expectations rest on its exact layout: names of 10 and 11 bytes
// with their zeros, data at 61 and 71, and 77 bytes in all. A change here moves the cut points,
// sizes and read counts used below.
PakLayout TwoFiles() {
  PakLayout s;
  s.entries = {PakEntry("SC001.CCG", "first file"), PakEntry("GLOBAL.ICS", "second")};
  return s;
}

}  // namespace

// ---------------------------------------------------------------- opening

TEST_F(FilesTest, HandWrittenArchiveOpensAndReads) {
  // The header and the two entries take 16 + (12 + 10) + (12 + 13) = 63 bytes, so the data starts
  // at 63 with "ab", and "hello" follows at 65. Entry order and data order differ, which shows
  // that the reader goes by the stored offsets.
  Write("HAND.PAK", std::vector<uint8_t>(std::begin(kHandMadePak), std::end(kHandMadePak)));
  const int32_t pak = OpenPak("HAND.PAK", &HookA);
  ASSERT_EQ(pak, 0) << "the first free slot";
  ASSERT_EQ(PakEntryCount(pak), 2);
  const PakDirEntry* e0 = PakEntryAt(pak, 0);
  const PakDirEntry* e1 = PakEntryAt(pak, 1);
  ASSERT_TRUE(e0 && e1);
  EXPECT_STREQ(e0->name, "SC001.CCG");
  EXPECT_EQ(e0->offset, 65u);
  EXPECT_EQ(e0->size, 5u);
  EXPECT_EQ(e0->nameLength, 10u);
  EXPECT_STREQ(e1->name, "VARIABLE.ALL");
  EXPECT_EQ(e1->offset, 63u);
  // Index 2 is one past the last entry, and the answer is null rather than a stale or neighbouring
  // entry.
  EXPECT_EQ(PakEntryAt(pak, 2), nullptr);
  EXPECT_STREQ(PakArchives[pak].path, "HAND.PAK");

  // The zeroed buffer supplies the end of the string: a load copies the 5 stored bytes and adds no
  // terminator of its own.
  char buf[8] = {};
  EXPECT_EQ(LoadPakFile(pak, "SC001.CCG", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "hello");
  // Without this the "llo" of the previous load would stay behind "ab" and the comparison would
  // fail.
  std::memset(buf, 0, sizeof buf);
  // The request is in lower case and the directory in upper case, so this also runs the
  // upper-casing on a hand-made directory.
  EXPECT_EQ(LoadPakFile(pak, "variable.all", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "ab");
  EXPECT_TRUE(hookA.calls.empty());
}

TEST_F(FilesTest, WriterLaysDataOutAfterTheDirectory) {
  PakLayout s = TwoFiles();
  // Eight different values, so a writer that drops or reorders these header bytes shows up in the
  // comparison further down.
  s.unused = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<uint32_t> offsets;
  const std::vector<uint8_t> bytes = datakit::BuildPak(s, &offsets);
  // 16 + (12 + 10) + (12 + 11) = 61, then "first file" (10 bytes), then "second".
  ASSERT_EQ(offsets, (std::vector<uint32_t>{61, 71}));
  // 71 + 6 bytes of "second" = 77, so nothing is padded between or after the files.
  EXPECT_EQ(bytes.size(), 77u);
  // The escapes are octal, so \10 is the value 8. Bytes 8 to 15 lie between the entry count and
  // the first entry.
  EXPECT_EQ(Text({bytes.begin() + 8, bytes.begin() + 16}), "\1\2\3\4\5\6\7\10");
  Write("TWO.PAK", bytes);
  const int32_t pak = OpenPak("TWO.PAK", &HookA);
  ASSERT_GE(pak, 0);
  char buf[16] = {};
  ASSERT_EQ(LoadPakFile(pak, "GLOBAL.ICS", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "second");
}

struct RefusedCase {
  const char* what;
  PakLayout layout;
};

// GoogleTest finds this overload by its parameter type and prints the short description instead of
// a dump of the layout's bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.what; }

// Each damaged archive is refused like a bad header: the hook is asked with -4 and the
// file name, -1 comes back, the slot stays free and no file stays open.
class RefusedArchive : public FilesTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedArchive, IsReportedAndLeavesTheSlotFree) {
  // The layout is built first and the damage written as it stands, so the refusal has to come from
  // OpenPak and not from the writer.
  Write("BAD.PAK", datakit::BuildPak(GetParam().layout));
  // The two codes differ on purpose of the rule: the caller gets kIoRead, while the hook is told
  // kIoOpenPak. hookA has no answers queued, so it answers 0 and there is no retry.
  EXPECT_EQ(OpenPak("BAD.PAK", &HookA), kIoRead);
  EXPECT_EQ(hookA.calls, (HookCalls{{kIoOpenPak, "BAD.PAK"}}));
  EXPECT_TRUE(AllArchivesFree());
  EXPECT_EQ(fake::OpenFiles(), 0u) << "the refused file is closed again";
}

// Starts from a new copy of the good archive for each case, so a case differs from an archive that
// opens in just the fields its lambda changes. The lambdas capture nothing, which lets them
// convert to this plain function pointer.
PakLayout Damaged(void (*change)(PakLayout&)) {
  PakLayout s = TwoFiles();
  change(s);
  return s;
}

// Entry 0 has its fixed part at bytes 16 to 27 and its name at 28 to 37, so a cut at 20 or 33 ends
// inside one or the other. With a count of 3 the third entry would be read from byte 61, which is
// file data: "first filese" gives the name length "lese", far above 260. For the overflow case, 12
// fixed bytes and a 260-byte name make 272, and 15790321 * 272 = 2^32 + 16, which leaves 16 in 32
// bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedArchive,
    ::testing::Values(
        RefusedCase{"magic PAK1", Damaged([](PakLayout& s) { s.magic = {'P', 'A', 'K', '1'}; })},
        RefusedCase{"magic in lower case", Damaged([](PakLayout& s) { s.magic = {'p', 'a', 'k', 0}; })},
        RefusedCase{"header under 16 bytes", Damaged([](PakLayout& s) { s.truncateAt = 15; })},
        RefusedCase{"empty file", Damaged([](PakLayout& s) { s.truncateAt = 0; })},
        RefusedCase{"directory cut in a fixed part", Damaged([](PakLayout& s) { s.truncateAt = 20; })},
        RefusedCase{"directory cut in a name", Damaged([](PakLayout& s) { s.truncateAt = 33; })},
        RefusedCase{"name length 0", Damaged([](PakLayout& s) { s.entries[1].nameLength = 0; })},
        RefusedCase{"name length 261", Damaged([](PakLayout& s) { s.entries[0].nameLength = 261; })},
        RefusedCase{"name length 0xFFFFFFFF",
                    Damaged([](PakLayout& s) { s.entries[0].nameLength = 0xFFFFFFFFu; })},
        RefusedCase{"name without its terminating zero",
                    Damaged([](PakLayout& s) { s.entries[0].nameLength = 9; })},
        RefusedCase{"more entries than written", Damaged([](PakLayout& s) { s.count = 3; })},
        RefusedCase{"an entry's data one byte past the end of the file",
                    Damaged([](PakLayout& s) { s.entries[1].size = 7; })},  // "second" is the last 6
        RefusedCase{"an entry's size of 2 GiB (two flipped bits)",
                    Damaged([](PakLayout& s) { s.entries[0].size = 0x8000000Au; })},
        RefusedCase{"an entry far beyond the end, running past 4 GiB",
                    Damaged([](PakLayout& s) {
                      // The end is 0xFFFFFFF0 + 0x100 = 0x1000000F0, which does not fit in 32
                      // bits, and the start alone is already far behind the 77 bytes of the file.
                      s.entries[0].offset = 0xFFFFFFF0u;
                      s.entries[0].size = 0x100;
                    })},
        RefusedCase{"a count the file cannot hold", Damaged([](PakLayout& s) { s.count = 1000000; })},
        RefusedCase{"a count that overflows 32-bit sizes",
                    Damaged([](PakLayout& s) { s.count = 15790321; })},
        RefusedCase{"the largest count", Damaged([](PakLayout& s) { s.count = 0xFFFFFFFFu; })}),
    [](const auto& p) {
      // GoogleTest accepts only letters, digits and underscores in a test name, and the names must
      // differ within the suite: "magic PAK1" becomes "magic_PAK1". Two descriptions that differ
      // only in punctuation would collide.
      std::string n = p.param.what;
      // The cast matters because isalnum is undefined for a negative char.
      std::replace_if(n.begin(), n.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      return n;
    });

// The accepting side of the limits tested above: each layout sits at or just inside a bound that
// the refused cases cross, so a check made one step too strict fails here.
TEST_F(FilesTest, ArchiveLimitsThatStillOpen) {
  struct Case {
    const char* what;
    PakLayout layout;
    int32_t count;
  };
  // A default layout has a valid magic and no entries, so the file is a bare header.
  PakLayout empty;
  PakLayout longest;
  // 259 characters and the terminating zero make a name length of 260, the largest that opens; 261
  // is among the refused cases.
  longest.entries = {PakEntry(std::string(259, 'N'), "x")};
  PakLayout padded;  // a length that holds more than the name: the name ends at its zero
  padded.entries = {PakEntry("A.TXT", "x")};
  padded.entries[0].nameLength = 260;
  PakLayout tailJunk = TwoFiles();
  // With a count of 1 the reader stops at byte 38. The second entry's 23 bytes stay between there
  // and the data at 61, so data need not follow the counted directory directly.
  tailJunk.count = 1;  // fewer entries than written: the rest is only data
  const Case cases[] = {{"no entries", empty, 0},
                        {"a 259-character name", longest, 1},
                        {"a name length of 260", padded, 1},
                        {"a count below the entries written", tailJunk, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("OK.PAK", datakit::BuildPak(c.layout));
    const int32_t pak = OpenPak("OK.PAK", &HookA);
    ASSERT_GE(pak, 0);
    EXPECT_EQ(PakEntryCount(pak), c.count);
    // Each pass rewrites the same file name, so the archive is closed before the next layout
    // replaces it.
    EXPECT_EQ(ClosePak(pak), 0);
  }
  EXPECT_TRUE(hookA.calls.empty());
}

TEST_F(FilesTest, EmptyArchiveFailsEveryLookUp) {
  // An archive without entries is valid to open; the failures belong to the look-ups that follow.
  WritePak("EMPTY.PAK", PakLayout{});
  const int32_t pak = OpenPak("EMPTY.PAK", &HookA);
  ASSERT_GE(pak, 0);
  EXPECT_EQ(OpenPakFile(pak, "SC001.CCG"), kIoOpenFile);
  EXPECT_EQ(PakFileExists(pak, "SC001.CCG"), 0);
  EXPECT_EQ(hookA.calls, (HookCalls{{kIoOpenFile, "SC001.CCG"}}))
      << "the open reports the missing name; the existence test does not";
}

TEST_F(FilesTest, MissingArchiveOrFolderCannotBeOpened) {
  mkdir("FOLDER.PAK", 0755);
  // A name that does not exist, a folder, a path that climbs out of the current folder, and an
  // absolute path. They give kIoOpenPak as the result, not the kIoRead of a damaged archive,
  // because no file was opened whose header could be judged.
  for (const char* name : {"NOWHERE.PAK", "FOLDER.PAK", "..\\UP.PAK", "/etc/passwd"}) {
    SCOPED_TRACE(name);
    // The expected list holds one call, so the call of the previous name has to go first.
    hookA.calls.clear();
    EXPECT_EQ(OpenPak(name, &HookA), kIoOpenPak);
    EXPECT_EQ(hookA.calls, (HookCalls{{kIoOpenPak, name}}));
    EXPECT_TRUE(AllArchivesFree());
  }
}

TEST_F(FilesTest, NamesResolveIgnoringCaseAndBackslashes) {
  // The folder and file are made in mixed case and requested in upper case with backslashes and a
  // leading ".\", so each part of the path has to be matched against the disk and not just the
  // last one.
  mkdir("Action", 0755);
  WritePak("Action/Sc001.phk", TwoFiles());
  const int32_t pak = OpenPak(".\\ACTION\\SC001.PHK", nullptr);
  ASSERT_GE(pak, 0);
  EXPECT_EQ(PakArchives[pak].hook, &IoErrorBox) << "a null hook gives the default hook";
}

TEST_F(FilesTest, EleventhArchiveAsksTheDefaultHook) {
  WritePak("A.PAK", TwoFiles());
  // The default hook is a global; ResetAll puts IoErrorBox back before and after each test, so a
  // test may replace it without restoring it.
  PakDefaultHook = &HookB;
  // The same file may be open in several slots at once, and slots are handed out from 0 upwards.
  for (int i = 0; i < kPakArchiveCount; ++i) ASSERT_EQ(OpenPak("A.PAK", &HookA), i);
  // NEW.PAK does not exist, but the search for a slot comes before the file is touched. Had the
  // file been tried first, the call would have gone to hookA.
  EXPECT_EQ(OpenPak("NEW.PAK", &HookA), kIoOpenPak);
  EXPECT_TRUE(hookA.calls.empty()) << "no slot yet, so no slot's hook";
  EXPECT_EQ(hookB.calls, (HookCalls{{kIoOpenPak, "NEW.PAK"}}));
}

namespace {
// Frees archive 3 while the player looks at the box, then asks for the search again.
uint8_t FreeThreeAndRetry(int8_t code, const char* name) {
  hookB.calls.push_back({code, name});
  ClosePak(3);
  return 1;
}
}  // namespace

TEST_F(FilesTest, RetriedSearchFindsTheSlotFreedMeanwhile) {
  WritePak("A.PAK", TwoFiles());
  for (int i = 0; i < kPakArchiveCount; ++i) ASSERT_EQ(OpenPak("A.PAK", &HookA), i);
  PakDefaultHook = &FreeThreeAndRetry;
  // The retry has to search the slots again from the start; it finds 3, the only free one, while
  // the others stay in use.
  EXPECT_EQ(OpenPak("A.PAK", &HookA), 3);
  EXPECT_EQ(hookB.calls.size(), 1u);
}

TEST_F(FilesTest, RetriedOpenSucceedsOnTheSecondTry) {
  WritePak("A.PAK", TwoFiles());
  // Counted from this call on, the first open fails and the later ones work.
  fake::FailFileOp(fake::FileOp::Open, 1);
  // A queue's last answer repeats, so this hook would go on asking for retries; the single
  // recorded call shows that the second try succeeded.
  hookA.answers = {1};
  EXPECT_EQ(OpenPak("A.PAK", &HookA), 0);
  EXPECT_EQ(hookA.calls, (HookCalls{{kIoOpenPak, "A.PAK"}}));
  // A failed open is counted too: one failure and one success.
  EXPECT_EQ(fake::FileCounts().opens, 2u);
}

TEST_F(FilesTest, RetriedBadArchiveIsOpenedAgainFromTheStart) {
  PakLayout s = TwoFiles();
  // A wrong magic does not heal on a retry, so the number of tries is decided by the hook's
  // answers alone.
  s.magic = {'P', 'A', 'K', '!'};
  WritePak("A.PAK", s);
  // Two retries and then giving up: the first open plus two more make the three opens and three
  // closes checked below.
  hookA.answers = {1, 1, 0};
  EXPECT_EQ(OpenPak("A.PAK", &HookA), kIoRead);
  EXPECT_EQ(hookA.calls.size(), 3u);
  EXPECT_EQ(fake::FileCounts().opens, 3u) << "each retry opens the file again";
  EXPECT_EQ(fake::FileCounts().closes, 3u) << "and closes each refused copy";
  EXPECT_EQ(fake::OpenFiles(), 0u);
  EXPECT_TRUE(AllArchivesFree());
}

TEST_F(FilesTest, FailedReadsOfTheDirectoryRefuseTheArchive) {
  WritePak("A.PAK", TwoFiles());
  // Reads while opening: the header, then per entry its fixed part and its name.
  for (uint64_t k = 1; k <= 5; ++k) {
    // Names the failing read in a message, since the five passes share the same expectations.
    SCOPED_TRACE(k);
    hookA.calls.clear();
    fake::ClearFileCounts();
    // Read k delivers only 3 bytes. The reads ask for 16, 12, 10, 12 and 11 bytes, so 3 is too few
    // for each of them and a check for "some bytes arrived" would not be enough.
    fake::FailFileOp(fake::FileOp::Read, k, 3);
    EXPECT_EQ(OpenPak("A.PAK", &HookA), kIoRead);
    EXPECT_EQ(hookA.calls, (HookCalls{{kIoOpenPak, "A.PAK"}}));
    EXPECT_TRUE(AllArchivesFree());
  }
  // Starts the counters at zero so that the total below belongs to the one successful open.
  fake::ClearFileCounts();
  EXPECT_EQ(OpenPak("A.PAK", &HookA), 0);
  // 1 + 2 * 2 = 5. This also proves that the loop above reached each read there is; a reader that
  // merged or split its reads would need another bound for k.
  EXPECT_EQ(fake::FileCounts().reads, 5u) << "the header and two reads per entry";
}

// ---------------------------------------------------------------- look-up

TEST_F(FilesTest, LookUpRules) {
  // The directory is deliberately awkward: a duplicate name, a name in lower case, and one with
  // bytes outside ASCII. The request is upper-cased and compared with the stored names as they
  // are.
  PakLayout s;
  s.entries = {PakEntry("DUP.TXT", "first"), PakEntry("DUP.TXT", "second"),
               PakEntry("lower.txt", "unreachable"), PakEntry("SC001.CCG", "scene"),
               PakEntry("\xE9T\xC9.TXT", "high bytes")};
  WritePak("A.PAK", s);
  const int32_t pak = OpenPak("A.PAK", &HookA);
  ASSERT_GE(pak, 0);
  struct Case {
    const char* request;
    const char* content;  // null: not found
  } cases[] = {
      {"DUP.TXT", "first"},          // duplicates: the first wins
      {"dup.txt", "first"},
      {"sc001.ccg", "scene"},
      {"Sc001.Ccg", "scene"},
      {"lower.txt", nullptr},        // the request is upper-cased, the directory is not
      {"\xE9t\xC9.txt", "high bytes"},  // only ASCII letters change case
      {"\xC9T\xC9.TXT", nullptr},
      {"SC001.CC", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    hookA.calls.clear();
    char buf[32] = {};
    // One byte is held back so that the zeroed buffer ends the string whatever the load writes.
    const int32_t r = LoadPakFile(pak, c.request, buf, sizeof buf - 1);
    // Runs before the hook's calls are checked, so those checks cover the load and the existence
    // test together: a report from this call would appear as an extra entry.
    EXPECT_EQ(PakFileExists(pak, c.request), c.content ? 1 : 0);
    if (c.content) {
      EXPECT_EQ(r, 0);
      EXPECT_STREQ(buf, c.content);
      EXPECT_TRUE(hookA.calls.empty());
    } else {
      // The caller of a load sees kIoOpenPak, while the hook saw kIoOpenFile with the name; do not
      // expect the two codes to agree.
      EXPECT_EQ(r, kIoOpenPak) << "a failed open of a load gives -4";
      char upper[32];
      // The expected name goes through the shell's own upper-casing, which leaves bytes such as
      // 0xE9 alone.
      CopyText(upper, c.request);
      StrUpper(upper);
      EXPECT_EQ(hookA.calls, (HookCalls{{kIoOpenFile, upper}}))
          << "the hook sees the upper-cased name; the existence test asks nothing";
    }
  }
  // Covers failed and successful loads alike: a handle kept by one of the passes would still count
  // here.
  EXPECT_EQ(HandlesInUse(), 0u);
}

TEST_F(FilesTest, WritableNamesAreUpperCasedInPlaceReadOnlyOnesAreNot) {
  WritePak("A.PAK", TwoFiles());
  const int32_t pak = OpenPak("A.PAK", &HookA);
  // A char array selects the writable form of the call and a literal the read-only form, so the
  // argument's type alone decides whether the caller's text is changed.
  char name[] = "sc001.ccg";
  const int32_t h = OpenPakFile(pak, name);
  EXPECT_GE(h, 0);
  EXPECT_STREQ(name, "SC001.CCG") << "the loaders see the name as the archive holds it";
  char probe[] = "global.ics";
  // The existence test follows the same rule and rewrites the name although it opens nothing for
  // the caller.
  EXPECT_EQ(PakFileExists(pak, probe), 1);
  EXPECT_STREQ(probe, "GLOBAL.ICS");
  // A string literal lives in read-only memory: writing to it would crash.
  EXPECT_GE(OpenPakFile(pak, "global.ics"), 0);
  EXPECT_EQ(PakFileExists(pak, "global.ics"), 1);
  EXPECT_EQ(GetPakFileSize(pak, "global.ics"), 6);
}

TEST_F(FilesTest, OverlongRequestIsNotFoundAndNothingOverruns) {
  PakLayout s;
  s.entries = {PakEntry(std::string(259, 'N'), "x")};
  WritePak("A.PAK", s);
  const int32_t pak = OpenPak("A.PAK", &HookA);
  ASSERT_GE(pak, 0);
  // The longest name an archive can hold still has to match after upper-casing, so the limit for
  // requests is 259 characters and not fewer.
  EXPECT_GE(OpenPakFile(pak, std::string(259, 'n').c_str()), 0);
  // A copy cut to 259 characters would wrongly match the entry.
  const std::string longer(400, 'N');
  EXPECT_EQ(OpenPakFile(pak, longer.c_str()), kIoOpenFile);
  EXPECT_EQ(PakFileExists(pak, longer.c_str()), 0);
  // The writable form has the caller's own buffer to work in: the 400 characters are upper-cased
  // to the end, beyond what a name can hold, and the look-up still fails.
  std::string writable(400, 'n');
  EXPECT_EQ(OpenPakFile(pak, writable.data()), kIoOpenFile);
  EXPECT_EQ(writable, longer);
}

TEST_F(FilesTest, HandleTableHoldsOneHundred) {
  WritePak("A.PAK", TwoFiles());
  PakDefaultHook = &HookB;
  const int32_t pak = OpenPak("A.PAK", &HookA);
  // The same packed file can be open many times; each open takes its own handle, numbered from 0
  // in order.
  for (int32_t i = 0; i < kPakHandleCount; ++i) ASSERT_EQ(OpenPakFile(pak, "SC001.CCG"), i);
  hookA.answers = {1};  // a hook that always retries still sees -6 once
  // The archive number is good and only the handle table is full, so the archive's own hook is
  // asked, with the operation's name instead of the file's.
  EXPECT_EQ(OpenPakFile(pak, "SC001.CCG"), kIoHandle);
  EXPECT_EQ(hookA.calls, (HookCalls{{kIoHandle, "OpenPakFile"}})) << "the archive's own hook";
  EXPECT_TRUE(hookB.calls.empty());
  // Frees a handle in the middle of a full table, so the next open has to search for it rather
  // than count upwards.
  EXPECT_EQ(ClosePakFile(42), 0);
  EXPECT_EQ(OpenPakFile(pak, "GLOBAL.ICS"), 42) << "the first free handle";
}

namespace {
// Answers -3 by closing the archive and asking again.
uint8_t CloseArchiveAndRetry(int8_t code, const char* name) {
  hookA.calls.push_back({code, name});
  ClosePak(0);
  return 1;
}
}  // namespace

TEST_F(FilesTest, RetriedLookUpNoticesAnArchiveClosedMeanwhile) {
  WritePak("A.PAK", TwoFiles());
  PakDefaultHook = &HookB;
  ASSERT_EQ(OpenPak("A.PAK", &CloseArchiveAndRetry), 0);
  // The first try reports the unknown name to the archive's hook. The second finds slot 0 free,
  // which is no longer a look-up failure but a bad number, and by then only the default hook is
  // left to tell.
  EXPECT_EQ(OpenPakFile(0, "MISSING"), kIoHandle);
  EXPECT_EQ(hookB.calls, (HookCalls{{kIoHandle, "OpenPakFile"}}));
}

// ---------------------------------------------------------------- bad numbers

// A bad or unused number is told to the hook once, as the operation's name, and returned
// whatever the hook answers: a hook that always retries must not make these loop.
TEST_F(FilesTest, BadNumbersAreReportedOnceEvenToARetryingHook) {
  // Slot 0 is really open, so the failures below come from the numbers passed and not from an
  // empty table.
  WritePak("A.PAK", TwoFiles());
  const int32_t pak = OpenPak("A.PAK", &HookA);
  ASSERT_EQ(pak, 0);
  PakDefaultHook = &HookB;
  hookA.answers = {1};
  hookB.answers = {1};
  char buf[4];
  char writable[] = "sc001.ccg";
  // The buffers are passed in because lambdas that capture nothing are needed for a plain function
  // pointer. A bad archive number in PakFileExists is reported under "OpenPakFile", although a
  // name it cannot find is not reported. The last case has a good handle, but no read has given it
  // a buffer, and that counts as a bad number as well.
  struct Case {
    const char* what;
    int32_t (*call)(char*, char*);
    const char* op;  // null: no report
  } cases[] = {
      {"ClosePakFile -1", [](char*, char*) { return ClosePakFile(-1); }, "ClosePakFile"},
      {"ClosePakFile 100", [](char*, char*) { return ClosePakFile(100); }, "ClosePakFile"},
      {"ClosePakFile unused", [](char*, char*) { return ClosePakFile(7); }, "ClosePakFile"},
      {"ClosePak 10", [](char*, char*) { return ClosePak(10); }, "ClosePak"},
      {"ClosePak -1", [](char*, char*) { return ClosePak(-1); }, "ClosePak"},
      {"ClosePak unused", [](char*, char*) { return ClosePak(5); }, nullptr},
      {"OpenPakFile 10", [](char*, char*) { return OpenPakFile(10, "SC001.CCG"); }, "OpenPakFile"},
      {"OpenPakFile unused", [](char*, char*) { return OpenPakFile(1, "SC001.CCG"); }, "OpenPakFile"},
      {"OpenPakFile writable unused", [](char*, char* w) { return OpenPakFile(1, w); }, "OpenPakFile"},
      {"PakFileExists -1", [](char*, char*) { return PakFileExists(-1, "SC001.CCG"); }, "OpenPakFile"},
      {"PakFileExists writable unused", [](char*, char* w) { return PakFileExists(2, w); }, "OpenPakFile"},
      {"ReadPakFile -1", [](char* b, char*) { return ReadPakFile(-1, b, 1); }, "ReadPakFile"},
      {"ReadPakFile unused", [](char* b, char*) { return ReadPakFile(3, b, 1); }, "ReadPakFile"},
      {"ReadPakFile without a buffer",
       [](char*, char*) { return ReadPakFile(OpenPakFile(0, "SC001.CCG"), nullptr, 1); }, "ReadPakFile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both lists are cleared, since each case checks who was asked as well as who was not.
    hookA.calls.clear();
    hookB.calls.clear();
    EXPECT_EQ(c.call(buf, writable), kIoHandle);
    if (c.op)
      EXPECT_EQ(hookB.calls, (HookCalls{{kIoHandle, c.op}})) << "the default hook, once";
    else
      EXPECT_TRUE(hookB.calls.empty()) << "an unused archive is closed silently";
    EXPECT_TRUE(hookA.calls.empty()) << "no archive of its own";
  }
  // The count is one past the last slot. These two queries are made after the loop and only their
  // results are checked.
  EXPECT_EQ(PakEntryCount(kPakArchiveCount), kIoHandle);
  EXPECT_EQ(PakEntryAt(-1, 0), nullptr);
}

// ---------------------------------------------------------------- reads

TEST_F(FilesTest, ConsecutiveReadsCostNoSeek) {
  PakLayout s;
  // Equal sizes and different seeds, so bytes taken from the wrong file would not match the
  // pattern.
  s.entries = {PakEntry("A", Pattern(100, 1)), PakEntry("B", Pattern(100, 2))};
  WritePak("A.PAK", s);
  const int32_t pak = OpenPak("A.PAK", &HookA);
  const int32_t a = OpenPakFile(pak, "A");
  const int32_t b = OpenPakFile(pak, "B");
  // Leaves the work of opening out of the count, so the seeks in the table belong to the reads.
  fake::ClearFileCounts();
  uint8_t buf[100];
  // The archive remembers where its descriptor stands, and a read seeks only when that differs
  // from its own start. The first file moves to 10, 20 and 50; the read of the other file then
  // leaves the descriptor elsewhere, so going on at 50 costs a seek, and the final 40 bytes from
  // 60 do not.
  struct Step {
    int32_t handle;
    uint32_t count;
    uint64_t seeksAfter;
    const char* why;
  } steps[] = {
      {a, 10, 1, "the position after opening is unknown"},
      {a, 10, 1, "the descriptor is already there"},
      {a, 30, 1, "still in place"},
      {b, 10, 2, "another file of the archive"},
      {a, 10, 3, "back again"},
      {a, 40, 3, "on from there"},
  };
  for (const Step& st : steps) {
    ASSERT_EQ(ReadPakFile(st.handle, buf, st.count), 0);
    EXPECT_EQ(fake::FileCounts().seeks, st.seeksAfter) << st.why;
  }
  // 10 + 10 + 30 + 10 + 40 = 100: the read of the other handle has not moved this one.
  EXPECT_EQ(PakFileHandles[a].position, 100u);
  // The last step read bytes 60 to 99 into the start of the buffer.
  EXPECT_TRUE(std::equal(buf, buf + 40, Pattern(100, 1).begin() + 60)) << "the last read";
}

TEST_F(FilesTest, WholeFileLoadReadsSixtyFourKiBPiecesWithOneSeek) {
  const std::vector<uint8_t> big = Pattern(200 * 1024, 7);
  PakLayout s;
  // The small file comes first so that the big one does not start at the beginning of the data.
  s.entries = {PakEntry("SMALL", "x"), PakEntry("BIG.BM", big)};
  WritePak("A.PAK", s);
  const int32_t pak = OpenPak("A.PAK", &HookA);
  fake::ClearFileCounts();
  std::vector<uint8_t> buf(big.size());
  ASSERT_EQ(LoadPakFile(pak, "BIG.BM", buf.data(), static_cast<uint32_t>(buf.size())), 0);
  EXPECT_EQ(buf, big);
  EXPECT_EQ(fake::FileCounts().seeks, 1u);
  // 200 KiB is 204800 = 3 * 65536 + 8192. The pieces follow each other in place, which is why one
  // seek is enough for four reads.
  EXPECT_EQ(fake::FileReadSizes(), (std::vector<uint64_t>{65536, 65536, 65536, 8192}));
  EXPECT_EQ(HandlesInUse(), 0u) << "the load releases its handle";
}

TEST_F(FilesTest, LoadAmountFollowsMax) {
  PakLayout s;
  // The second file's data follows directly, so a load that ignored the size would show up: with a
  // limit of 11 the text would end in an extra "a".
  s.entries = {PakEntry("TEN", "0123456789"), PakEntry("NEXT", "abcdef")};
  WritePak("A.PAK", s);
  const int32_t pak = OpenPak("A.PAK", &HookA);
  struct Case {
    uint32_t max;
    const char* want;
  } cases[] = {{0, "0123456789"}, {1, "0"}, {4, "0123"}, {10, "0123456789"}, {11, "0123456789"},
               {1000, "0123456789"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max);
    char buf[32];
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(LoadPakFile(pak, "TEN", buf, c.max), 0);
    EXPECT_STREQ(buf, c.want) << "nothing beyond the amount is written";
  }
  EXPECT_TRUE(hookA.calls.empty());
}

TEST_F(FilesTest, EmptyFileOpensReadsAndLoadsSilently) {
  PakLayout s;
  s.entries = {PakEntry("EMPTY.TXT", ""), PakEntry("FULL.TXT", "data")};
  WritePak("A.PAK", s);
  // With a null hook the default applies, which is the error box; the texts it has shown are
  // checked at the end.
  const int32_t pak = OpenPak("A.PAK", nullptr);  // the box would show any report
  fake::ClearFileCounts();
  // Known bytes rather than zeros, so that a load of nothing can be seen to leave the buffer
  // alone.
  char buf[4] = {'k', 'e', 'e', 'p'};
  EXPECT_EQ(LoadPakFile(pak, "EMPTY.TXT", buf, sizeof buf), 0);
  EXPECT_EQ(std::string(buf, 4), "keep");
  EXPECT_EQ(fake::FileCounts().reads, 0u);
  EXPECT_EQ(GetPakFileSize(pak, "EMPTY.TXT"), 0);
  // An explicit open of an empty file still yields a real handle that has to be closed, unlike the
  // load above, which has released its own.
  const int32_t h = OpenPakFile(pak, "EMPTY.TXT");
  ASSERT_GE(h, 0);
  EXPECT_EQ(OpenPakFile(pak, "FULL.TXT"), h + 1) << "the empty file's handle is held";
  EXPECT_EQ(ClosePakFile(h), 0);
  EXPECT_TRUE(fake::BoxTexts().empty());
}

TEST_F(FilesTest, CountZeroSetsTheBufferOrReportsTheEnd) {
  PakLayout s;
  s.entries = {PakEntry("F", "abcd"), PakEntry("E", "")};
  WritePak("A.PAK", s);
  const int32_t pak = OpenPak("A.PAK", &HookA);
  const int32_t h = OpenPakFile(pak, "F");
  char buf[8] = {};
  fake::ClearFileCounts();
  // A count of 0 at a place before the end stores the buffer in the handle and touches no file.
  EXPECT_EQ(ReadPakFile(h, buf, 0), 0);
  EXPECT_EQ(fake::FileCounts().reads + fake::FileCounts().seeks, 0u) << "only the buffer is set";
  // A null buffer means "go on": the first two bytes land at the start of the stored buffer and
  // the next two behind them, so the caller's buffer must still exist during these reads.
  EXPECT_EQ(ReadPakFile(h, nullptr, 2), 0);
  EXPECT_EQ(ReadPakFile(h, nullptr, 2), 0);
  EXPECT_STREQ(buf, "abcd") << "null buffers go on where the last read ended";
  hookA.answers = {1};
  // The position is 4 and the size is 4, so the end is reported even for a count of 0 and before
  // the buffer is considered.
  EXPECT_EQ(ReadPakFile(h, buf, 0), kIoEof);
  EXPECT_EQ(ReadPakFile(h, buf, 1), kIoEof);
  const int32_t e = OpenPakFile(pak, "E");
  EXPECT_EQ(ReadPakFile(e, buf, 0), kIoEof) << "an empty file is always at its end";
  EXPECT_EQ(hookA.calls, (HookCalls{{kIoEof, "F"}, {kIoEof, "F"}, {kIoEof, "E"}}))
      << "reported once each although the hook asks to retry";
}

TEST_F(FilesTest, ReadMayRunIntoTheNextFile) {
  PakLayout s;
  s.entries = {PakEntry("A", "abc"), PakEntry("B", "XYZ")};
  WritePak("A.PAK", s);
  const int32_t pak = OpenPak("A.PAK", &HookA);
  const int32_t h = OpenPakFile(pak, "A");
  char buf[8] = {};
  // The end is tested before the read only, on the position: 0 is less than 3, so all 5 bytes are
  // read and the last two come from the next file. A caller that must stay inside a file has to
  // limit the count itself.
  EXPECT_EQ(ReadPakFile(h, buf, 5), 0);
  EXPECT_STREQ(buf, "abcXY");
  // 5 is past the size of 3, so the test has to be "at or past" the end; testing for equality
  // would let this read through.
  EXPECT_EQ(ReadPakFile(h, buf, 1), kIoEof) << "the position is past the size now";
}

TEST_F(FilesTest, ExplicitOffsetsPointAnywhere) {
  PakLayout s;
  s.entries = {PakEntry("A", "0123456789"), PakEntry("OVERLAP", "")};
  // The first file's data starts at 16 + 14 + 20 = 50, so this is 54, the digit "4", and the size
  // of 3 gives "456". Entries may share bytes as long as they lie within the file.
  s.entries[1].offset = 16 + (12 + 2) + (12 + 8) + 4;  // inside A's data
  s.entries[1].size = 3;
  WritePak("A.PAK", s);
  const int32_t pak = OpenPak("A.PAK", &HookA);
  ASSERT_GE(pak, 0);
  char buf[8] = {};
  EXPECT_EQ(LoadPakFile(pak, "OVERLAP", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "456");
  EXPECT_TRUE(hookA.calls.empty());
  EXPECT_EQ(HandlesInUse(), 0u);
}

// One failing operation, the hook's answers to it, and what the read then has to return, report
// and cost in seeks.
struct ReadFailureCase {
  const char* what;
  fake::FileOp op;
  // The number of bytes delivered before the failure: 0 is a plain failure, 3 a short read of the
  // 4 requested.
  uint64_t partial;
  std::deque<uint8_t> answers;
  int32_t result;
  HookCalls calls;
  uint64_t seeks;  // during the read
};

void PrintTo(const ReadFailureCase& c, std::ostream* os) { *os << c.what; }

class ReadFailure : public FilesTest, public ::testing::WithParamInterface<ReadFailureCase> {};

TEST_P(ReadFailure, FollowsTheErrorRule) {
  const ReadFailureCase& c = GetParam();
  PakLayout s;
  s.entries = {PakEntry("A.TXT", "0123456789"), PakEntry("B.TXT", "abcdefghij")};
  WritePak("A.PAK", s);
  const int32_t pak = OpenPak("A.PAK", &HookA);
  const int32_t h = OpenPakFile(pak, "B.TXT");
  char buf[16] = {};
  // Moves the handle to 2 and leaves the descriptor exactly there, so the failing read that
  // follows needs no seek first.
  ASSERT_EQ(ReadPakFile(h, buf, 2), 0);
  fake::ClearFileCounts();
  // Armed after the good read, so the failure hits the next read and the setup is not disturbed.
  fake::FailFileOp(c.op, 1, c.partial);
  hookA.answers = c.answers;
  EXPECT_EQ(ReadPakFile(h, buf, 4), c.result);
  EXPECT_EQ(hookA.calls, c.calls);
  EXPECT_EQ(fake::FileCounts().seeks, c.seeks);
  if (c.result == 0) {
    // After a short read of 3 the buffer already held "cde". The retry starts over at 2 and fills
    // the buffer from its start instead of appending the rest.
    EXPECT_STREQ(buf, "cdef") << "the retry reads the same bytes again";
    EXPECT_EQ(PakFileHandles[h].position, 6u);
  } else {
    // The position is moved only by a complete read, so a caller may simply ask for the same bytes
    // again.
    EXPECT_EQ(PakFileHandles[h].position, 2u) << "a failed read does not move";
    // The descriptor may stand anywhere after a failure. If the old cached value were kept, the
    // next read would skip its seek and could return the wrong bytes.
    EXPECT_EQ(PakArchives[pak].cachedPosition, kUnknownPosition);
    fake::ClearFileCounts();
    EXPECT_EQ(ReadPakFile(h, buf, 4), 0);
    EXPECT_EQ(fake::FileCounts().seeks, 1u) << "the next read seeks afresh";
    EXPECT_STREQ(buf, "cdef");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFailure,
    ::testing::Values(
        // The read fails after the descriptor was left in place: no seek before it, but a
        // fresh one before the retry, since the failed read may have moved it.
        ReadFailureCase{"read, retried", fake::FileOp::Read, 0, {1, 0}, 0, {{kIoRead, "B.TXT"}}, 1},
        ReadFailureCase{"short read, retried", fake::FileOp::Read, 3, {1, 0}, 0, {{kIoRead, "B.TXT"}}, 1},
        ReadFailureCase{"read, given up", fake::FileOp::Read, 0, {0}, kIoRead, {{kIoRead, "B.TXT"}}, 0},
        ReadFailureCase{"short read, given up", fake::FileOp::Read, 3, {0}, kIoRead,
                        {{kIoRead, "B.TXT"}}, 0}));

TEST_F(FilesTest, FailedSeekIsRetriedOrGivenUp) {
  PakLayout s;
  s.entries = {PakEntry("A.TXT", "0123456789"), PakEntry("B.TXT", "abcdefghij")};
  WritePak("A.PAK", s);
  const int32_t pak = OpenPak("A.PAK", &HookA);
  const int32_t h = OpenPakFile(pak, "B.TXT");
  char buf[8] = {};
  // Both counts run from here, so the first two seeks fail and the third works.
  fake::FailFileOp(fake::FileOp::Seek, 1);
  fake::FailFileOp(fake::FileOp::Seek, 2);
  hookA.answers = {1, 1, 0};
  EXPECT_EQ(ReadPakFile(h, buf, 3), 0);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(hookA.calls, (HookCalls{{kIoSeek, "B.TXT"}, {kIoSeek, "B.TXT"}}));
  // The failed seeks are counted as well: 2 failures and 1 success.
  EXPECT_EQ(fake::FileCounts().seeks, 3u);

  hookA.calls.clear();
  hookA.answers = {0};
  // The descriptor stands 3 bytes into the other file, so reading this one from its start needs a
  // seek, and that is the one made to fail.
  const int32_t a = OpenPakFile(pak, "A.TXT");
  fake::FailFileOp(fake::FileOp::Seek, 1);
  EXPECT_EQ(ReadPakFile(a, buf, 3), kIoSeek);
  EXPECT_EQ(hookA.calls, (HookCalls{{kIoSeek, "A.TXT"}}));
  EXPECT_EQ(PakArchives[pak].cachedPosition, kUnknownPosition);
}

TEST_F(FilesTest, FailedPieceOfALoadReleasesTheHandle) {
  // 150000 bytes make pieces of 65536, 65536 and 18928, so the failure of the second leaves a
  // complete piece before it and one that is not reached.
  const std::vector<uint8_t> big = Pattern(150000, 3);
  PakLayout s;
  s.entries = {PakEntry("BIG", big)};
  WritePak("A.PAK", s);
  const int32_t pak = OpenPak("A.PAK", &HookA);
  std::vector<uint8_t> buf(big.size());
  fake::FailFileOp(fake::FileOp::Read, 2);  // the second piece
  // The load passes on the code of the failed read, unlike a failed open, which it turns into
  // kIoOpenPak. Its handle is internal, so it has to release it on this path too.
  EXPECT_EQ(LoadPakFile(pak, "BIG", buf.data(), static_cast<uint32_t>(buf.size())), kIoRead);
  EXPECT_EQ(hookA.calls, (HookCalls{{kIoRead, "BIG"}}));
  EXPECT_EQ(HandlesInUse(), 0u);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 65536, big.begin()))
      << "the buffer holds what was read";
}

TEST_F(FilesTest, SizeOfAFile) {
  PakLayout s;
  s.entries = {PakEntry("A", Pattern(1234, 0))};
  WritePak("A.PAK", s);
  const int32_t pak = OpenPak("A.PAK", &HookA);
  EXPECT_EQ(GetPakFileSize(pak, "a"), 1234);
  // Like a load, the size query returns kIoOpenPak for a name it cannot find, so callers have to
  // test for a negative result before they use it as a size.
  EXPECT_EQ(GetPakFileSize(pak, "B"), kIoOpenPak);
  EXPECT_EQ(hookA.calls, (HookCalls{{kIoOpenFile, "B"}}));
  EXPECT_EQ(HandlesInUse(), 0u);
}

// ---------------------------------------------------------------- closing

TEST_F(FilesTest, ClosingAnArchiveReleasesItsHandles) {
  WritePak("A.PAK", TwoFiles());
  // Two slots on the same file, with handles opened in turn: 0 and 2 belong to the first archive
  // and 1 to the second. Closing has to pick handles by their archive, not by a range of numbers
  // or by the path.
  const int32_t p0 = OpenPak("A.PAK", &HookA);
  const int32_t p1 = OpenPak("A.PAK", &HookA);
  const int32_t h0 = OpenPakFile(p0, "SC001.CCG");
  const int32_t h1 = OpenPakFile(p1, "SC001.CCG");
  const int32_t h2 = OpenPakFile(p0, "GLOBAL.ICS");
  // A released handle no longer has an archive whose hook could be asked, so the two failed reads
  // below go to the default hook.
  PakDefaultHook = &HookB;
  EXPECT_EQ(ClosePak(p0), 0);
  EXPECT_EQ(PakEntryCount(p0), kIoHandle) << "the slot is free";
  char buf[4];
  EXPECT_EQ(ReadPakFile(h0, buf, 1), kIoHandle);
  EXPECT_EQ(ReadPakFile(h2, buf, 1), kIoHandle);
  EXPECT_EQ(ReadPakFile(h1, buf, 1), 0) << "the other archive's handle stays";
  EXPECT_EQ(hookB.calls, (HookCalls{{kIoHandle, "ReadPakFile"}, {kIoHandle, "ReadPakFile"}}));
  // An archive that is already closed gives an error code but no report, so the list of calls
  // above stays as it is.
  EXPECT_EQ(ClosePak(p0), kIoHandle) << "closing twice";
  EXPECT_EQ(OpenPak("A.PAK", &HookA), p0) << "the freed slot is taken again";
}

TEST_F(FilesTest, FailedCloseFollowsTheErrorRule) {
  WritePak("A.PAK", TwoFiles());
  struct Case {
    const char* what;
    uint64_t gone;
    std::deque<uint8_t> answers;
    int32_t result;
    size_t calls;
  } cases[] = {
      {"retried", 0, {1, 0}, 0, 1},
      {"given up", 0, {0}, kIoClose, 1},
      {"released anyway, never retried", 1, {1}, kIoClose, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears calls and answers together, since the previous case's last answer would otherwise
    // repeat.
    hookA = RecordingHook{};
    hookA.answers = c.answers;
    const int32_t pak = OpenPak("A.PAK", &HookA);
    ASSERT_GE(pak, 0);
    // With a last argument of 0 the file stays open after the failure and a retry makes sense.
    // With 1 the descriptor is gone although the close failed; closing it again could hit a number
    // that has since been given to another file, so the hook's wish to retry is ignored.
    fake::FailFileOp(fake::FileOp::Close, 1, c.gone);
    EXPECT_EQ(ClosePak(pak), c.result);
    // This builds a list of that many equal calls.
    EXPECT_EQ(hookA.calls, HookCalls(c.calls, {kIoClose, "A.PAK"}));
    // The slot is given up even when the close fails, so a failure here does not use up one of the
    // ten places for good.
    EXPECT_TRUE(AllArchivesFree());
  }
}

TEST_F(FilesTest, CloseAllPaksClosesEverything) {
  WritePak("A.PAK", TwoFiles());
  for (int i = 0; i < 4; ++i) OpenPakFile(OpenPak("A.PAK", &HookA), "SC001.CCG");
  // Four files for four archives: handles read through their archive's descriptor and open nothing
  // themselves.
  EXPECT_EQ(fake::OpenFiles(), 4u);
  CloseAllPaks();
  EXPECT_EQ(fake::OpenFiles(), 0u);
  EXPECT_TRUE(AllArchivesFree());
  EXPECT_EQ(HandlesInUse(), 0u);
  CloseAllPaks();  // nothing open: nothing to do
  EXPECT_TRUE(hookA.calls.empty());
}
