// Name and string helpers: a table per helper, and canaries behind every bounded buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/fake/fake.h"
#include "shell/names.h"

namespace {

// NumberedName and NumberBuffer are globals shared by the helpers, so text left by one test would
// reach the next. Clearing both before each test keeps the results independent of the order in
// which tests run.
class Names : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    std::memset(NumberedName, 0, sizeof NumberedName);
    std::memset(NumberBuffer, 0, sizeof NumberBuffer);
  }
};

// A buffer of `size` usable bytes followed by canary bytes that must never change.
struct Guarded {
  // The value occurs in none of the texts used with this type, so a stray character cannot pass
  // for an untouched byte.
  static constexpr char kCanary = '\x7E';
  char bytes[64];
  size_t size;
  // `usable` must be 1 to 64: at 0, usable - 1 would wrap to a huge count, and above 64 the copy
  // could leave the array. A longer text is cut, so "stale" with 4 usable bytes becomes "sta" and
  // a terminator.
  Guarded(const char* text, size_t usable) : size(usable) {
    std::memset(bytes, kCanary, sizeof bytes);
    size_t n = std::min(std::strlen(text), usable - 1);
    std::memcpy(bytes, text, n);
    bytes[n] = 0;
  }
};

// ---------------------------------------------------------------- CopyText, AppendText

TEST_F(Names, CopyTextCutsAtTheBoundAndAlwaysTerminates) {
  // `size` is the bound the helper is told, while the real buffer has 16 bytes, so a write past
  // the bound lands where the test can see it. `whole` is the expected return value: true when the
  // text and its terminator both fit.
  struct Case { const char* src; size_t size; const char* want; bool whole; };
  const Case cases[] = {
      {"abc", 8, "abc", true},
      {"abcdefg", 8, "abcdefg", true},  // 7 + terminator: exactly fits
      {"abcdefgh", 8, "abcdefg", false},
      {"", 8, "", true},
      {"abc", 1, "", false},
  };
  for (const Case& c : cases) {
    char buf[16];
    std::memset(buf, 'X', sizeof buf);
    EXPECT_EQ(CopyText(buf, c.size, c.src), c.whole) << c.src << " into " << c.size;
    EXPECT_STREQ(buf, c.want) << c.src << " into " << c.size;
    for (size_t i = c.size; i < sizeof buf; ++i)
      ASSERT_EQ(buf[i], 'X') << "byte " << i << " written past the bound for " << c.src;
  }
  // Zero needs a case of its own, because an unsigned size - 1 would wrap to a huge bound.
  char one = 'X';
  EXPECT_FALSE(CopyText(&one, 0, "abc")) << "a zero size writes nothing";
  EXPECT_EQ(one, 'X');
}

TEST_F(Names, AppendTextKeepsTheBound) {
  // Eight bytes hold seven characters and a terminator. After "abcdef" the 'g' still goes in and
  // the 'h' is lost, so a false result can come with a partly appended text.
  char buf[8] = "abc";
  EXPECT_TRUE(AppendText(buf, "def"));
  EXPECT_STREQ(buf, "abcdef");
  EXPECT_FALSE(AppendText(buf, "gh")) << "only one more byte fits";
  EXPECT_STREQ(buf, "abcdefg");
  // The search for the end has to stop at the fourth byte. The 'd' is given up for the terminator,
  // which leaves no room for the "x", hence false.
  char full[4] = {'a', 'b', 'c', 'd'};  // no terminator inside the buffer
  EXPECT_FALSE(AppendText(full, "x"));
  EXPECT_STREQ(full, "abc") << "an unterminated destination is ended inside its buffer";
}

// ---------------------------------------------------------------- MakeNumberedName

