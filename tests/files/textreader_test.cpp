// The data-text reader: the word rules as one table of texts and reads, the scrambling
// transform, and scrambled texts read from archives.
#include <gtest/gtest.h>

#include <unistd.h>

#include <charconv>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/scratch_folder.h"
#include "datakit/pak_writer.h"
#include "datakit/text_writer.h"
#include "files/pak.h"
#include "files/scramble.h"
#include "files/textreader.h"
#include "platform/fake/fake.h"

namespace {

std::string Shown(float f) {
  char b[32];
  *std::to_chars(b, b + sizeof b - 1, f).ptr = 0;
  return b;
}

// What every read leaves in its destination, which starts as "OLD" / 777 / 7.75 so that an
// untouched destination shows. Reads: w = NextToken into a field of `field` bytes,
// i = NextTokenInt, f = NextTokenFloat.
struct TokenCase {
  const char* what;
  std::string text;
  const char* reads;
  std::vector<std::string> want;
  size_t field = 20;
};

const TokenCase kTokenCases[] = {
    {"only separators, the zero byte among them", std::string("  \t\r\n\x01\x00\x1F \x20", 10), "wif",
     {"OLD", "777", "7.75"}},
    {"empty text", "", "w", {"OLD"}},
    {"a word, a line break, a number", "  ABC\r\n12 ", "wi", {"ABC", "12"}},
    {"no final separator", "[grafiki] LAST", "www", {"[grafiki]", "LAST", "OLD"}},
    {"the zero byte separates", std::string("AB\0CD", 5), "ww", {"AB", "CD"}},
    {"32 separates, 33 and 127 do not", "\x20!\x20\x7F\x21", "ww", {"!", "\x7F!"}},
    {"bytes of 128 and above are letters", "\xB9le\xBF\x80 \xFF\xA0 x\x81", "www",
     {"\xB9le\xBF\x80", "\xFF\xA0", "x\x81"}},
    {"a word longer than its field is cut and the rest skipped",
     std::string(100, 'A') + " NEXT\n" + std::string(14, 'B') + " " + std::string(13, 'C'), "wwww",
     {std::string(13, 'A'), "NEXT", std::string(13, 'B'), std::string(13, 'C')}, 14},
    {"a one-byte field holds only the terminator", "ABC DEF", "ww", {"", ""}, 1},
    {"integers as atoi reads them", "12abc abc 70000 -70000 +5 -0 007", "iiiiiii",
     {"12", "0", "4464", "-4464", "5", "0", "7"}},
    {"words that are no number", "- + +-5 -+5 --5 x12 .5", "iiiiiii", {"0", "0", "0", "0", "0", "0", "0"}},
    {"cut to 16 bits", "32767 32768 -32768 -32769 65535 65536 99999", "iiiiiii",
     {"32767", "-32768", "-32768", "32767", "-1", "0", "-31073"}},
    // Saturation differs from a wrap or from a 64-bit reading: 2^32 would give 0 and 2^32+1
    // would give 1; saturated, both are 0x7FFFFFFF and cut to -1.
    {"beyond 32 bits saturates, then is cut", "2147483647 2147483648 4294967296 4294967297 "
     "99999999999999999999999 -2147483648 -2147483649 -4294967297 -99999999999999999999999",
     "iiiiiiiii", {"-1", "-1", "-1", "-1", "-1", "0", "0", "0", "0"}},
    {"a number word longer than 13 characters is read whole", "000000000000000000000000012 0000000000000000000000000000000000001.25",
     "if", {"12", "1.25"}},
    {"floats as strtod reads them", "1.5 -2.25 1e3 .5 5. 3.5xyz abc 1,5 +7 -0", "ffffffffff",
     {"1.5", "-2.25", "1000", "0.5", "5", "3.5", "0", "1", "7", "-0"}},
    {"floats beyond single precision", "1e39 -1e39 1e400 -1e400 1e-400 1e-50 3.4028235e38",
     "fffffff", {"inf", "-inf", "inf", "-inf", "0", "0", "3.4028235e+38"}},
    {"float spellings strtod also takes", "inf -INFINITY nan 0x1.8p1 0x10 0x 0xg", "fffffff",
     {"inf", "-inf", "nan", "3", "16", "0", "0"}},
    {"mixed reads keep one cursor", "SC001.BM 12 -3 1.5 END", "wiifw", {"SC001.BM", "12", "-3", "1.5", "END"}},
};

// Points the reader at a heap copy of exactly the text's bytes, so a read past the length
// is caught by the address sanitizer.
class TextReaderTest : public ::testing::Test {
 protected:
  void TearDown() override { TextReader = TextReaderData{}; }

