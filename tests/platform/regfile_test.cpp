// The settings file: its text format against hand-written files, the path of a key, the
// atomic replace, and the settings backend on real files in a temporary folder.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/players_options.h"
#include "platform/common/regfile.h"
#include "platform/sdl/settings_sdl.h"
#include "platform/settings.h"
#include "shell/app.h"
#include "shell/settings.h"

using platform::RegFile;
using platform::RegKey;
using platform::SettingsValue;
using platform::ValueType;
using Bytes = std::vector<uint8_t>;

namespace {

// This name fixes the file path too: the leading "Software\" is dropped, the next part becomes a
// folder and the last one the file name with ".reg" added. KeyFile(), kKeyLine, the RegPath table
// and the literal file texts repeat it by hand, so a change here must be carried to all of them.
constexpr const char* kKey = "Software\\Halmiro\\Vosk Quorvan Demo Full";

// As an export of the key would look, typed by hand: CRLF, upper-case hex, a long binary
// value broken with "\" continuations, escapes in the text.
const char kHandWritten[] =
    "REGEDIT4\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Halmiro\\Vosk Quorvan Demo Full]\r\n"
    "\"Directory\"=\"C:\\\\Games\\\\Vosk \\\"Q\\\"\"\r\n"
    "\"InWindow\"=dword:0001000A\r\n"
    "\"Config\"=hex:00,00,01,00,01,00,01,00,01,00,23,00,20,00,40,00,00,00,01,00,01,00,\\\r\n"
    "  01,00,2E,5C,00,00,00,00,00,00,00,00,00,00,00,00\r\n"
    "\r\n";

// The 38 bytes of the Config line above: 22 before the continuation and 16 after it. The two must
// be kept in step, as the tests compare this list with what the parser reads.
const Bytes kConfigOfHandWritten = {0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00,
                                    0x23, 0x00, 0x20, 0x00, 0x40, 0x00, 0x00, 0x00, 0x01, 0x00,
                                    0x01, 0x00, 0x01, 0x00, 0x2E, 0x5C, 0x00, 0x00, 0x00, 0x00,
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// Plain pointers to the static makers of SettingsValue, so that the tests can write Text("x") or
// Number(1). A call through a pointer must spell out each argument, since default arguments do not
// pass through it.
constexpr auto Text = &SettingsValue::Text;
constexpr auto Number = &SettingsValue::Number;
constexpr auto Blob = &SettingsValue::Binary;

// A value written the way the tests expect to read it: "text", dword:n, or hex bytes.
std::string Show(const SettingsValue* v) {
  // Find returns null both for a name that is absent and for one whose lines are all malformed, so
  // "(missing)" in a table stands for either.
  if (!v) return "(missing)";
  std::ostringstream s;
  switch (v->type) {
    case ValueType::String: s << "text:" << v->text; break;
    // Numbers come out in decimal, not in the hex of the file: dword:0001000A reads here as
    // dword:65546, that is 65536 + 10.
    case ValueType::Dword: s << "dword:" << v->number; break;
    case ValueType::Binary:
      s << "hex:";
      // Without the cast a byte would be streamed as a character. The bytes are shown in decimal
      // too, so hex:0a,ff in a file becomes hex:10,255.
      for (size_t i = 0; i < v->bytes.size(); ++i) s << (i ? "," : "") << int(v->bytes[i]);
      break;
  }
  return s.str();
}

std::string ReadWhole(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened gives an empty string, just as an empty file does. Callers
  // therefore compare with text that is not empty.
  s << f.rdbuf();
  return s.str();
}

void WriteWhole(const std::string& path, const std::string& text) {
  // Binary mode keeps CRLF and control bytes as given. The file is truncated and filled in place
  // rather than replaced, so its mode stays, and it is closed on return, so the code under test
  // finds the whole text.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}

// The text parsed as a file, and its key of that name as the settings read it.
RegKey KeyOf(std::string_view text, std::string_view name) {
  // Read gives the merged view of one key: the values before the first key line, overlaid by those
  // under key lines of that name. The raw list in file.keys keeps these apart, which is why some
  // tests look there instead.
  RegFile file;
  platform::ParseRegText(text, file);
  return file.Read(name);
}

// ---------------------------------------------------------------- reading the format

TEST(RegText, ReadsAHandWrittenExport) {
  RegFile file;
  platform::ParseRegText(kHandWritten, file);
  ASSERT_EQ(file.keys.size(), 1u);
  EXPECT_EQ(file.keys[0].name, kKey);
  const RegKey k = file.Read(kKey);
  EXPECT_EQ(Show(k.Find("Directory")), "text:C:\\Games\\Vosk \"Q\"") << "escapes undone";
  EXPECT_EQ(Show(k.Find("InWindow")), "dword:65546");
  // Show takes a pointer, so the expected value needs a variable of its own; the address of a
  // temporary cannot be taken.
  const SettingsValue config = Blob(kConfigOfHandWritten);
  EXPECT_EQ(Show(k.Find("Config")), Show(&config)) << "continued over two lines";
  EXPECT_EQ(k.entries.size(), 3u) << "blank lines are not entries";
}

struct ParseCase {
  // Used as the failure text alone. It holds spaces and signs that a gtest name may not have, so
  // the cases are named by their index.
  const char* what;
  // Joined to the key line as it stands, so a body brings its own line ends. Leaving out the last
  // one is how the end-of-file cases are made.
  std::string body;  // lines after the key line
  const char* name;
  std::string want;  // Show() of the value
};

// The table holds one rule throughout: a malformed line gives no value at all, never a part of
// one. So hex:0a, with its trailing comma is missing rather than one byte, and nine digits are
// refused rather than cut to eight, while a single digit is accepted. A malformed line also leaves
// an earlier good one of its name in force. The NUL case passes its length of 10, because a string
// built from the bare literal would end at the NUL.
std::vector<ParseCase> ParseCases() {
  return {
      {"short dword", "\"A\"=dword:1\n", "A", "dword:1"},
      {"upper-case tag and digits", "\"A\"=DWORD:FFFFFFFF\n", "A", "dword:4294967295"},
      {"nine digits are too many", "\"A\"=dword:123456789\n", "A", "(missing)"},
      {"dword of no digits", "\"A\"=dword:\n", "A", "(missing)"},
      {"dword not hex", "\"A\"=dword:00x00001\n", "A", "(missing)"},
      {"dword signed", "\"A\"=dword:-0000001\n", "A", "(missing)"},
      {"empty binary", "\"A\"=hex:\n", "A", "hex:"},
      {"mixed-case bytes", "\"A\"=hex:0a,0B,Ff\n", "A", "hex:10,11,255"},
      {"spaces around bytes", "\"A\"=hex: 01 , 02\n", "A", "hex:1,2"},
      {"trailing comma", "\"A\"=hex:0a,\n", "A", "(missing)"},
      {"empty byte", "\"A\"=hex:0a,,0b\n", "A", "(missing)"},
      {"three digits", "\"A\"=hex:100\n", "A", "(missing)"},
      {"not a byte", "\"A\"=hex:0g\n", "A", "(missing)"},
      {"other value type", "\"A\"=hex(2):41,00\n", "A", "(missing)"},
      {"delete marker", "\"A\"=-\n", "A", "(missing)"},
      {"unterminated text", "\"A\"=\"abc\n", "A", "(missing)"},
      {"unknown escape", "\"A\"=\"a\\qb\"\n", "A", "(missing)"},
      {"text then more", "\"A\"=\"x\"y\n", "A", "(missing)"},
      {"spaces around =", "\"A\" = \"spaced\"\n", "A", "text:spaced"},
      {"empty text", "\"A\"=\"\"\n", "A", "text:"},
      {"no =", "\"A\"\"x\"\n", "A", "(missing)"},
      {"names ignore case", "\"inwindow\"=dword:2\n", "InWindow", "dword:2"},
      {"escaped quote in a name", "\"A\\\"B\"=dword:3\n", "A\"B", "dword:3"},
      {"the last of a repeated name counts", "\"A\"=\"1\"\n\"A\"=\"2\"\n", "A", "text:2"},
      {"a malformed repeat hides nothing", "\"A\"=\"1\"\n\"A\"=dword:zz\n", "A", "text:1"},
      {"a good value after a malformed one", "\"A\"=dword:zz\n\"A\"=dword:5\n", "A", "dword:5"},
      {"continued binary", "\"A\"=hex:01,\\\n  02,\\\n  03\n", "A", "hex:1,2,3"},
      {"continuation with CRLF and blanks", "\"A\"=hex:01,\\  \r\n\t 02\r\n", "A", "hex:1,2"},
      {"continuation cut by the end of the file", "\"A\"=hex:01,\\", "A", "(missing)"},
      {"CR only at the end", "\"A\"=dword:7\r", "A", "dword:7"},
      {"no newline at the end", "\"A\"=dword:7", "A", "dword:7"},
      {"comments are not values", "; \"A\"=dword:7\n", "A", "(missing)"},
      {"a second key ends ours", "[HKEY_LOCAL_MACHINE\\Other]\n\"A\"=dword:7\n", "A", "(missing)"},
      {"NUL in a text", std::string("\"A\"=\"a\0b\"\n", 10), "A", "(missing)"},
      {"high bytes pass through", "\"A\"=\"caf\xe9\"\n", "A", "text:caf\xe9"},
  };
}

class RegTextCases : public ::testing::TestWithParam<ParseCase> {};

TEST_P(RegTextCases, ReadsOneValue) {
  const ParseCase& c = GetParam();
  // The header and the key line are well formed in each case, so a wrong result can come from the
  // body alone. The last-but-one kind of case, a second key line in the body, works because it
  // follows this one.
  const RegKey k = KeyOf("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\T]\n" + c.body, "Software\\T");
  EXPECT_EQ(Show(k.Find(c.name)), c.want) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, RegTextCases, ::testing::ValuesIn(ParseCases()),
                         [](const auto& p) { return "Case" + std::to_string(p.index); });

// The file is named after its key: a value before every key line (the key line lost) is
// that key's, and one of the key's own lines of that name counts over it.
TEST(RegText, WhatComesBeforeTheKeyLineIsTheKeys) {
  const std::string text =
      "REGEDIT4\n\"A\"=dword:1\n\"B\"=dword:1\n[HKEY_LOCAL_MACHINE\\Software\\T]\n\"B\"=dword:2\n";
  RegKey k = KeyOf(text, "Software\\T");
  EXPECT_EQ(Show(k.Find("A")), "dword:1");
  EXPECT_EQ(Show(k.Find("B")), "dword:2");
  k = KeyOf(text, "Software\\Other");
  EXPECT_EQ(Show(k.Find("A")), "dword:1") << "whichever key the file is named after";
  EXPECT_EQ(Show(k.Find("B")), "dword:1") << "another key's line is not this key's";
}

TEST(RegText, AcceptsAByteOrderMarkAndAMissingHeader) {
  EXPECT_EQ(Show(KeyOf("\xEF\xBB\xBFREGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\T]\n\"A\"=dword:1\n",
                       "Software\\T")
                     .Find("A")),
            "dword:1");
  RegFile file;
  platform::ParseRegText("[HKEY_LOCAL_MACHINE\\Software\\T]\n\"A\"=dword:2\n", file);
  // Exactly one key shows that a file starting at its key line gets no extra entry for loose
  // lines, which would otherwise stand first in the list.
  ASSERT_EQ(file.keys.size(), 1u);
  EXPECT_EQ(Show(file.keys[0].Find("A")), "dword:2");
  EXPECT_EQ(file.keys[0].name, "Software\\T");
}

// Key names compare without regard to case, so both spellings are the key that Own("K") changes.
// The random test uses this to leave that key out of its comparison.
bool EqualsK(const std::string& name) { return name == "K" || name == "k"; }

// Two parsed files hold the same keys, lines and values.
void ExpectSameFile(const RegFile& a, const RegFile& b, const std::string& what) {
  // A failed ASSERT leaves this helper but not the test that called it. The size checks come
  // before the loops because b is indexed by the positions of a.
  ASSERT_EQ(a.keys.size(), b.keys.size()) << what;
  for (size_t i = 0; i < a.keys.size(); ++i) {
    const RegKey &x = a.keys[i], &y = b.keys[i];
    // A loose key is the holder of the lines that stood before the first key line.
    ASSERT_EQ(x.loose, y.loose) << what;
    ASSERT_EQ(x.name, y.name) << what;
    ASSERT_EQ(x.keyLine, y.keyLine) << what;
    ASSERT_EQ(x.entries.size(), y.entries.size()) << what << ", key " << i;
    for (size_t e = 0; e < x.entries.size(); ++e) {
      ASSERT_EQ(x.entries[e].known, y.entries[e].known) << what;
      ASSERT_EQ(x.entries[e].name, y.entries[e].name) << what;
      // A known entry is compared by its value, because writing puts it in a standard form:
      // dword:1 comes back as dword:00000001. A line that was not understood is kept as raw text
      // and must come back letter for letter.
      if (x.entries[e].known)
        ASSERT_EQ(Show(&x.entries[e].value), Show(&y.entries[e].value)) << what;
      else
        ASSERT_EQ(x.entries[e].line, y.entries[e].line) << what;
    }
  }
}

TEST(RegText, NeverFailsOnDamagedText) {
  // Every cut of a real file, then random bytes built from the format's own characters.
  const std::string whole = kHandWritten;
  // The bound is inclusive, so the run goes from the empty text to the whole file.
  for (size_t n = 0; n <= whole.size(); ++n) {
    RegFile file;
    platform::ParseRegText(std::string_view(whole).substr(0, n), file);
    // A cut can drop a line or damage it but cannot add one, and the whole file has three values.
    ASSERT_LE(file.Read(kKey).entries.size(), 3u);
    std::string text;
    ASSERT_TRUE(platform::FormatRegText(file, text));
    // Own must work whatever the cut left: it makes the key when its line is gone, and Set
    // replaces a damaged or shortened line. Cut after "InWindow"=dword:00, for instance, the value
    // reads as 0 and must still read as 1 after the write.
    file.Own(kKey).Set("InWindow", Number(1));
    ASSERT_TRUE(platform::FormatRegText(file, text));
    ASSERT_EQ(Show(KeyOf(text, kKey).Find("InWindow")), "dword:1") << n;
  }
  // With a fixed seed the 3000 texts are the same on each run, so a failure can be repeated from
  // its number. The generator's output is set by the standard, and taking remainders instead of a
  // library distribution keeps the texts equal across libraries.
  std::mt19937 rng(1234);
  const char alphabet[] = "\"\\=[]:,\r\n \t0aFxhexdword;@-\0\xff";
  for (int i = 0; i < 3000; ++i) {
    // Even rounds start under the key line of K, so the noise falls into that key. Odd rounds
    // start with nothing, so the noise comes before any key line and is loose until one turns up.
    std::string text = (i % 2 ? "" : "[HKEY_LOCAL_MACHINE\\K]\n");
    size_t len = rng() % 200;
    // The subtraction leaves out the NUL that ends the literal; the one written inside it stays
    // among the characters drawn.
    for (size_t j = 0; j < len; ++j) text += alphabet[rng() % (sizeof alphabet - 1)];
    const std::string what = "round trip of random text " + std::to_string(i);
    RegFile file;
    platform::ParseRegText(text, file);
    // Whatever was read must survive a rewrite unchanged.
    std::string out;
    ASSERT_TRUE(platform::FormatRegText(file, out)) << what;
    RegFile again;
    platform::ParseRegText(out, again);
    ExpectSameFile(file, again, what);
    // A stored value changes the key it goes into, and no other.
    RegFile stored = file;
    // The change is made on a copy, because file is needed below as the state before it. Own also
    // draws the loose lines into K.
    stored.Own("K").Set("New", Number(7));
    ASSERT_TRUE(platform::FormatRegText(stored, out)) << what;
    RegFile back;
    platform::ParseRegText(out, back);
    ASSERT_EQ(Show(back.Read("K").Find("New")), "dword:7") << what;
    RegFile othersBefore, othersAfter;
    // Loose lines are left out on both sides because storing into K moves them there, and K itself
    // because it was meant to change. What is left must be equal in order, key line and content.
    for (const RegKey& k : file.keys)
      if (!k.loose && !EqualsK(k.name)) othersBefore.keys.push_back(k);
    for (const RegKey& k : back.keys)
      if (!k.loose && !EqualsK(k.name)) othersAfter.keys.push_back(k);
    ExpectSameFile(othersBefore, othersAfter, what + ", the other keys");
  }
}

// ---------------------------------------------------------------- writing the format

TEST(RegText, WritesExactlyTheExportLayout) {
  // Values are written in the order in which they were first set. Numbers take eight lower-case
  // hex digits, and quotes and backslashes in a text are escaped.
  RegKey k;
  k.name = kKey;
  k.Set("Directory", Text("/home/p/vq \"demo\"\\x"));
  k.Set("InWindow", Number(1));
  k.Set("EasyVer", Number(0xDEADBEEF));
  k.Set("Config", Blob({0x00, 0x01, 0xAB, 0xff}));
  k.Set("Empty", Blob({}));
  std::string text;
  ASSERT_TRUE(platform::FormatRegText(k, text));
  EXPECT_EQ(text,
            "REGEDIT4\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Halmiro\\Vosk Quorvan Demo Full]\n"
            "\"Directory\"=\"/home/p/vq \\\"demo\\\"\\\\x\"\n"
            "\"InWindow\"=dword:00000001\n"
            "\"EasyVer\"=dword:deadbeef\n"
            "\"Config\"=hex:00,01,ab,ff\n"
            "\"Empty\"=hex:\n");
}

TEST(RegText, RoundTripKeepsEveryValueAndKeptLine) {
  RegKey k;
  k.name = kKey;
  // The text has quotes and backslashes singly and doubled, and ends in a backslash. Written
  // unescaped, that last one would take away the closing quote and make the line unreadable.
  k.Set("Directory", Text("a\\b\"c\\\\ \"\"\\"));
  k.Set("Zero", Number(0));
  k.Set("Max", Number(0xFFFFFFFF));
  Bytes all;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int i = 0; i < 256; ++i) all.push_back(uint8_t(i));
  k.Set("All", Blob(all));
  k.Set("None", Blob({}));
  std::string text;
  ASSERT_TRUE(platform::FormatRegText(k, text));
  RegFile file;
  platform::ParseRegText(text, file);
  ASSERT_EQ(file.keys.size(), 1u);
  const RegKey& back = file.keys[0];
  EXPECT_EQ(back.name, k.name);
  // With equal counts, finding each name with its value in the loop below also shows that nothing
  // was added.
  ASSERT_EQ(back.entries.size(), k.entries.size());
  for (const auto& e : k.entries)
    EXPECT_EQ(Show(back.Find(e.name)), Show(&e.value)) << e.name;
}

TEST(RegText, RefusesWhatALineCannotHold) {
  for (const char* bad : {"a\nb", "a\rb"}) {
    RegKey k;
    k.name = kKey;
    k.Set("Directory", Text(bad));
    std::string text;
    EXPECT_FALSE(platform::FormatRegText(k, text)) << "a line break inside a value";
    // A fresh key drops the bad text set before, so the second refusal can be due to the name
    // alone.
    k = RegKey{};
    k.name = kKey;
    k.Set(bad, Number(1));
    EXPECT_FALSE(platform::FormatRegText(k, text)) << "a line break inside a name";
  }
  RegKey k;
  k.name = kKey;
  // The length is given so that the string goes on past its NUL.
  k.Set("Directory", Text(std::string("a\0b", 3)));
  std::string text;
  EXPECT_FALSE(platform::FormatRegText(k, text)) << "NUL cannot be read back";
  // A single key has to be named before it can be written. A RegFile is less strict: text with
  // nothing but loose lines still formats, as the damaged-text test relies on.
  RegKey unnamed;
  EXPECT_FALSE(platform::FormatRegText(unnamed, text)) << "a file without its key line";
}

TEST(RegText, SetReplacesInPlaceIgnoringCase) {
  RegFile file;
  platform::ParseRegText(
      "[HKEY_LOCAL_MACHINE\\K]\n\"A\"=dword:1\n\"b\"=dword:zz\n\"C\"=dword:3\n", file);
  RegKey& k = file.Own("K");
  // The line of b holds no valid number, yet its name was kept, so this Set finds it and fills its
  // place between A and C. Only D, which matches nothing, goes to the end.
  k.Set("B", Number(2));
  k.Set("a", Number(9));
  k.Set("D", Number(4));
  std::string text;
  ASSERT_TRUE(platform::FormatRegText(k, text));
  EXPECT_EQ(text,
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n"
            "\"A\"=dword:00000009\n"  // the file's spelling of the name stays
            "\"b\"=dword:00000002\n"  // a malformed line is replaced where it stood
            "\"C\"=dword:00000003\n"
            "\"D\"=dword:00000004\n");
}

// A stored value in a file whose key line is lost, beside keys of other programs: the key
// line comes back over the values that stood outside it, and every other key is written back
// as it was read, its key line as it stood.
TEST(RegText, AStoredValueKeepsTheOtherKeysAndPutsTheKeyLineBack) {
  RegFile file;
  platform::ParseRegText(
      "REGEDIT4\r\n\r\n"
      "\"Directory\"=\"/srv/vq\"\r\n"
      "; by hand\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\Halmiro\\Vosk Quorvan Demo Full]\r\n"
      "\"InWindow\"=dword:0\r\n"
      "\r\n"
      "[hkey_local_machine\\software\\halmiro\\fennick]\r\n"
      "\"Odd\"=hex(2):41,00\r\n",
      file);
  // The second key has the same path but another root, so it is not the one asked for: its
  // InWindow stays there, and the loose lines become the key instead. The line ends turn into LF,
  // the blank lines are laid out anew, and hex(2), a type that is not understood, is copied as it
  // stands.
  file.Own(kKey).Set("Config", Blob({1, 2}));
  std::string text;
  ASSERT_TRUE(platform::FormatRegText(file, text));
  EXPECT_EQ(text,
            "REGEDIT4\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Halmiro\\Vosk Quorvan Demo Full]\n"
            "\"Directory\"=\"/srv/vq\"\n"
            "; by hand\n"
            "\"Config\"=hex:01,02\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Halmiro\\Vosk Quorvan Demo Full]\n"
            "\"InWindow\"=dword:00000000\n"
            "\n"
            "[hkey_local_machine\\software\\halmiro\\fennick]\n"
            "\"Odd\"=hex(2):41,00\n");
  // With its own key line later in the file, the values before every key line join it there.
  platform::ParseRegText(
      "\"A\"=dword:1\n[HKEY_LOCAL_MACHINE\\Other]\n\"B\"=dword:2\n[HKEY_LOCAL_MACHINE\\K]\n"
      "\"C\"=dword:3\n[HKEY_LOCAL_MACHINE\\k]\n\"A\"=dword:4\n",
      file);
  // Parsing into the same object has dropped its former content. Here the loose A=1 is joined with
  // K and with k, which count as one key: A stands first and takes the 4 of the later line, C
  // keeps 3, and D=5 is added. The result has the place and spelling of the first K line, after
  // Other.
  file.Own("K").Set("D", Number(5));
  ASSERT_TRUE(platform::FormatRegText(file, text));
  EXPECT_EQ(text,
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Other]\n\"B\"=dword:00000002\n"
            "\n[HKEY_LOCAL_MACHINE\\K]\n"
            "\"A\"=dword:00000004\n"  // the later line of the name counts
            "\"C\"=dword:00000003\n\"D\"=dword:00000005\n");
}

// ---------------------------------------------------------------- files and paths

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
    // X's.
    char pattern[] = "/tmp/vq-regfile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    Save("XDG_CONFIG_HOME", oldXdg);
    Save("HOME", oldHome);
    // From here on the settings functions work inside the temporary folder, so a test does not
    // touch the settings of whoever runs it. The old values must be saved before this.
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  }
  void TearDown() override {
    Restore("XDG_CONFIG_HOME", oldXdg);
    Restore("HOME", oldHome);
    // The overloads that take an error code do not throw, so trouble in cleaning up does not turn
    // a passed test into a failed one.
    std::error_code ec;
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir, ec);
  }
  static void Save(const char* name, std::optional<std::string>& to) {
    const char* v = getenv(name);
    // A variable that is not set leaves the optional empty, which differs from one set to an empty
    // string; Restore brings back either state as it was.
    if (v) to = v;
  }
  static void Restore(const char* name, const std::optional<std::string>& from) {
    if (from) setenv(name, from->c_str(), 1);
    else unsetenv(name);
  }
  std::vector<std::string> Listing(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      names.push_back(e.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before tests compare
    // them with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string KeyFile() const { return dir + "/Halmiro/Vosk Quorvan Demo Full.reg"; }
  void MakeKeyFile(const std::string& text) {
    // Folders that are already there are no error, so a test may call this again to rewrite its
    // file.
    std::filesystem::create_directories(dir + "/Halmiro");
    WriteWhole(KeyFile(), text);
  }

  std::string dir;
  std::optional<std::string> oldXdg, oldHome;
};

class RegPath : public TempFolder {};

TEST_F(RegPath, Table) {
  struct Case { const char* xdg; const char* home; const char* key; std::string want; };
  // XDG_CONFIG_HOME counts only as an absolute path; unset, empty or relative, it gives way to
  // .config under HOME, and without a HOME the path is empty. A first part "Software" is dropped
  // in any case of letters, so SOFTWARE\A\B under /x is /x/A/B.reg, while another first part stays
  // as a folder. A part that is empty, "." or "..", or that holds a slash, gives an empty path, so
  // a key name cannot lead out of the settings folder.
  const Case cases[] = {
      {"/x/y", "/h", kKey, "/x/y/Halmiro/Vosk Quorvan Demo Full.reg"},
      {"/x/y/", "/h", kKey, "/x/y/Halmiro/Vosk Quorvan Demo Full.reg"},
      {"", "/h", kKey, "/h/.config/Halmiro/Vosk Quorvan Demo Full.reg"},
      {nullptr, "/h", kKey, "/h/.config/Halmiro/Vosk Quorvan Demo Full.reg"},
      {"relative/cfg", "/h", kKey, "/h/.config/Halmiro/Vosk Quorvan Demo Full.reg"},
      {nullptr, nullptr, kKey, ""},
      {nullptr, "", kKey, ""},
      {"/x", "/h", "SOFTWARE\\A\\B", "/x/A/B.reg"},
      {"/x", "/h", "Other\\K", "/x/Other/K.reg"},
      {"/x", "/h", "Software\\", ""},
      {"/x", "/h", "", ""},
      {"/x", "/h", "Software\\A\\\\B", ""},
      {"/x", "/h", "Software\\..\\B", ""},
      {"/x", "/h", "Software\\.", ""},
      {"/x", "/h", "Software\\a/b", ""},
  };
  for (const Case& c : cases) {
    // Both variables are set or removed in each round, since otherwise the values of the row
    // before would still be in force.
    if (c.xdg) setenv("XDG_CONFIG_HOME", c.xdg, 1);
    else unsetenv("XDG_CONFIG_HOME");
    if (c.home) setenv("HOME", c.home, 1);
    else unsetenv("HOME");
    EXPECT_EQ(platform::RegFilePath(c.key), c.want)
        << "XDG_CONFIG_HOME=" << (c.xdg ? c.xdg : "(unset)") << " HOME=" << (c.home ? c.home : "(unset)")
        << " key " << c.key;
  }
}

class AtomicWrite : public TempFolder {};

TEST_F(AtomicWrite, ReplacesTheFileAndLeavesNoTemporary) {
  std::string path = dir + "/f.reg";
  ASSERT_TRUE(platform::WriteFileAtomic(path, "one"));
  EXPECT_EQ(ReadWhole(path), "one");
  // A mode unlike that of a newly made file is set between the two writes. The replacement is a
  // new file, so the mode survives only if it is copied over.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(platform::WriteFileAtomic(path, "two", true));
  EXPECT_EQ(ReadWhole(path), "two");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the old file's mode is kept";
  EXPECT_EQ(Listing(dir), std::vector<std::string>{"f.reg"});
}

TEST_F(AtomicWrite, FollowsASymbolicLink) {
  std::string target = dir + "/real.reg", link = dir + "/link.reg";
  WriteWhole(target, "old");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  // Renaming a new file onto the link would put a plain file in its place and leave the target
  // old, so the write has to find the target first.
  ASSERT_TRUE(platform::WriteFileAtomic(link, "new"));
  struct stat st;
  // lstat looks at the link itself; stat would follow it and tell of the target.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  EXPECT_EQ(ReadWhole(target), "new");
}

TEST_F(AtomicWrite, FailsWithoutTouchingAnything) {
  EXPECT_FALSE(platform::WriteFileAtomic(dir + "/missing/f.reg", "x")) << "no folder";
  EXPECT_FALSE(std::filesystem::exists(dir + "/missing"));
  std::filesystem::create_directory(dir + "/sub.reg");
  EXPECT_FALSE(platform::WriteFileAtomic(dir + "/sub.reg", "x")) << "a folder is not replaced";
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/sub.reg"));
  // One listing covers both failures: no temporary file is left, and the missing folder was not
  // made. Making folders is left to MakeParentFolders.
  EXPECT_EQ(Listing(dir), std::vector<std::string>{"sub.reg"});
}

TEST_F(AtomicWrite, MakeParentFoldersThenWriteRegFile) {
  std::string path = platform::RegFilePath(kKey);
  // This ties KeyFile(), which the other tests use to place and read files, to the path that the
  // code itself works out.
  ASSERT_EQ(path, KeyFile());
  ASSERT_TRUE(platform::MakeParentFolders(path));
  ASSERT_TRUE(platform::MakeParentFolders(path)) << "again, with the folders there";
  RegKey k;
  k.name = kKey;
  k.Set("Directory", Text("/srv/vq"));
  k.Set("InWindow", Number(1));
  k.Set("EasyVer", Number(0));
  ASSERT_TRUE(platform::WriteRegFile(path, k));
  EXPECT_EQ(ReadWhole(path),
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Halmiro\\Vosk Quorvan Demo Full]\n"
            "\"Directory\"=\"/srv/vq\"\n\"InWindow\"=dword:00000001\n\"EasyVer\"=dword:00000000\n");
  RegFile back;
  ASSERT_TRUE(platform::ReadRegFile(path, back));
  EXPECT_EQ(Show(back.Read(kKey).Find("Directory")), "text:/srv/vq");
}