TEST_F(Names, MakeNumberedNameTable) {
  // Width 2 puts one zero before a number below 10: 7 becomes 07, while 12 and 123 stay as they
  // are. 32767 is the largest int16_t, with the five digits that are the most a number here can
  // have.
  struct Case { const char* prefix; int16_t number; const char* suffix; int8_t width; const char* want; };
  const Case cases[] = {
      {"SH_FR", 7, ".PBM", 2, "SH_FR07.PBM"},
      {"SH_FR", 12, ".PBM", 2, "SH_FR12.PBM"},
      {"SH_FR", 7, ".PBM", 0, "SH_FR7.PBM"},
      {"SH_FR", 0, ".PBM", 2, "SH_FR00.PBM"},
      {"SH_FR", 9, ".PBM", 2, "SH_FR09.PBM"},
      {"SH_FR", 10, ".PBM", 2, "SH_FR10.PBM"},
      {"SH_FR", 123, ".PBM", 2, "SH_FR123.PBM"},  // the width only adds a zero, never cuts
      {"SH_FR", 7, ".PBM", 1, "SH_FR7.PBM"},
      {"SH_FR", 7, ".PBM", 3, "SH_FR7.PBM"},      // only width 2 pads
      {"", 32767, "", 0, "32767"},
  };
  for (const Case& c : cases) {
    // The result lives in the shared buffer, so the next call overwrites it; it is compared here
    // before that happens.
    char* r = MakeNumberedName(c.prefix, c.number, c.suffix, c.width);
    EXPECT_EQ(r, NumberedName) << "the result is the shared buffer";
    EXPECT_STREQ(r, c.want) << c.number << " width " << int(c.width);
  }
}

TEST_F(Names, MakeNumberedNameLeavesTheReadersWordAlone) {
  // The digits have to be formed somewhere other than NumberBuffer, or "42" would replace the word
  // placed here.
  std::strcpy(NumberBuffer, "[WORD]");
  MakeNumberedName("A", 42, ".BM", 2);
  EXPECT_STREQ(NumberBuffer, "[WORD]") << "a scene reader may be holding its word there";
}

TEST_F(Names, MakeNumberedNameIsBoundedAndMayReuseItsOwnResult) {
  // 400 characters overfill NumberedName on their own, so the prefix is cut to leave room for the
  // terminator, and number and suffix are dropped whole.
  std::string longPrefix(400, 'P');
  MakeNumberedName(longPrefix.c_str(), 5, ".PBM", 2);
  EXPECT_EQ(std::strlen(NumberedName), sizeof NumberedName - 1);
  EXPECT_EQ(std::string(NumberedName), std::string(sizeof NumberedName - 1, 'P'));

  // The first result, AB1, is the prefix of the second call: AB1 + 05 + .X gives AB105.X. The
  // buffer must not be cleared or given the new number before the prefix has been taken from it.
  MakeNumberedName("AB", 1, "", 0);
  MakeNumberedName(NumberedName, 5, ".X", 2);
  EXPECT_STREQ(NumberedName, "AB105.X") << "a prefix taken from the buffer itself";
}

// ---------------------------------------------------------------- StrUpper

TEST_F(Names, StrUpperChangesAsciiLettersOnly) {
  struct Case { const char* in; const char* want; };
  const Case cases[] = {
      {"abc", "ABC"},
      {"krok1.snd", "KROK1.SND"},
      {"`az{", "`AZ{"},            // the neighbours of a and z stay
      {"@AZ[", "@AZ["},
      {"\xe4\xf6\xfc\xe9\xff\x80", "\xe4\xf6\xfc\xe9\xff\x80"},  // code-page letters stay
      {"", ""},
  };
  // A Latin-1 locale would upper-case the high bytes if the C library's rules applied.
  const char* old = std::setlocale(LC_CTYPE, nullptr);
  // Kept as a copy, since the setlocale calls below may overwrite the string that `old` points to.
  std::string saved = old ? old : "C";
  // The first locale the machine has is used. If it has none of them, the current one stays and
  // the table still runs, but the row of high bytes then proves less.
  for (const char* loc : {"de_DE.ISO-8859-1", "en_US.ISO-8859-1", "C.UTF-8"})
    if (std::setlocale(LC_CTYPE, loc)) break;
  for (const Case& c : cases) {
    char buf[32];
    std::strcpy(buf, c.in);
    StrUpper(buf);
    EXPECT_STREQ(buf, c.want) << c.in;
  }
  // The locale belongs to the whole process, so later tests would otherwise run under the one
  // chosen above. The checks in the loop do not leave the test early, so this line is reached
  // after a mismatch too.
  std::setlocale(LC_CTYPE, saved.c_str());
}

// ---------------------------------------------------------------- ReplaceExtension