  void Use(const std::string& text) {
    bytes_ = std::make_unique<char[]>(text.size() ? text.size() : 1);
    std::memcpy(bytes_.get(), text.data(), text.size());
    TextReader.buffer = bytes_.get();
    TextReader.length = static_cast<int32_t>(text.size());
    TextReader.cursor = 0;
  }


  // Runs the table and checks that after every read the cursor stands on a word or at the
  // length; every text ends with the cursor at the length.
  void RunTokenTable() {
    for (const TokenCase& c : kTokenCases) {
      SCOPED_TRACE(c.what);
      Use(c.text);
      ASSERT_EQ(std::strlen(c.reads), c.want.size());
      for (size_t k = 0; c.reads[k]; ++k) {
        std::string got;
        if (c.reads[k] == 'w') {
          char field[128];
          std::memset(field, '#', sizeof field);
          if (c.field >= 4) std::memcpy(field, "OLD", 4);
          NextToken(TextReader.buffer, field, c.field);
          for (size_t j = c.field; j < sizeof field; ++j)
            ASSERT_EQ(field[j], '#') << "read " << k << " wrote byte " << j << " past its field";
          got.assign(field, strnlen(field, c.field));
        } else if (c.reads[k] == 'i') {
          int16_t v = 777;
          NextTokenInt(TextReader.buffer, &v);
          got = std::to_string(v);
        } else {
          float v = 7.75f;
          NextTokenFloat(TextReader.buffer, &v);
          got = Shown(v);
        }
        EXPECT_EQ(got, c.want[k]) << "read " << k << " (" << c.reads[k] << ")";
        int32_t at = TextReader.cursor;
        ASSERT_TRUE(at == TextReader.length ||
                    (at < TextReader.length && static_cast<unsigned char>(TextReader.buffer[at]) > 32))
            << "after read " << k << " the cursor (" << at << ") stands on a separator";
      }
      EXPECT_EQ(TextReader.cursor, TextReader.length) << "the reads used the whole text";
    }
  }

  std::unique_ptr<char[]> bytes_;
};

TEST_F(TextReaderTest, TokenTable) { RunTokenTable(); }

// strtod and atof follow LC_NUMERIC; the reader must not. Under a locale whose decimal
// mark is a comma, the whole table still reads the same.
TEST_F(TextReaderTest, TokenTableUnderACommaLocale) {
  const char* chosen = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "de_DE@euro", "de_DE.ISO-8859-1"}) {
    if (std::setlocale(LC_ALL, name)) {
      chosen = name;
      break;
    }
  }
  if (!chosen) GTEST_SKIP() << "no de_DE locale on this machine (see locale -a)";
  struct Restore {
    ~Restore() { std::setlocale(LC_ALL, "C"); }
  } restore;
  ASSERT_STREQ(std::localeconv()->decimal_point, ",") << chosen << " should use a decimal comma";
  RunTokenTable();
}

TEST_F(TextReaderTest, EndOfTextLeavesDestinationsAndCursorAlone) {
  Use("ONE  ");
  char word[14] = "x";
  NextToken(TextReader.buffer, word);
  EXPECT_STREQ(word, "ONE");
  EXPECT_EQ(TextReader.cursor, 5) << "the separators after the last word are skipped at once";
  for (int k = 0; k < 3; ++k) {
    NextToken(TextReader.buffer, word);
    int16_t i = 5;
    NextTokenInt(TextReader.buffer, &i);
    float f = 2.5f;
    NextTokenFloat(TextReader.buffer, &f);
    EXPECT_STREQ(word, "ONE") << "loaders see the end of a text by an unchanged word";
    EXPECT_EQ(i, 5);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(TextReader.cursor, 5);
  }
}

// ---------------------------------------------------------------- the transform

TEST(Scramble, TransformIsItsOwnInverseAndMatchesBothForms) {
  for (int x = 0; x < 256; ++x) {
    uint8_t b = static_cast<uint8_t>(x);
    EXPECT_EQ(ScrambleByte(ScrambleByte(b)), b) << "byte " << x;
    // Unscrambling: subtract the constant, invert; scrambling: invert, add the constant.
    EXPECT_EQ(ScrambleByte(b), static_cast<uint8_t>(~static_cast<uint8_t>(b - kScrambleConstant)))
        << "byte " << x;
    EXPECT_EQ(ScrambleByte(b), static_cast<uint8_t>(static_cast<uint8_t>(~b) + kScrambleConstant))
        << "byte " << x;
  }
}

