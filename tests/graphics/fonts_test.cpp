// The built-in fonts, the text formatter and the text drawing: the font blocks' integrity and
// fixed metrics, the formatter against the C library, the widths layouts depend on, drawing
// and clipping with a small hand-made font, the figure shadow and the screen print.
#include "graphics/fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "graphics/display.h"
#include "graphics/tables.h"

namespace {

// ---------------------------------------------------------------- helpers

struct Entry {
  // One directory record, decoded. The offset counts from the start of the font block, so a glyph
  // with no pixels of its own still needs a valid place to point at.
  unsigned offset, w, h;
};
// Each code owns four bytes: the offset low byte first, then width and height in one byte each.
// Bytes 0x02 0x04 0x0A 0x13 give offset 0x0402, width 10, height 19. The code must lie in 0 to
// 255, since nothing here checks it.
Entry DirectoryEntry(const FontView& f, int code) {
  const uint8_t* e = f.Data + size_t(code) * 4;
  return {unsigned(e[0] | (e[1] << 8)), e[2], e[3]};
}

// A font made from glyph pictures: '.' 0, '1' outline, '2' body; every code not given
// shares one blank 2 x 1 glyph.
std::vector<uint8_t> MakeFont(const std::map<uint8_t, std::vector<std::string>>& glyphs) {
  // The directory comes first and zeroed, so the glyph bytes added later start at offset
  // kFontDirectoryBytes and no entry points into the directory itself.
  std::vector<uint8_t> f(kFontDirectoryBytes, 0);
  // The entry's address is taken afresh from the vector on each call, because adding pixels may
  // move the storage. Offsets are cut to 16 bits, so a font made here must stay below 65536 bytes.
  auto put = [&f](int code, size_t offset, size_t w, size_t h) {
    uint8_t* e = &f[size_t(code) * 4];
    e[0] = uint8_t(offset), e[1] = uint8_t(offset >> 8), e[2] = uint8_t(w), e[3] = uint8_t(h);
  };
  const size_t blank = f.size();
  f.insert(f.end(), 2, 0);
  // All 256 codes get the blank glyph before the given ones replace their entries. In the other
  // order the blanks would wipe out the glyphs.
  for (int c = 0; c < 256; ++c) put(c, blank, 2, 1);
  for (const auto& [code, rows] : glyphs) {
    // The offset is the size before the pixels are added, so the entry must be written first. The
    // width comes from the first row alone: a picture needs at least one row, and its rows must be
    // equally long.
    put(code, f.size(), rows[0].size(), rows.size());
    for (const std::string& row : rows)
      for (char ch : row) f.push_back(ch == '.' ? 0 : uint8_t(ch - '0'));
  }
  return f;
}

// The map hands out codes in rising order after the two blank bytes. Counted from the end of the
// directory, the blank is at 0, A at 2 (9 bytes), B at 11 (4 bytes) and C at 15 (4 bytes).
const std::vector<uint8_t> kTinyBytes = MakeFont({
    {'A', {"121", "212", "1.1"}},
    {'B', {"22", "11"}},
    {'C', {"1", "2", "1", "2"}},  // taller than the others, like a descender
});
// Points into kTinyBytes, so it has to be defined after it: objects at namespace scope in one file
// are initialised in the order they are written.
const FontView kTiny{kTinyBytes.data(), kTinyBytes.size()};

constexpr uint16_t kFill = 0x1234;
// The two colours and kFill must all differ, or Map could not tell an outline pixel, a body pixel
// and an untouched one apart.
constexpr uint16_t kColour1 = 0x0111, kColour2 = 0x0222;

// A buffer as rows of one character per pixel: '.' untouched, 'o' colour 1, '#' colour 2.
std::vector<std::string> Map(const std::vector<uint16_t>& buf, size_t pitch) {
  std::vector<std::string> rows;
  // The row count comes from the buffer size, so the size should be a multiple of the pitch; a
  // partial last row would be left out of the picture.
  for (size_t y = 0; y < buf.size() / pitch; ++y) {
    std::string row;
    for (size_t x = 0; x < pitch; ++x) {
      const uint16_t c = buf[y * pitch + x];
      // Any value that was neither the fill nor one of the two colours shows as '?', which makes a
      // wrongly mixed colour visible in the failure output instead of passing as untouched.
      row += c == kFill ? '.' : c == kColour1 ? 'o' : c == kColour2 ? '#' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// Runs the formatter on a literal argument list and also checks that the returned length matches
// the text, so each test that goes through here covers both. The result is copied into a string
// because the buffer is local.
std::string Formatted(const char* format, std::initializer_list<FormatArg> args) {
  FormattedText out;
  const size_t n = FormatText(out, format, FormatArgList(args.begin(), args.size()));
  EXPECT_EQ(n, std::strlen(out)) << "the length returned for \"" << format << "\"";
  return out;
}

// ---------------------------------------------------------------- the font blocks

struct BuiltIn {
  const char* name;
  FontView font;
  size_t size;
  // Glyph heights in rows, outline included: the first for letters that stand on the base line,
  // the second for those that reach below it. The base line test compares them with the directory.
  unsigned letterRows, descenderRows;
};
// Sizes and heights are written out instead of being read from the fonts, so a changed font block
// fails the tests rather than moving the expected values along with it.
const BuiltIn kBuiltIns[] = {
    {"BigFont", FontByNumber(0), 39224, 19, 23},
    {"SmallFont", FontByNumber(1), 21023, 12, 14},
};

// The codes that hold a glyph of their own in both fonts.
std::vector<int> ListedCodes() {
  // The space and '=' are listed although they have no visible pixels, because they have widths of
  // their own. Codes 123 to 126 are left out, since they hold glyphs in the big font only.
  std::vector<int> codes = {4, 7, 16, 17, 24, 25, 26, 27, 32};
  for (int c = 33; c <= 122; ++c)
    if (c != '/' && c != '@' && c != '[' && c != '^') codes.push_back(c);
  for (int c : {138, 140, 141, 142, 143, 154, 156, 157, 158, 159, 161, 163,
                165, 169, 170, 175, 179, 181, 185, 186, 188, 190, 191})
    codes.push_back(c);
  for (int c = 192; c <= 255; ++c)
    if (c != 215 && c != 247) codes.push_back(c);
  return codes;
}

TEST(FontBlobs, DirectoryAndGlyphBytesStayInsideTheBlock) {
  for (const BuiltIn& b : kBuiltIns) {
    ASSERT_EQ(b.font.Size, b.size) << b.name;
    // One flag per byte instead of a running sum, because many codes may point at the same glyph
    // and would otherwise be counted several times.
    std::vector<bool> covered(b.size, false);
    size_t end = 0;
    for (int c = 0; c < 256; ++c) {
      const Entry e = DirectoryEntry(b.font, c);
      // The bounds are asserted rather than expected: the loop below indexes covered with these
      // offsets, so an entry out of range has to stop the test before that.
      ASSERT_GE(e.offset, kFontDirectoryBytes)
          << b.name << " code " << c << " points into the directory";
      ASSERT_LE(e.offset + e.w * e.h, b.size) << b.name << " code " << c << " runs past the block";
      ASSERT_NE(FontGlyph(b.font, uint8_t(c)).Bytes, nullptr) << b.name << " code " << c;
      for (size_t i = e.offset; i < e.offset + e.w * e.h; ++i) covered[i] = true;
      end = std::max<size_t>(end, e.offset + e.w * e.h);
    }
    EXPECT_EQ(end, b.size) << b.name << ": the glyph data ends where the block ends";
    for (size_t i = kFontDirectoryBytes; i < b.size; ++i) {
      // Together with the check on the end this leaves no gap in the block: a byte that no
      // directory entry reaches would be dead data or the sign of a wrong offset or size.
      ASSERT_TRUE(covered[i]) << b.name << ": byte " << i << " belongs to no glyph";
      ASSERT_LE(b.font.Data[i], 2) << b.name << ": byte " << i << " is neither 0, outline nor body";
    }
  }
}

TEST(FontBlobs, PinnedMetrics) {
  struct Case {
    int font;
    int code;
    unsigned w, h;
  };
  // A zero for width or height means that value is not pinned and is skipped below. For example
  // {0, 'g', 0, 23} fixes only the height of the big font's g.
  const Case cases[] = {
      {0, 'A', 10, 19}, {0, '0', 10, 19}, {0, 'i', 5, 19},  {0, 'g', 0, 23},  {0, 'j', 0, 23},
      {0, 'p', 0, 23},  {0, 'q', 0, 23},  {0, 'y', 0, 23},  {0, 123, 86, 28}, {0, 124, 64, 28},
      {0, 125, 42, 28}, {0, 126, 20, 28}, {1, 'A', 10, 12}, {1, '0', 10, 12}, {1, 'm', 12, 12},
      {1, 'B', 10, 0},  {1, 'g', 0, 14},  {1, 'j', 0, 14},  {1, 'p', 0, 14},  {1, 'q', 0, 14},
      {1, 'y', 0, 14},  {0, ' ', 5, 0},   {1, ' ', 5, 0},   {0, '=', 3, 0},   {1, '=', 3, 0},
  };
  for (const Case& c : cases) {
    const Entry e = DirectoryEntry(FontByNumber(int16_t(c.font)), c.code);
    if (c.w != 0) {
      EXPECT_EQ(e.w, c.w) << "font " << c.font << " code " << c.code << " width";
    }
    if (c.h != 0) {
      EXPECT_EQ(e.h, c.h) << "font " << c.font << " code " << c.code << " height";
    }
  }
  const GlyphInfo block = FontGlyph(FontByNumber(0), 126);
  // Body colour in every pixel means this piece has no outline, unlike the letters, so it could
  // not pass the outline test for the listed codes.
  for (size_t i = 0; i < size_t(block.Width) * block.Height; ++i)
    ASSERT_EQ(block.Bytes[i], 2) << "the title's last piece is a solid block of body colour";
}

TEST(FontBlobs, EveryOtherCodeSharesOneSixByOneGlyph) {
  for (const BuiltIn& b : kBuiltIns) {
    const std::vector<int> listed = ListedCodes();
    // A set, so that the loop below can ask for each code whether it should have its own glyph.
    std::set<int> own(listed.begin(), listed.end());
    // Found by comparing the data pointer with the big font's block. In the small font the codes
    // 123 to 126 must therefore use the shared glyph.
    if (b.font.Data == BigFont)
      for (int c = 123; c <= 126; ++c) own.insert(c);
    // Code 0 is not a listed code, so its entry serves as the model that the other unlisted codes
    // are compared with.
    const Entry shared = DirectoryEntry(b.font, 0);
    EXPECT_EQ(shared.w, 6u) << b.name;
    EXPECT_EQ(shared.h, 1u) << b.name;
    for (int c = 0; c < 256; ++c) {
      const Entry e = DirectoryEntry(b.font, c);
      const bool isShared = e.offset == shared.offset && e.w == 6 && e.h == 1;
      // Checks both directions at once: an unlisted code must use the shared glyph, and a listed
      // one must not, even if its own glyph had the same size.
      EXPECT_EQ(isShared, own.count(c) == 0) << b.name << " code " << c;
    }
  }
}

// Every listed letter is an outlined body: it has body pixels, every body pixel has room for
// its outline inside the glyph, and every outline pixel touches the body.
TEST(FontBlobs, ListedCharactersAreOutlinedLetters) {
  for (const BuiltIn& b : kBuiltIns) {
    for (int c : ListedCodes()) {
      const GlyphInfo g = FontGlyph(b.font, uint8_t(c));
      // Reads outside the glyph count as empty, so the neighbour loop needs no special case at the
      // edges and an edge pixel sees nothing beyond them.
      auto at = [&g](int x, int y) {
        return x < 0 || y < 0 || x >= g.Width || y >= g.Height ? 0 : g.Bytes[y * g.Width + x];
      };
      int body = 0;
      for (int y = 0; y < g.Height; ++y)
        for (int x = 0; x < g.Width; ++x) {
          // Counts over the eight surrounding pixels, diagonals included. A single body pixel thus
          // needs a 3 x 3 glyph with all eight pixels around it set to outline.
          int bodyNear = 0, emptyNear = 0;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              if (dx == 0 && dy == 0) continue;
              bodyNear += at(x + dx, y + dy) == 2;
              emptyNear += at(x + dx, y + dy) == 0;
            }
          if (at(x, y) == 2) {
            ++body;
            // An edge pixel would also fail the count of empty neighbours below, as the outside
            // reads as 0; testing it first gives the message that names the real cause.
            ASSERT_TRUE(x > 0 && y > 0 && x + 1 < g.Width && y + 1 < g.Height)
                << b.name << " code " << c << ": body at the glyph's edge (" << x << "," << y
                << ")";
            ASSERT_EQ(emptyNear, 0)
                << b.name << " code " << c << ": body next to nothing at (" << x << "," << y << ")";
          }
          if (at(x, y) == 1) {
            ASSERT_GT(bodyNear, 0)
                << b.name << " code " << c << ": stray outline at (" << x << "," << y << ")";
          }
        }
      // These two have widths that move the pen but must draw nothing. With no body allowed, the
      // stray outline check above rules out outline pixels as well.
      if (c == ' ' || c == '=') {
        EXPECT_EQ(body, 0) << b.name << " code " << c << " is a blank";
      } else {
        EXPECT_GT(body, 0) << b.name << " code " << c << " has no letter";
      }
    }
  }
}

// Letters share the base line: a capital or digit ends with its outline row right under the
// body, at the font's letter height.
TEST(FontBlobs, CapitalsAndDigitsSitOnOneBaseLine) {
  for (const BuiltIn& b : kBuiltIns) {
    // J, Q and the small letters g, j, p, q and y are not in this list; the five small ones are
    // checked for their greater height further down.
    std::string alphabet = "ABCDEFGHIKLMNOPRSTUVWXYZ0123456789abcdefhiklmnorstuvwxz";
    for (char c : alphabet) {
      const GlyphInfo g = FontGlyph(b.font, uint8_t(c));
      // Asserted first because the rows below are counted back from the height. With 19 rows in
      // the big font, row 17 must hold body and row 18 outline only.
      ASSERT_EQ(g.Height, b.letterRows) << b.name << " '" << c << "'";
      bool bodyAbove = false, bodyLast = false, outlineLast = false;
      for (int x = 0; x < g.Width; ++x) {
        bodyAbove |= g.Bytes[(g.Height - 2) * g.Width + x] == 2;
        bodyLast |= g.Bytes[(g.Height - 1) * g.Width + x] == 2;
        outlineLast |= g.Bytes[(g.Height - 1) * g.Width + x] == 1;
      }
      EXPECT_TRUE(bodyAbove && outlineLast && !bodyLast)
          << b.name << " '" << c << "' does not stand on the base line";
    }
    for (char c : std::string("gjpqy")) {
      const GlyphInfo g = FontGlyph(b.font, uint8_t(c));
      EXPECT_EQ(g.Height, b.descenderRows) << b.name << " '" << c << "' has a descender";
    }
  }
}

// ---------------------------------------------------------------- widths

TEST(FontWidths, WhatLayoutsDependOn) {
  // The expected widths follow one rule: each glyph adds its width and the spacing in force at
  // that moment. The spacing starts at 1, so "A/3B" is 10 + 1 + 10 + 3 = 24.
  struct Case {
    int16_t font;
    const char* text;
    uint16_t want;
    const char* why;
  };
  const Case cases[] = {
      {0, "", 0, "an empty text"},
      {1, "", 0, "an empty text"},
      {1, "AB", 22, "10 + 1 + 10 + 1: the last glyph's spacing counts"},
      {1, "A/3B", 24, "/3 widens only the gaps after it and is invisible"},
      {1, "/0AA", 20, "spacing 0"},
      {0, "=", 4, "the thin space: 3 and the spacing"},
      {1, "=", 4, "the thin space: 3 and the spacing"},
      {0, " ", 6, "the space: 5 and the spacing"},
      {0, "\x01", 7, "a code without a letter: 6 and the spacing"},
      {1, "@", 7, "a code without a letter: 6 and the spacing"},
      {1, "A/", 11, "a / at the end ends the text"},
      {1, "A/xA", 22, "/ and a non-digit are passed over and keep the spacing"},
      {1, "A/9", 11, "a spacing set after the last glyph adds nothing"},
      {0, "Ai", 17, "10 + 1 + 5 + 1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FontTextWidth(c.font, c.text), c.want) << c.text << ": " << c.why;
  EXPECT_EQ(FontTextWidth(int16_t(7), "AB"), 22) << "any font number but 0 is the small font";
  // The same rule on the hand-made font, passed as a view instead of a number: A is 3 wide and B
  // is 2, which gives 7.
  EXPECT_EQ(FontTextWidth(kTiny, "AB"), 3 + 1 + 2 + 1);
  EXPECT_EQ(FontTextWidth(0, nullptr), 0);
}

TEST(FontWidths, FormattedWidthIsTheWidthOfTheFormattedText) {
  // With a null list the trailing arguments are used, so the text measured here is "A0B".
  EXPECT_EQ(PrintFontTextWidth(1, nullptr, "A%dB", 0), FontTextWidth(1, "A0B"));
  const FormatArg given[] = {FormatArg("AB")};
  const FormatArgList list(given);
  // The list's "AB" gives 22. Measuring the seven letters of "ignored" instead would give a
  // different width, so the result shows which source was used.
  EXPECT_EQ(PrintFontTextWidth(1, &list, "%s", "ignored"), 22)
      << "a ready list wins over the trailing arguments";
}

// ---------------------------------------------------------------- formatter

TEST(TextFormatter, AgreesWithTheCLibraryForIntegersAndStrings) {
  // The values sit at the edges: 9 and 10 where a digit is added, 65535 and 65536 around 16 bits,
  // and the smallest int32_t, whose positive counterpart does not fit in 32 bits.
  const int32_t values[] = {0,
                            1,
                            -1,
                            9,
                            10,
                            42,
                            -42,
                            255,
                            4096,
                            65535,
                            65536,
                            123456789,
                            std::numeric_limits<int32_t>::max(),
                            std::numeric_limits<int32_t>::min()};
  for (int32_t v : values) {
    char want[32];
    std::snprintf(want, sizeof want, "%d", int(v));
    EXPECT_EQ(Formatted("%d", {v}), want);
    // The expected text is still the one made with "%d", so for -1 the formatter must print "-1"
    // where the C library's %u would print 4294967295.
    EXPECT_EQ(Formatted("%u", {v}), want) << "%u prints signed, as %d";
    std::snprintf(want, sizeof want, "%X", unsigned(uint32_t(v)));
    EXPECT_EQ(Formatted("%x", {v}), want);
    // Two conversions between fixed characters show that each takes its own argument and that the
    // text around them survives. The longest result, <-2147483648|80000000>, has 22 characters and
    // fits the buffer.
    std::snprintf(want, sizeof want, "<%d|%X>", int(v), unsigned(uint32_t(v)));
    EXPECT_EQ(Formatted("<%D|%X>", {v, v}), want);
  }
  // The string with a percent sign shows that inserted text is copied as it is and not scanned for
  // conversions again.
  for (const char* s : {"", "a", "Vosk Quorvan", "100% sure"}) {
    char want[64];
    std::snprintf(want, sizeof want, "[%s]", s);
    EXPECT_EQ(Formatted("[%s]", {s}), want);
  }
}

TEST(TextFormatter, Conversions) {
  struct Case {
    const char* format;
    std::vector<FormatArg> args;
    const char* want;
    const char* why;
  };
  // In "%5d" the 5 is itself the unknown conversion and is kept, and the d after it is plain text,
  // hence "5d". For reals, 1.00000000004 rounds to 1.0000000000 at ten decimals, and then the
  // zeros and the point go.
  const Case cases[] = {
      {"%x", {-1}, "FFFFFFFF", "the 32-bit pattern"},
      {"%X", {0xABCDu}, "ABCD", "upper case, no leading zeros"},
      {"%u", {-1}, "-1", "signed like %d"},
      {"%d", {uint32_t(0xFFFFFFFFu)}, "-1", "any integer is its low 32 bits"},
      {"%f", {0.0}, "0", ""},
      {"%f", {1.5}, "1.5", ""},
      {"%f", {0.05}, "0.05", ""},
      {"%f", {2.0}, "2", "a bare point is dropped"},
      {"%f", {100.0}, "100", "only zeros after the point are dropped"},
      {"%F", {-2.25}, "-2.25", ""},
      {"%f", {1.00000000004}, "1", "ten decimals, rounded"},
      {"%f", {2.00000000006}, "2.0000000001", "ten decimals, rounded"},
      {"%f", {3}, "3", "an integer argument"},
      {"%d", {2.9}, "2", "a real argument truncates"},
      {"%c", {"xyz"}, "x", "the character a pointer points at"},
      {"%C", {'Q'}, "Q", "a character"},
      {"a%cb", {""}, "a", "a zero character ends the text"},
      {"%s%S", {"ab", "cd"}, "abcd", ""},
      {"%s", {nullptr}, "", "no string"},
      {"%%", {}, "%", ""},
      {"%q", {}, "q", "an unknown conversion keeps its character"},
      {"%5d", {7}, "5d", "no widths"},
      {"abc%", {}, "abc", "a % at the end is dropped"},
      {"%d %s.", {}, "0 .", "missing arguments print as 0 and nothing"},
      {"%s", {12}, "", "a number where a string belongs"},
      {"%d", {"12"}, "0", "a string where a number belongs"},
      {"%%%d%%", {5}, "%5%", "%% takes no argument"},
      {nullptr, {}, "", "no format"},
  };
  for (const Case& c : cases) {
    FormattedText out;
    // Called directly because the arguments are held in a vector here. The returned length is not
    // looked at, only the text.
    FormatText(out, c.format, FormatArgList(c.args.data(), c.args.size()));
    EXPECT_STREQ(out, c.want) << (c.format ? c.format : "(null)") << ": " << c.why;
  }
}

TEST(TextFormatter, StopsAt119Characters) {
  const std::string line(300, 'x');
  EXPECT_EQ(Formatted("%s", {line.c_str()}), std::string(119, 'x')) << "a long string";
  EXPECT_EQ(Formatted(("ab" + line).c_str(), {}), "ab" + std::string(117, 'x')) << "a long format";
  const std::string almost(117, 'y');
  // 117 characters leave room for two more, so 12345 gives only its first two digits and -1.25
  // only "-1". Output stops in the middle of a conversion instead of dropping it whole.
  EXPECT_EQ(Formatted("%s%d", {almost.c_str(), 12345}), almost + "12") << "a number cut short";
  EXPECT_EQ(Formatted("%s%f", {almost.c_str(), -1.25}), almost + "-1") << "a real cut short";
  const std::string thin(300, '=');
  // Each '=' is 3 wide plus 1 spacing, so the kept text measures 476, while all 300 characters
  // would measure 1200.
  EXPECT_EQ(PrintFontTextWidth(1, nullptr, "%s", thin.c_str()), 119 * 4)
      << "only the 119 characters kept are measured";
}

// ---------------------------------------------------------------- drawing

TEST(TextDrawing, TwoColoursIntoABuffer) {
  // The pictures can be followed by hand. In "A/2AB" the first A covers columns 0 to 2 and the
  // second 4 to 6; with spacing 2 the B starts at column 9, and its second column falls outside
  // the ten columns.
  struct Case {
    int16_t x, y;
    const char* text;
    std::vector<std::string> want;
  };
  // clang-format off
  const Case cases[] = {
      {1, 1, "AB",    {"..........",
                       ".o#o.##...",
                       ".#o#.oo...",
                       ".o.o......"}},
      {0, 0, "A/2AB", {"o#o.o#o..#",   // the spacing changes after the first A
                       "#o#.#o#..o",
                       "o.o.o.o...",
                       ".........."}},
      {0, 0, "B/0BC", {"##.##o....",
                       "oo.oo#....",
                       ".....o....",
                       ".....#...."}},
      {2, 0, "@=B",   {"........##",   // a blank code and the thin space move the pen
                       "........oo",
                       "..........",
                       ".........."}},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::vector<uint16_t> buf(10 * 4, kFill);
    DrawFontText(c.x, c.y, kColour1, kColour2, 10, kTiny, c.text, buf.data(), 4);
    EXPECT_EQ(Map(buf, 10), c.want) << c.text;
  }
}

TEST(TextDrawing, ShadedInPlaceAndShadowIntoAnotherBuffer) {
  const int16_t level1 = 8, level2 = 24;
  std::vector<uint16_t> src(10 * 4);
  // Each pixel gets a different value, so shading computed from the wrong source pixel can be
  // noticed. The sum passes 0xFFFF from pixel 32 on and is cut to 16 bits.
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint16_t(0x8000 + i * 0x0421);
  const std::vector<uint16_t> original = src;

  std::vector<uint16_t> shaded = src;
  DrawFontTextShaded(1, 1, level1, level2, 10, kTiny, "AB", shaded.data(), 4);
  std::vector<uint16_t> dst(src.size(), 0x5555);
  DrawFontTextShadow(1, 1, level1, level2, 10, kTiny, "AB", src.data(), dst.data(), 4);
  // The plain two-colour drawing acts as a mask: it tells for each pixel whether outline, body or
  // nothing covers it, and so which level applies to the two shaded forms.
  std::vector<uint16_t> coloured(src.size(), kFill);
  DrawFontText(1, 1, kColour1, kColour2, 10, kTiny, "AB", coloured.data(), 4);

  EXPECT_EQ(src, original) << "the shadow form reads its source only";
  for (size_t i = 0; i < src.size(); ++i) {
    const uint16_t under = coloured[i];
    const uint16_t want = under == kColour1   ? ShadeColour(src[i], level1)
                          : under == kColour2 ? ShadeColour(src[i], level2)
                                              : src[i];
    EXPECT_EQ(shaded[i], want) << "shaded in place, pixel " << i;
    // The shadow form writes only where a glyph pixel falls. Elsewhere the target keeps its 0x5555
    // and the source is not copied over.
    EXPECT_EQ(dst[i], under == kFill ? 0x5555 : want) << "shadow, pixel " << i;
  }
}

TEST(TextDrawing, ShadingNeverMakesTheColourKey) {
  // The ground is all zero, the value that must not come out of shading. Pixels under the glyphs
  // have to become 0x0001, while those the text does not touch stay 0.
  std::vector<uint16_t> buf(10 * 4, 0x0000), coloured(10 * 4, kFill);
  DrawFontTextShaded(0, 0, 32, 32, 10, kTiny, "AB", buf.data(), 4);
  DrawFontText(0, 0, kColour1, kColour2, 10, kTiny, "AB", coloured.data(), 4);
  for (size_t i = 0; i < buf.size(); ++i)
    EXPECT_EQ(buf[i], coloured[i] != kFill ? 0x0001 : 0x0000) << "pixel " << i;
}

TEST(TextDrawing, RealGlyphsAsAMap) {
  // The small font's "i", a thin space and the "i" again: the pen moves by the glyph's width
  // and the spacing, the thin space by 3 and the spacing.
  const GlyphInfo i = FontGlyph(FontByNumber(1), 'i');
  ASSERT_EQ(i.Width, 4);
  std::vector<uint16_t> buf(16 * 12, kFill);
  // The null before the format stands for no ready list. The two %c take a pointer to a character
  // and a character, and both must draw the same glyph.
  const uint16_t width =
      PrintFontText(0, 0, kColour1, kColour2, 16, 1, buf.data(), 12, 0, "%c=%c", "i", 'i');
  // This is also where the pen ends. The first i takes columns 0 to 3, the thin space moves the
  // pen from 5 to 9, and the second i starts there in the map below.
  EXPECT_EQ(width, (4 + 1) + (3 + 1) + (4 + 1));
  EXPECT_EQ(Map(buf, 16), (std::vector<std::string>{
                              "................",
                              "oooo.....oooo...",
                              "o##o.....o##o...",
                              "o##o.....o##o...",
                              "oooo.....oooo...",
                              "o##o.....o##o...",
                              "o##o.....o##o...",
                              "o##o.....o##o...",
                              "o##o.....o##o...",
                              "o##o.....o##o...",
                              "o##o.....o##o...",
                              "oooo.....oooo...",
                          }));
}

// Text partly or wholly outside the buffer draws exactly the part inside: the same pixels a
// large buffer shows through a window of the small one's size. The small buffer is exactly
// as large as it says, so any write outside it is caught.
TEST(TextClipping, EveryEdge) {
  struct Case {
    int16_t x, y;
    const char* what;
  };
  const Case cases[] = {
      {-2, 1, "cut at the left"},      {8, 1, "cut at the right"},
      {1, -2, "cut at the top"},       {1, 2, "cut at the bottom"},
      {-2, -2, "the top-left corner"}, {8, 3, "the bottom-right corner"},
      {-20, 0, "wholly left"},         {11, 0, "wholly right"},
      {0, -5, "wholly above"},         {0, 4, "wholly below"},
      {-32768, -32768, "far away"},    {32767, 32767, "far away"},
  };
  // The text is 11 columns wide and 4 rows high: A at 0, B at 4, then with spacing 0 C at 7 and A
  // at 8. It is therefore wider than the small buffer even when drawn at column 0.
  const char* text = "AB/0CA";
  // The margin must exceed the text's 11 columns and 4 rows, so that a text moved to its outer
  // edge cannot reach the window.
  constexpr int kW = 10, kH = 4, kMargin = 40;
  for (const Case& c : cases) {
    std::vector<uint16_t> small(kW * kH, kFill);
    DrawFontText(c.x, c.y, kColour1, kColour2, kW, kTiny, text, small.data(), kH);

    constexpr int kBigW = kW + 2 * kMargin, kBigH = kH + 2 * kMargin;
    std::vector<uint16_t> big(kBigW * kBigH, kFill);
    // Clamping keeps the shifted position within int16_t, which 32767 + 40 would leave. It does
    // not change the window: x = -32768 becomes 0 in the big buffer, and the text ends long before
    // the window starts at column 40.
    const int bx = std::clamp<int>(c.x, -kMargin, kW + kMargin) + kMargin;
    const int by = std::clamp<int>(c.y, -kMargin, kH + kMargin) + kMargin;
    DrawFontText(int16_t(bx), int16_t(by), kColour1, kColour2, kBigW, kTiny, text, big.data(),
                 kBigH);
    std::vector<uint16_t> window(kW * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) window[y * kW + x] = big[(y + kMargin) * kBigW + x + kMargin];
    EXPECT_EQ(Map(small, kW), Map(window, kW)) << c.what;

    std::vector<uint16_t> shaded(kW * kH, kFill), shadow(kW * kH, kFill);
    const std::vector<uint16_t> ground(kW * kH, 0x7BEF);
    // These comparisons only look at whether a pixel changed. They rely on levels 4 and 8 altering
    // the fill, and on the shaded ground not coming out equal to kFill.
    DrawFontTextShaded(c.x, c.y, 4, 8, kW, kTiny, text, shaded.data(), kH);
    DrawFontTextShadow(c.x, c.y, 4, 8, kW, kTiny, text, ground.data(), shadow.data(), kH);
    for (int i = 0; i < kW * kH; ++i) {
      EXPECT_EQ(shaded[i] != kFill, small[i] != kFill) << c.what << ", shaded pixel " << i;
      EXPECT_EQ(shadow[i] != kFill, small[i] != kFill) << c.what << ", shadow pixel " << i;
    }
  }
}

TEST(TextClipping, BuiltInFontsIntoTinyBuffers) {
  // Drawn at every place around a 7 x 5 buffer; the sanitizer catches any write outside.
  for (int16_t font : {int16_t(0), int16_t(1)})
    for (int16_t y = -25; y <= 6; ++y)
      for (int16_t x = -30; x <= 8; x += 3) {
        // Made anew for each position and exactly 35 pixels long, so a write past either end
        // leaves the allocation. Nothing in this loop compares pixels.
        std::vector<uint16_t> buf(7 * 5, kFill);
        // The byte 0xC4 is negative where plain char is signed, so the drawing has to treat it as
        // code 196 to find its entry. In the big font the last three characters are the wide
        // 28-row pieces.
        DrawFontText(x, y, kColour1, kColour2, 7, font, "Wg\xc4|}~", buf.data(), 5);
        PrintFontTextShaded(x, y, 3, 9, 7, font, buf.data(), 5, nullptr, "%s", "Wg\xc4");
      }
  // The buffer has one element although the sizes passed are zero, so a pixel drawn by mistake
  // would show up as a changed value.
  std::vector<uint16_t> none(1, kFill);
  DrawFontText(0, 0, kColour1, kColour2, 0, 0, "A", none.data(), 1);
  DrawFontText(0, 0, kColour1, kColour2, 1, 0, "A", none.data(), 0);
  EXPECT_EQ(none[0], kFill) << "a buffer of no columns or no rows is not drawn into";
}

// ---------------------------------------------------------------- figure shadow

std::vector<uint8_t> Picture8(uint16_t w, uint16_t h, const std::vector<uint8_t>& pixels) {
  // The pixels start at byte 260. The first four bytes hold width and height, low byte first, and
  // the 256 after them stay zero.
  std::vector<uint8_t> p(260, 0);
  p[0] = uint8_t(w), p[1] = uint8_t(w >> 8), p[2] = uint8_t(h), p[3] = uint8_t(h >> 8);
  p.insert(p.end(), pixels.begin(), pixels.end());
  return p;
}

TEST(FigureShadow, ScaledAndMirrored) {
  // Byte 0 is transparent whatever its palette colour; any other byte casts shadow.
  const std::vector<uint8_t> picture = Picture8(4, 2, {0x02, 0x00, 0x04, 0x06,  //
                                                       0x00, 0x08, 0x00, 0x00});
  // One even ground colour is enough here, because the test only asks which pixels are shaded and
  // compares those with a single expected shade.
  constexpr uint16_t kGround = 0x7BEF;
  constexpr int16_t kLevel = 16;
  struct Case {
    const char* what;
    int16_t w, h;
    uint16_t frac;
    int16_t whole;
    std::vector<std::string> want;
  };
  // The step through the picture is whole plus frac / 65536 columns per target pixel. With 0 and
  // 32768 it is one half, so eight target columns read 0, 0, 1, 1, 2, 2, 3, 3. A negative step
  // starts at the last column, and rows still run downwards. Past the picture's edge nothing is
  // shaded.
  const Case cases[] = {
      {"1:1", 4, 2, 0, 1, {"#.##", ".#.."}},
      {"mirrored from the last column", 4, 2, 0, -1, {"##.#", "..#."}},
      {"enlarged twice", 8, 4, 32768, 0, {"##..####", "##..####", "..##....", "..##...."}},
      {"halved", 2, 1, 0, 2, {"##"}},
      {"halved and mirrored: columns 3 and 1", 2, 1, 0, -2, {"#."}},
      {"wider and taller than the picture", 6, 3, 0, 1, {"#.##..", ".#....", "......"}},
      {"mirrored and wider", 6, 1, 0, -1, {"##.#.."}},
  };
  for (const Case& c : cases) {
    // The sprite call takes no pitch, so the target is exactly as wide as the scaled figure and
    // its rows follow each other without a gap.
    std::vector<uint16_t> dst(size_t(c.w) * size_t(c.h), kGround);
    ShadeScaledSprite(c.w, c.h, c.frac, c.whole, kLevel, picture.data(), dst.data());
    std::vector<std::string> got;
    for (int y = 0; y < c.h; ++y) {
      std::string row;
      for (int x = 0; x < c.w; ++x) {
        const uint16_t p = dst[size_t(y) * size_t(c.w) + size_t(x)];
        row += p == kGround ? '.' : p == ShadeColour(kGround, kLevel) ? '#' : '?';
      }
      got.push_back(row);
    }
    EXPECT_EQ(got, c.want) << c.what;
  }
}

// ---------------------------------------------------------------- screen print

class ScreenPrint : public ::testing::Test {
 protected:
  static constexpr size_t kW = 1024, kH = 480;
  // A member of the fixture, so each test starts with a freshly filled screen, and it exists
  // before SetUp hands out its address.
  std::vector<uint16_t> screen = std::vector<uint16_t>(kW * kH, kFill);
  void SetUp() override {
    DisplayState.ScreenPixels = screen.data();
    DisplayState.ScreenPitch = int32_t(kW);
    DisplayState.Is555 = 0;
  }
  // The pixels belong to the fixture and go away with it. Clearing the global pointer here, before
  // that happens, keeps later tests from drawing into freed memory.
  void TearDown() override {
    DisplayState.ScreenPixels = nullptr;
    DisplayState.ScreenPitch = 0;
  }
};

// Each line is drawn into a cleared scratch box, so a shorter line printed where a longer
// one stood shows nothing of the longer inside its own box.
TEST_F(ScreenPrint, BlackBoxWithTheTextInBigFont) {
  struct Case {
    const char* what;
    const char* before;  // printed first at the same place, or null
    int16_t beforeX;
  } cases[] = {
      {"alone", nullptr, 0},
      {"after a longer line at the same place", "WWWWWWWWWWWW %d", 100},
      {"after a longer line elsewhere", "WWWWWWWWWWWW %d", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(screen.begin(), screen.end(), kFill);
    const int16_t x = 100, y = 40;
    if (c.before) {
      // This earlier print leaves its text in whatever the screen print keeps between calls; if
      // that were not cleared, remains of the longer line would show in the next box.
      ScreenPrintf(c.beforeX, y, c.before, 12345);
      // Only the boxes matter from here: put the fill back around the new line's box.
      std::fill(screen.begin(), screen.end(), kFill);
    }
    const uint16_t width = ScreenPrintf(x, y, "Line %d: %s", 7, "ok");
    EXPECT_EQ(width, PrintFontTextWidth(0, nullptr, "Line %d: %s", 7, "ok"));

    // The expected box is built apart from the screen: zero for the black ground and 23 rows, the
    // height of a big-font letter with a descender, as wide as the returned text width.
    std::vector<uint16_t> want(size_t(width) * 23, 0);
    DrawFontText(0, 0, 0x00F7, 0xFFFF, width, 0, "Line 7: ok", want.data(), 23);
    size_t glyphPixels = 0;
    for (size_t j = 0; j < kH; ++j)
      for (size_t i = 0; i < kW; ++i) {
        const bool inBox =
            i >= size_t(x) && i < size_t(x) + width && j >= size_t(y) && j < size_t(y) + 23;
        const uint16_t got = screen[j * kW + i];
        if (!inBox) {
          ASSERT_EQ(got, kFill) << "outside the box at " << i << "," << j;
          continue;
        }
        const uint16_t w = want[(j - size_t(y)) * width + (i - size_t(x))];
        ASSERT_EQ(got, w) << "inside the box at " << i << "," << j;
        // Counts the expected pixels that are not black. Without this an empty box compared with
        // an empty picture would pass.
        glyphPixels += w != 0;
      }
    EXPECT_GT(glyphPixels, 100u) << "the text shows";
  }
}

TEST_F(ScreenPrint, StaysOnTheScreen) {
  const std::string wide(100, 'W');
  // Starting at 1000 and 470, the box would run past the 1024 columns and 480 rows. Unclipped
  // columns would land at the start of following rows, which the loop below sees as changed
  // pixels.
  const uint16_t width = ScreenPrintf(1000, 470, "%s", wide.c_str());
  EXPECT_GT(width, 640) << "the width is the text's, even where the box is cut";
  for (size_t j = 0; j < kH; ++j)
    for (size_t i = 0; i < kW; ++i)
      if (i < 1000 || j < 470) {
        ASSERT_EQ(screen[j * kW + i], kFill) << i << "," << j;
      }
  // With no screen set, the print must still measure the text, so callers that use the returned
  // width get the same value as with a screen.
  DisplayState.ScreenPixels = nullptr;
  EXPECT_EQ(ScreenPrintf(0, 0, "%d", 1), FontTextWidth(0, "1"))
      << "no screen: nothing drawn, width kept";
}

}  // namespace