TEST_F(Names, ReplaceExtensionTable) {
  // The name keeps its part up to and including the first dot, and `ext` follows as far as size -
  // 1 characters allow. With LONGNAME.S in 12 bytes, "LONGNAME." takes 9 of the 11, so only "LO"
  // of the extension fits.
  struct Case { const char* name; size_t size; const char* ext; const char* want; };
  const Case cases[] = {
      {"KROK1.SND", 14, "PSD", "KROK1.PSD"},
      {"A.B.C", 14, "PSD", "A.PSD"},                  // cut after the first dot
      {"NODOT", 14, "PSD", "NODOTPSD"},               // no dot: appended directly
      {"X.", 14, "PSD", "X.PSD"},
      {".HIDDEN", 14, "PSD", ".PSD"},
      {"KROK1.SND", 14, "", "KROK1."},
      {"ABCDEFGHIJ", 14, "PSD", "ABCDEFGHIJPSD"},     // 13 bytes: exactly fits
      {"ABCDEFGHIJK", 14, "PSD", "ABCDEFGHIJKPS"},    // cut at the bound
      {"ABCDEFGHIJKLM", 14, "PSD", "ABCDEFGHIJKLM"},  // full already
      {"LONGNAME.S", 12, "LONGEXT", "LONGNAME.LO"},
  };
  for (const Case& c : cases) {
    Guarded g(c.name, c.size);
    ReplaceExtension(g.bytes, g.size, c.ext);
    EXPECT_STREQ(g.bytes, c.want) << c.name << " + " << c.ext;
    for (size_t i = c.size; i < sizeof g.bytes; ++i)
      ASSERT_EQ(g.bytes[i], Guarded::kCanary) << "overrun at " << i << " for " << c.name;
  }
}

TEST_F(Names, ReplaceExtensionEndsAnUnterminatedName) {
  // All six bytes are letters, with neither terminator nor dot. The 'F' makes way for the
  // terminator, and the five letters left fill the room, so the "X" finds none.
  char name[6] = {'A', 'B', 'C', 'D', 'E', 'F'};
  ReplaceExtension(name, sizeof name, "X");
  EXPECT_STREQ(name, "ABCDE") << "read and written only inside the buffer";
}

// ---------------------------------------------------------------- ReplaceCharBySpace

TEST_F(Names, ReplaceCharBySpaceTable) {
  // Each match becomes one space, so the length stays and runs are not merged: "A_B__C_" keeps two
  // spaces between B and C.
  struct Case { const char* in; char c; const char* want; };
  const Case cases[] = {
      {"A_B__C_", '_', "A B  C "},
      {"none", '_', "none"},
      {"", '_', ""},
      {"caf\xe9\xe9", '\xe9', "caf  "},  // a high byte is a character like any other
      {"abc", '\0', "abc"},              // the terminator is never replaced
  };
  for (const Case& c : cases) {
    char buf[16];
    std::strcpy(buf, c.in);
    ReplaceCharBySpace(buf, c.c);
    EXPECT_STREQ(buf, c.want) << c.in;
  }
}

// ---------------------------------------------------------------- GetBetween

TEST_F(Names, GetBetweenTable) {
  // The close character is looked for only behind the open one; with the same quote at both ends,
  // the opening quote would otherwise match itself and give an empty text. Pairs are not nested:
  // "((x))" ends at the first ')' and gives "(x".
  struct Case { const char* src; char open; char close; size_t size; const char* want; };
  const Case cases[] = {
      {"[abc]", '[', ']', 16, "abc"},
      {"abc", '[', ']', 16, ""},            // no open character
      {"x[abc", '[', ']', 16, "abc"},       // no close character: up to the end
      {"[a][b]", '[', ']', 16, "a"},        // first open, next close
      {"[]", '[', ']', 16, ""},
      {"((x))", '(', ')', 16, "(x"},
      {"'ab'cd'", '\'', '\'', 16, "ab"},    // same character both ends
      {"name(SND.PSD)rest", '(', ')', 16, "SND.PSD"},
      {"[abcdef]", '[', ']', 4, "abc"},     // cut at the destination's bound
      {"\xab" "mid\xbb", '\xab', '\xbb', 16, "mid"},
  };
  for (const Case& c : cases) {
    // Old text in the destination shows that an empty result is really written: when no open
    // character is found, "stale" has to go.
    Guarded g("stale", c.size);
    GetBetween(g.bytes, g.size, c.src, c.open, c.close);
    EXPECT_STREQ(g.bytes, c.want) << c.src;
    for (size_t i = c.size; i < sizeof g.bytes; ++i)
      ASSERT_EQ(g.bytes[i], Guarded::kCanary) << "overrun at " << i << " for " << c.src;
  }
}