TEST_F(AtomicWrite, ReadRegFileRefusesWhatIsNoSettingsFile) {
  RegFile k;
  EXPECT_FALSE(platform::ReadRegFile(dir + "/none.reg", k));
  EXPECT_FALSE(platform::ReadRegFile(dir, k)) << "a folder";
  std::string big = dir + "/big.reg";
  // The filler is one long comment and the start is a good file, so the size, which passes the
  // limit by the length of kHandWritten, is the one reason to refuse it.
  WriteWhole(big, std::string(kHandWritten) + std::string(platform::kMaxRegFileSize, ';'));
  EXPECT_FALSE(platform::ReadRegFile(big, k)) << "too large";
  // The same object went through all three failures, so a refused read leaves its target as it
  // was.
  EXPECT_TRUE(k.keys.empty());
}

// ---------------------------------------------------------------- the settings backend

class SettingsFile : public TempFolder {};

TEST_F(SettingsFile, NoFileIsNoKey) {
  SettingsValue v;
  EXPECT_FALSE(platform::OpenSettingsKey(kKey, platform::KeyAccess::Read));
  // The file stands for the key: opening for writing does not make it, and neither does
  // WriteSetting. An empty file is enough for a write to succeed, as a later test shows.
  EXPECT_FALSE(platform::OpenSettingsKey(kKey, platform::KeyAccess::Write));
  EXPECT_FALSE(platform::ReadSetting(kKey, "Directory", v));
  EXPECT_FALSE(platform::WriteSetting(kKey, "Config", Blob({1})));
  EXPECT_FALSE(std::filesystem::exists(KeyFile())) << "nothing creates the key";
  // This makes a folder at the very path of the .reg file, so that the path exists but is no file.
  std::filesystem::create_directories(KeyFile());
  EXPECT_FALSE(platform::OpenSettingsKey(kKey, platform::KeyAccess::Read)) << "a folder of that name";
}