TEST(Scramble, DescrambleTextTouchesOnlyItsLength) {
  uint8_t bytes[6] = {0x29, 0x28, 0x4A, 0x39, 0x38, 0x77};
  DescrambleText(bytes, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 5), "AB 12");
  EXPECT_EQ(bytes[5], 0x77) << "the byte past the length stays scrambled";
  DescrambleText(bytes, -1);
  DescrambleText(bytes, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 5), "AB 12") << "no length, no change";
}

// Scrambled by hand from "[grafiki]\r\nSC001.BM 12 -3 1.5\r\n" and a final 0xB9, so the
// reader is checked against bytes our own writer did not make.
const uint8_t kHandScrambled[] = {
    0x0F, 0x03, 0xF8, 0x09, 0x04, 0x01, 0xFF, 0x01, 0x0D, 0x5D, 0x60, 0x17, 0x27, 0x3A, 0x3A, 0x39,
    0x3C, 0x28, 0x1D, 0x4A, 0x39, 0x38, 0x4A, 0x3D, 0x37, 0x4A, 0x39, 0x3C, 0x35, 0x5D, 0x60, 0xB1,
};

TEST_F(TextReaderTest, HandScrambledBytesReadAsTheirText) {
  Use(std::string(reinterpret_cast<const char*>(kHandScrambled), sizeof kHandScrambled));
  DescrambleText(TextReader.buffer, TextReader.length);
  char section[20], name[14], last[14];
  int16_t a = 0, b = 0;
  float f = 0;
  NextToken(TextReader.buffer, section);
  NextToken(TextReader.buffer, name);
  NextTokenInt(TextReader.buffer, &a);
  NextTokenInt(TextReader.buffer, &b);
  NextTokenFloat(TextReader.buffer, &f);
  NextToken(TextReader.buffer, last);
  EXPECT_STREQ(section, "[grafiki]");
  EXPECT_STREQ(name, "SC001.BM");
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, -3);
  EXPECT_EQ(f, 1.5f);
  EXPECT_STREQ(last, "\xB9");
  EXPECT_EQ(TextReader.cursor, TextReader.length);
}

// ---------------------------------------------------------------- texts in archives

// Archives in a temporary folder that is the current one (names are relative to it), with
// a hook that records each failure and gives up, so no box is shown.
class DataTextArchive : public ::testing::Test {
 protected:
  struct Told {
    int code;
    std::string name;
  };
  static std::vector<Told>& Hooked() {
    static std::vector<Told> told;
    return told;
  }
  static uint8_t Record(int8_t code, const char* name) {
    Hooked().push_back({code, name ? name : ""});
    return 0;
  }

  void SetUp() override {
    fake::Reset();
    Hooked().clear();
    ASSERT_TRUE(folder_.Enter("vq_textreader"));
    PakDefaultHook = Record;
    SetFileErrorHandler(Record);
  }
  void TearDown() override {
    CloseAllPaks();
    PakDefaultHook = IoErrorBox;
    SetFileErrorHandler(nullptr);
    TextReader = TextReaderData{};
    folder_.Leave();
  }

  int32_t Open(const char* name, const std::vector<uint8_t>& bytes) {
    EXPECT_TRUE(datakit::WriteBytes(name, bytes)) << name;
    return OpenPak(name, Record);
  }
  // The reader's region: a block of exactly `capacity` bytes, so a load past it is caught.
  void Region(int32_t capacity) {
    region_ = std::make_unique<char[]>(static_cast<size_t>(capacity));
    std::memset(region_.get(), '~', static_cast<size_t>(capacity));
    TextReader.buffer = region_.get();
    TextReader.capacity = capacity;
  }
  static std::vector<std::string> Words() {
    std::vector<std::string> words;
    std::vector<char> word(kTextBufferSize + 1);
    while (TextReader.cursor < TextReader.length) {
      NextToken(TextReader.buffer, word.data(), word.size());
      words.emplace_back(word.data());
    }
    return words;
  }

  ScratchFolder folder_;
  std::unique_ptr<char[]> region_;
};