// ---------------------------------------------------------------- StripEnds

TEST_F(Names, StripEndsTable) {
  // The first and last characters go whatever they are, with no check for quotes, so "abc" gives
  // "b".
  struct Case { const char* in; const char* want; };
  const Case cases[] = {
      {"\"x\"", "x"},
      {"\"ROOM 1\"", "ROOM 1"},
      {"abc", "b"},
      {"ab", ""},
      {"a", ""},   // shorter than two: empty
      {"", ""},
  };
  for (const Case& c : cases) {
    char buf[16];
    // The bytes behind the text are 'X' and not zero. Dropping the first character of "" without a
    // length check would pull them into the result, where zeros would hide the mistake.
    std::memset(buf, 'X', sizeof buf);
    std::strcpy(buf, c.in);
    StripEnds(buf);
    EXPECT_STREQ(buf, c.want) << "[" << c.in << "]";
  }
}

// ---------------------------------------------------------------- BlendRGB565

constexpr uint16_t Rgb(int r, int g, int b) { return uint16_t((r << 11) | (g << 5) | b); }

// The weight t runs from 0 to 2: b counts t/2 and a the rest. At 0.5 white keeps 0.75 over black,
// so 31 * 0.75 = 23.25 gives 23 and 63 * 0.75 = 47.25 gives 47. At 3 a counts -0.5 and b 1.5, so a
// five-bit channel reaches -15.5 or 46.5 before it is clamped to 0 or 31.
TEST_F(Names, BlendRGB565Table) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case { uint16_t a; uint16_t b; float t; uint16_t want; const char* why; };
  // The 1e30 row also restricts how the sum may be written: a + (b - a) * t / 2 would return
  // 0xFFFF for two equal colours. With a weight for each colour, 2 - 1e30 rounds to -1e30 in
  // float, the two parts cancel, and the result is 0.
  const Case cases[] = {
      {0xFFFF, 0x0000, 1.0f, 31727, "white and black halve each channel, cut toward zero"},
      {0xFFFF, 0x0000, 1.0f, Rgb(15, 31, 15), "the same, by channel"},
      {0xFFFF, 0x0000, 0.5f, Rgb(23, 47, 23), "three quarters of each channel"},
      {Rgb(31, 0, 0), Rgb(0, 0, 31), 1.0f, Rgb(15, 0, 15), "channels do not mix"},
      {Rgb(1, 2, 1), 0x0000, 1.0f, Rgb(0, 1, 0), "0.5 is cut to 0"},
      {Rgb(10, 20, 30), Rgb(20, 40, 10), 1.0f, Rgb(15, 30, 20), "average"},
      {0xFFFF, 0x0000, 3.0f, 0x0000, "below zero is clamped to 0"},
      {0x0000, 0xFFFF, 3.0f, 0xFFFF, "above the channel's top is clamped to it"},
      {0xFFFF, 0x0000, -1.0f, 0xFFFF, "a negative weight clamps at the top"},
      {0x0000, 0xFFFF, -1.0f, 0x0000, "and at the bottom"},
      {0xFFFF, 0xFFFF, 1e30f, 0x0000, "huge weights do not overflow the conversion"},
      {0xFFFF, 0x0000, nan, 0x0000, "NaN gives 0, never an undefined conversion"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BlendRGB565(c.a, c.b, c.t), c.want) << c.why;
}

TEST_F(Names, BlendRGB565EndsGiveTheirColour) {
  // Black, white, each channel alone at its top, and mixed patterns. Each is paired with all
  // eight, itself included, which makes 64 pairs in both orders.
  const uint16_t colours[] = {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F, 0x1234, 0xABCD, 0x7BEF};
  for (uint16_t a : colours)
    for (uint16_t b : colours) {
      // Equality is exact at both ends. Because results are cut toward zero, a channel computed as
      // slightly under 31 would drop to 30, so the end weights must come out without any rounding
      // loss.
      EXPECT_EQ(BlendRGB565(a, b, 0.0f), a) << std::hex << a << " " << b << ": t = 0 is a";
      EXPECT_EQ(BlendRGB565(a, b, 2.0f), b) << std::hex << a << " " << b << ": t = 2 is b";
    }
}

}  // namespace