TEST_F(SettingsFile, ReadsTheHandWrittenFile) {
  MakeKeyFile(kHandWritten);
  EXPECT_TRUE(platform::OpenSettingsKey(kKey, platform::KeyAccess::Read));
  EXPECT_TRUE(platform::OpenSettingsKey(kKey, platform::KeyAccess::Write));
  SettingsValue v;
  ASSERT_TRUE(platform::ReadSetting(kKey, "Directory", v));
  EXPECT_EQ(v.text, "C:\\Games\\Vosk \"Q\"");
  ASSERT_TRUE(platform::ReadSetting(kKey, "InWindow", v));
  EXPECT_EQ(v.number, 0x1000Au);
  ASSERT_TRUE(platform::ReadSetting(kKey, "Config", v));
  EXPECT_EQ(v.bytes, kConfigOfHandWritten);
  EXPECT_FALSE(platform::ReadSetting(kKey, "EasyVer", v));
}

TEST_F(SettingsFile, AWriteReplacesOneValueAndKeepsTheRest) {
  MakeKeyFile(
      "REGEDIT4\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Halmiro\\Vosk Quorvan Demo Full]\r\n"
      "; set up by hand\r\n"
      "\"Directory\"=\"/srv/vq\"\r\n"
      "\"Config\"=hex:00,\\\r\n  01\r\n"
      "\"Other\"=hex(7):41,00,00,00\r\n"
      "\"EasyVer\"=dword:00000001\r\n");
  // Each write reads the file, changes one entry and replaces the whole. The two lines of the old
  // Config are one entry, so both give way to a single line in the same place, while InWindow, not
  // there before, goes to the end. The comment and the hex(7) line are carried along as raw text.
  ASSERT_TRUE(platform::WriteSetting(kKey, "Config", Blob({0xAA, 0xBB})));
  ASSERT_TRUE(platform::WriteSetting(kKey, "InWindow", Number(1)));
  EXPECT_EQ(ReadWhole(KeyFile()),
            "REGEDIT4\n\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Halmiro\\Vosk Quorvan Demo Full]\n"
            "; set up by hand\n"
            "\"Directory\"=\"/srv/vq\"\n"
            "\"Config\"=hex:aa,bb\n"
            "\"Other\"=hex(7):41,00,00,00\n"
            "\"EasyVer\"=dword:00000001\n"
            "\"InWindow\"=dword:00000001\n");
  // No temporary file is left; the writers' lock file stays beside the settings.
  EXPECT_EQ(Listing(dir + "/Halmiro"),
            (std::vector<std::string>{"Vosk Quorvan Demo Full.reg", "Vosk Quorvan Demo Full.reg.lock"}));
}