// Written out byte by byte: "PAK", a count of 2, eight unused bytes that are not zero,
// the entries SC001.CCG (the hand-scrambled text above) and VARIABLE.ALL (stored plain).
const uint8_t kHandArchive[] = {
    'P', 'A', 'K', 0, 2, 0, 0, 0, 0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4,
    // offset 63, size 32, name length 10
    63, 0, 0, 0, 32, 0, 0, 0, 10, 0, 0, 0, 'S', 'C', '0', '0', '1', '.', 'C', 'C', 'G', 0,
    // offset 95, size 9, name length 13
    95, 0, 0, 0, 9, 0, 0, 0, 13, 0, 0, 0, 'V', 'A', 'R', 'I', 'A', 'B', 'L', 'E', '.', 'A', 'L',
    'L', 0,
    // 63: the scrambled text
    0x0F, 0x03, 0xF8, 0x09, 0x04, 0x01, 0xFF, 0x01, 0x0D, 0x5D, 0x60, 0x17, 0x27, 0x3A, 0x3A, 0x39,
    0x3C, 0x28, 0x1D, 0x4A, 0x39, 0x38, 0x4A, 0x3D, 0x37, 0x4A, 0x39, 0x3C, 0x35, 0x5D, 0x60, 0xB1,
    // 95: the plain text
    'S', 'P', 'E', 'E', 'D', ' ', '3', '\r', '\n'};

TEST_F(DataTextArchive, HandWrittenArchiveReadsScrambledAndPlainTexts) {
  int32_t archive = Open("HAND.PAK", std::vector<uint8_t>(std::begin(kHandArchive), std::end(kHandArchive)));
  ASSERT_GE(archive, 0);
  Region(kTextBufferSize);
  TextReader.cursor = 17;  // left over from an earlier text

  EXPECT_EQ(LoadDataText(archive, "sc001.ccg", true), 32) << "the name is looked up upper-cased";
  EXPECT_EQ(TextReader.cursor, 0);
  EXPECT_EQ(Words(), (std::vector<std::string>{"[grafiki]", "SC001.BM", "12", "-3", "1.5", "\xB9"}));

  EXPECT_EQ(LoadDataText(archive, "VARIABLE.ALL", false), 9);
  EXPECT_EQ(Words(), (std::vector<std::string>{"SPEED", "3"})) << "a plain text is not unscrambled";
  EXPECT_TRUE(Hooked().empty());
}

// One archive made with datakit, each entry loaded into a region of a chosen capacity.
TEST_F(DataTextArchive, LoadTable) {
  const std::string big(kTextBufferSize - 4, 'x');
  datakit::PakLayout pak;
  datakit::AddScrambledText(pak, "sc002.dcn", "[dialogi]\n1 \"Hej\" TALK01.S16\n");
  datakit::AddScrambledText(pak, "FULL.TXT", "ABCDEFGH");
  datakit::AddScrambledText(pak, "OVER.TXT", "ABCDEFGHI");
  datakit::AddScrambledText(pak, "REGION.TXT", big + " END");
  datakit::AddScrambledText(pak, "REGION1.TXT", big + " END!");
  pak.entries.push_back(datakit::PakEntry("EMPTY.TXT", std::string_view()));
  int32_t archive = Open("SC002.PHK", datakit::BuildPak(pak));
  ASSERT_GE(archive, 0);

  struct Case {
    const char* name;
    int32_t capacity;
    int32_t result;
    std::vector<std::string> words;  // the last words only, for the long texts
    size_t hooked;
  };
  const Case cases[] = {
      {"SC002.DCN", 64, 29, {"[dialogi]", "1", "\"Hej\"", "TALK01.S16"}, 0},
      {"FULL.TXT", 8, 8, {"ABCDEFGH"}, 0},                 // exactly the region: the word ends at its last byte
      {"OVER.TXT", 8, kTextTooLarge, {}, 0},               // one byte more: nothing is read
      {"REGION.TXT", kTextBufferSize, kTextBufferSize, {"END"}, 0},
      {"REGION1.TXT", kTextBufferSize, kTextTooLarge, {}, 0},
      {"EMPTY.TXT", 8, 0, {}, 0},                          // the loader's own data error, no box
      {"MISSING.TXT", 8, kIoOpenPak, {}, 1},               // told once, as not in the archive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Region(c.capacity);
    Hooked().clear();
    TextReader.length = 5;
    EXPECT_EQ(LoadDataText(archive, c.name, true), c.result);
    EXPECT_EQ(TextReader.length, c.result > 0 ? c.result : 0) << "a failed load leaves no text";
    EXPECT_EQ(TextReader.cursor, 0);
    std::vector<std::string> words = Words();
    if (words.size() > c.words.size()) words.erase(words.begin(), words.end() - static_cast<long>(c.words.size()));
    EXPECT_EQ(words, c.words);
    if (c.result < 0) {
      EXPECT_EQ(region_[0], '~') << "a refused text writes nothing into the region";
    }
    ASSERT_EQ(Hooked().size(), c.hooked);
    if (c.hooked) {
      EXPECT_EQ(Hooked()[0].code, kIoOpenFile);
    }
  }
}

}  // namespace