TEST_F(SettingsFile, AWriteSeesChangesMadeMeanwhile) {
  MakeKeyFile("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Halmiro\\Vosk Quorvan Demo Full]\n");
  ASSERT_TRUE(platform::WriteSetting(kKey, "Config", Blob({1})));
  // The launcher changes the file between two writes of the game.
  std::string text = ReadWhole(KeyFile()) + "\"InWindow\"=dword:00000001\n";
  WriteWhole(KeyFile(), text);
  // Were the text of the first write kept in memory and written again here, the InWindow line
  // added in between would be lost. Each write must therefore start from the file as it is now.
  ASSERT_TRUE(platform::WriteSetting(kKey, "Config", Blob({2})));
  SettingsValue v;
  ASSERT_TRUE(platform::ReadSetting(kKey, "InWindow", v)) << "not lost by the second write";
  ASSERT_TRUE(platform::ReadSetting(kKey, "Config", v));
  EXPECT_EQ(v.bytes, Bytes{2});
}

TEST_F(SettingsFile, AFileThatCannotBeReadIsNotReplaced) {
  std::string big = std::string(kHandWritten) + std::string(platform::kMaxRegFileSize, ';');
  MakeKeyFile(big);
  SettingsValue v;
  EXPECT_FALSE(platform::ReadSetting(kKey, "Directory", v));
  // Taking an unreadable file for an empty one would replace all its lines with a single Config,
  // so a write is refused when the read before it fails.
  EXPECT_FALSE(platform::WriteSetting(kKey, "Config", Blob({1})));
  EXPECT_EQ(ReadWhole(KeyFile()).size(), big.size()) << "left as it was";
}

TEST_F(SettingsFile, AFileWithoutItsKeyLineGetsOne) {
  MakeKeyFile("");
  ASSERT_TRUE(platform::WriteSetting(kKey, "InWindow", Number(0)));
  EXPECT_EQ(ReadWhole(KeyFile()),
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Halmiro\\Vosk Quorvan Demo Full]\n"
            "\"InWindow\"=dword:00000000\n");
}

// Permission bits as their owner meets them: root passes every access(2) check, so a test
// run by root puts this check in place of it.
int OwnerModeCheck(const char* path, int mode) {
  struct stat st;
  // It answers as access(2) does, 0 for allowed and -1 for refused or not found. It looks at the
  // owner's bits alone, whoever owns the file.
  if (stat(path, &st) != 0) return -1;
  if ((mode & R_OK) && !(st.st_mode & S_IRUSR)) return -1;
  if ((mode & W_OK) && !(st.st_mode & S_IWUSR)) return -1;
  if ((mode & X_OK) && !(st.st_mode & S_IXUSR)) return -1;
  return 0;
}

// The check of the settings backend for one test: the real one unless run by root.
struct PermissionBitsBind {
  PermissionBitsBind() {
    if (geteuid() == 0) platform::sdl::SetSettingsAccessCheck(&OwnerModeCheck);
  }
  // Null puts the real check back. Doing it in the destructor covers a test that a failed ASSERT
  // ends early, so later tests do not inherit the replacement.
  ~PermissionBitsBind() { platform::sdl::SetSettingsAccessCheck(nullptr); }
};

TEST_F(SettingsFile, ReadOnlyFileOrFolderRefusesWrites) {
  PermissionBitsBind bind;
  MakeKeyFile(kHandWritten);
  // The folder is still writable, so renaming a new file over this one would succeed in spite of
  // its mode. The refusal has to come from a check of the file itself.
  ASSERT_EQ(chmod(KeyFile().c_str(), 0444), 0);
  EXPECT_TRUE(platform::OpenSettingsKey(kKey, platform::KeyAccess::Read));
  EXPECT_FALSE(platform::OpenSettingsKey(kKey, platform::KeyAccess::Write));
  EXPECT_FALSE(platform::WriteSetting(kKey, "Config", Blob({1})));
  EXPECT_EQ(ReadWhole(KeyFile()), kHandWritten);

  ASSERT_EQ(chmod(KeyFile().c_str(), 0644), 0);
  // The file is writable again, so the folder alone can refuse now: a replacement has to create
  // and rename a file in it.
  ASSERT_EQ(chmod((dir + "/Halmiro").c_str(), 0555), 0);
  EXPECT_FALSE(platform::OpenSettingsKey(kKey, platform::KeyAccess::Write))
      << "replacing the file needs its folder";
  EXPECT_FALSE(platform::WriteSetting(kKey, "Config", Blob({1})));
  EXPECT_EQ(ReadWhole(KeyFile()), kHandWritten);

  // The folder is opened up first, so the file's own mode is what refuses the read, and the folder
  // can be emptied when the test ends.
  ASSERT_EQ(chmod((dir + "/Halmiro").c_str(), 0755), 0);
  ASSERT_EQ(chmod(KeyFile().c_str(), 0), 0);
  EXPECT_FALSE(platform::OpenSettingsKey(kKey, platform::KeyAccess::Read));
  SettingsValue v;
  EXPECT_FALSE(platform::ReadSetting(kKey, "Directory", v));
}

}  // namespace

// ---------------------------------------------------------------- the game on the file

namespace {

class GameSettingsFile : public TempFolder {
 protected:
  void SetUp() override {
    // The temporary folder comes first and goes last. The globals are reset on both sides because
    // the tests share one process, and values left by one would hide what LoadSettings failed to
    // set in the next.
    TempFolder::SetUp();
    ResetGlobals();
  }
  void TearDown() override {
    ResetGlobals();
    TempFolder::TearDown();
  }
  static void ResetGlobals() {
    Options = OptionsRecord{};
    AppState.windowed = 0;
    AppState.easyVersion = 0;
    std::strcpy(AppPaths.InstallDir, ".\\");
  }
};

constexpr const char* kKeyLine =
    "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Halmiro\\Vosk Quorvan Demo Full]\r\n";

// The player's own record as stored.
Bytes PlayersConfig() {
  const auto a = EncodeOptions(PlayersOptions());
  return Bytes(a.begin(), a.end());
}

std::string HexOf(const OptionsRecord& r) {
  const auto a = EncodeOptions(r);
  // The comparison stops after 24 of the stored bytes; what follows them is not looked at by the
  // tests that use this.
  const SettingsValue v = Blob(Bytes(a.begin(), a.begin() + 24));  // the words
  return Show(&v);
}

struct DamagedFile {
  const char* what;
  std::string directory;  // the Directory line (with its line end)
  std::string damaged;    // the damaged line(s) between EasyVer and InWindow
  bool folderRead;        // the install folder is known afterwards
};

std::vector<DamagedFile> DamagedFiles() {
  const std::string dir = "\"Directory\"=\"/srv/vq\"\r\n";
  // The length is given because the bytes include NULs, at which a string made from the bare
  // literal would end.
  std::string garbage("\x01\xff\x00\x7f\"\"=\xfe\x00[\x02\r\x1b", 14);
  // Each case tempts the parser to swallow a neighbour. A hex list ending in a comma and a
  // backslash asks for another line, but the InWindow line after it must still be read as a value.
  // A backslash after a text or a number continues nothing. The key line without its bracket does
  // not end the key, so the values below it still belong to it. In the first two cases Directory
  // itself is damaged, so the folder stays unknown.
  return {
      {"an unterminated Directory going on with a \\", "\"Directory\"=\"/srv/vq\\\r\n", "",
       false},
      {"an unterminated Directory", "\"Directory\"=\"/srv/vq\r\n", "", false},
      {"a line of 2 MB", dir, std::string(2u << 20, 'x') + "\r\n", true},
      {"a value of 2 MB", dir, "\"Other\"=\"" + std::string(2u << 20, 'y') + "\"\r\n", true},
      {"a \\ after a text value", dir, "\"Other\"=\"text\"\\\r\n", true},
      {"a \\ after a number", dir, "\"Other\"=dword:00000005\\\r\n", true},
      {"a hex list going on into a value line", dir, "\"Other\"=hex:01,02,\\\r\n", true},
      {"a line of binary garbage", dir, garbage + "\r\n", true},
      {"a line of garbage that begins like a key", dir, "[" + garbage + "\r\n", true},
      {"a key line cut short", dir, "[HKEY_LOCAL_MACHINE\\Other\r\n", true},
  };
}

// gtest finds this by its argument's type and prints the description, where it would otherwise
// dump the raw bytes of the struct.
void PrintTo(const DamagedFile& c, std::ostream* os) { *os << c.what; }

class DamagedSettingsFile : public GameSettingsFile,
                            public ::testing::WithParamInterface<DamagedFile> {};

// The game's own start-up reads the file: every well-formed line around the damaged one
// counts, and nothing is written (every value the game needs is there).
TEST_P(DamagedSettingsFile, TheLinesAroundADamagedLineAreRead) {
  const DamagedFile& c = GetParam();
  // EasyVer stands before the damage, InWindow and Config after it, so the checks below can tell a
  // parser that stops at the bad line from one that swallows the next.
  const std::string text = std::string(kKeyLine) + c.directory + "\"EasyVer\"=dword:00000001\r\n" +
                           c.damaged + "\"InWindow\"=dword:00000001\r\n" +
                           ConfigLine(PlayersOptions()) + "\r\n";
  MakeKeyFile(text);
  ::testing::internal::CaptureStderr();
  // The result tells just whether the install folder is known. The other settings are loaded even
  // when it is 0, as the checks below require.
  EXPECT_EQ(LoadSettings(), c.folderRead ? 1 : 0) << c.what;
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.what;
  EXPECT_EQ(AppState.windowed, 1) << c.what << ": InWindow after it";
  EXPECT_EQ(AppState.easyVersion, 1) << c.what << ": EasyVer before it";
  EXPECT_EQ(HexOf(Options), HexOf(DecodeOptions(PlayersConfig().data())))
      << c.what << ": the player's options, not the defaults";
  // The folder is stored with a backslash added, so /srv/vq becomes /srv/vq\. When it was not
  // read, the value from ResetGlobals remains.
  EXPECT_STREQ(AppPaths.InstallDir, c.folderRead ? "/srv/vq\\" : ".\\") << c.what;
  // Comparing inside EXPECT_TRUE keeps a failure from printing both texts, which are over 2 MB in
  // some cases.
  EXPECT_TRUE(ReadWhole(KeyFile()) == text) << c.what << ": the file is left as it was";
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedSettingsFile, ::testing::ValuesIn(DamagedFiles()),
                         [](const auto& p) { return "Case" + std::to_string(p.index); });

// A damaged file whose Config is missing gets the defaults written beside the lines it had.
TEST_F(GameSettingsFile, TheDefaultsAreWrittenBesideADamagedLine) {
  MakeKeyFile(std::string(kKeyLine) + "\"Directory\"=\"/srv/vq\\\r\n\"InWindow\"=dword:00000001\r\n");
  // The result is 0 because Directory has no closing quote, yet the missing Config is still
  // stored. The damaged line is written back with its stray backslash, and EasyVer, also missing,
  // is not added.
  ASSERT_EQ(LoadSettings(), 0);
  EXPECT_EQ(AppState.windowed, 1);
  EXPECT_EQ(ReadWhole(KeyFile()),
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Halmiro\\Vosk Quorvan Demo Full]\n"
            "\"Directory\"=\"/srv/vq\\\n\"InWindow\"=dword:00000001\n"
            "\"Config\"=hex:00,00,01,00,01,00,01,00,01,00,23,00,20,00,40,00,00,00,01,00,01,00,"
            "01,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00\n");
}

// A read-only file, then a read-only folder: every value is read all the same, and the one
// write start-up would make (the missing Config) fails with one line on standard error.
TEST_F(GameSettingsFile, AReadOnlyFileOrFolderKeepsEverySetting) {
  PermissionBitsBind bind;
  for (const bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "read-only folder" : "read-only file");
    ResetGlobals();
    const std::string text = std::string(kKeyLine) + "\"Directory\"=\"/srv/vq\"\r\n"
                             "\"InWindow\"=dword:00000001\r\n\"EasyVer\"=dword:00000001\r\n";
    MakeKeyFile(text);
    // What is locked differs by round: the file's own mode, or that of the folder in which its
    // replacement would be made.
    const std::string locked = folder ? dir + "/Halmiro" : KeyFile();
    ASSERT_EQ(chmod(locked.c_str(), folder ? 0555 : 0444), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(LoadSettings(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Vosk Quorvan: the settings cannot be written; the default options are not stored\n");
    EXPECT_EQ(AppState.windowed, 1) << "InWindow read";
    EXPECT_EQ(AppState.easyVersion, 1) << "EasyVer read";
    // 35 is hex 23, seen as 23,00 in the default Config that the other tests expect in the file.
    EXPECT_EQ(Options.MusicVol, 35) << "the defaults serve this run";
    EXPECT_STREQ(AppPaths.InstallDir, "/srv/vq\\");
    // The text has CRLF line ends and a rewrite would turn them into LF, so equality shows that
    // not even an unchanged copy was written.
    EXPECT_EQ(ReadWhole(KeyFile()), text) << "nothing written";

    // With its Config there, nothing is missing and nothing is said.
    ASSERT_EQ(chmod(locked.c_str(), folder ? 0755 : 0644), 0);
    // MakeKeyFile writes into the file directly, so the lock has to be off for it and is put back
    // before the settings are loaded.
    MakeKeyFile(text + ConfigLine(PlayersOptions()) + "\r\n");
    ASSERT_EQ(chmod(locked.c_str(), folder ? 0555 : 0444), 0);
    // Without this the values of the first load would still be there, and the checks below would
    // pass even if the second one read nothing.
    ResetGlobals();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(LoadSettings(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(AppState.windowed, 1);
    EXPECT_EQ(HexOf(Options), HexOf(DecodeOptions(PlayersConfig().data())));
    // The next round writes its file in the same folder, and the clean-up must be able to delete
    // it, so the lock does not outlast the round.
    ASSERT_EQ(chmod(locked.c_str(), folder ? 0755 : 0644), 0);
  }
}


TEST_F(GameSettingsFile, AConfigOf37BytesIsRewrittenWithTheDefaults) {
  std::string config = "00";
  // The string starts with one byte, so counting from 1 gives 37 in all, one short of the 38 that
  // a stored record has.
  for (int i = 1; i < 37; ++i) config += ",00";
  MakeKeyFile(
      "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Halmiro\\Vosk Quorvan Demo Full]\r\n"
      "\"Directory\"=\"/srv/vq\"\r\n\"InWindow\"=dword:00010001\r\n\"EasyVer\"=dword:00000000\r\n"
      "\"Config\"=hex:" + config + "\r\n");
  Options = OptionsRecord{};
  ASSERT_EQ(LoadSettings(), 1);
  EXPECT_EQ(AppState.windowed, 1);
  // The short Config is treated like a missing one, and the defaults take its place. InWindow
  // shows that the rest is not rewritten from the game's variables: the file keeps dword:00010001
  // although windowed was loaded as 1.
  EXPECT_EQ(ReadWhole(KeyFile()),
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Halmiro\\Vosk Quorvan Demo Full]\n"
            "\"Directory\"=\"/srv/vq\"\n\"InWindow\"=dword:00010001\n\"EasyVer\"=dword:00000000\n"
            "\"Config\"=hex:00,00,01,00,01,00,01,00,01,00,23,00,20,00,40,00,00,00,01,00,01,00,"
            "01,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00\n");
  Options = OptionsRecord{};
  AppState.windowed = 0;
  std::strcpy(AppPaths.InstallDir, ".\\");
}

}  // namespace
