// The map writer: the layout the crash report's symbolizer reads, and the refusals that keep
// a map the reader could not take whole from being written by accident.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "common/scratch_folder.h"
#include "datakit/map_writer.h"
#include "shell/crash.h"

namespace {

using datakit::MapFile;
using datakit::MapPublic;

// Two functions in .text at 0x1000, the window handle in .bss at 0x5000, two sources.
MapFile SmallMap() {
  // Other tests reach into this map by index: publics[0] is Second, sections[0] is src/a.cpp and
  // sections[1] is src/b.cpp. Reordering the entries changes what those tests break.
  MapFile map;
  map.segments = {{1, 0x300, ".text", "CODE"}, {2, 0x40, ".bss", "DATA"}};
  // Second stands before First one although its address is higher, so sorted output differs from
  // the input and keepOrder has an order to keep. Each address is the section's base plus the
  // offset: 0x1000 + 0x100 = 0x1100, and 0x5000 + 0x10 = 0x5010 for the window handle.
  map.publics = {
      {1, 0x100, "Second", 0x1100, true, "src/b.cpp"},
      {1, 0x000, "First one", 0x1000, true, "src/a.cpp"},
      datakit::MapAppWinPublic(2, 0x10, 0x5010, "src/shell/app.cpp"),
  };
  // Only an offset is given; the writer puts the entry point in segment 1, as 0001:00000020.
  map.entryOffset = 0x20;
  // The five pairs of src/a.cpp are one more than a line of the map takes, so the writer has to
  // wrap, and their order 12, 10, 11, 13, 14 makes it sort.
  map.sections = {
      {"src/a.cpp", ".text", {{12, 1, 0x10}, {10, 1, 0x0}, {11, 1, 0x8}, {13, 1, 0x18}, {14, 1, 0x20}}},
      {"src/b.cpp", ".text", {{40, 1, 0x100}}},
  };
  return map;
}

// Writes `text` as the map file and asks the symbolizer about one address. The caller enters a
// scratch folder first, since the file has a fixed name and replaces what the case before left.
// With a `runtimeAppWin` of 0 the address is taken as linked.
std::string Symbolize(const std::string& text, uint64_t address, uint64_t runtimeAppWin = 0) {
  {
    // The inner block closes the stream before the symbolizer opens the file; otherwise text could
    // still sit in the stream's buffer. Binary mode keeps the line breaks as the writer made them.
    std::ofstream out(datakit::kMapFileName, std::ios::binary | std::ios::trunc);
    out << text;
  }
  return SymbolizeAddressIn(datakit::kMapFileName, address, runtimeAppWin);
}

TEST(MapWriter, WritesTheLayoutWordForWord) {
  // Offsets, lengths and addresses are eight hexadecimal digits, while source line numbers are
  // decimal. The functions carry the word "f" before their module; the window handle does not.
  EXPECT_EQ(datakit::WriteMapFile(SmallMap()),
            "Start Length Name Class\n"
            "0001:00000000 00000300H .text CODE\n"
            "0002:00000000 00000040H .bss DATA\n"
            "Address Publics by Value Rva+Base Lib:Object\n"
            "0001:00000000 ?First_one@@ 00001000 f VoskQuorvan:src/a.cpp\n"
            "0001:00000100 ?Second@@ 00001100 f VoskQuorvan:src/b.cpp\n"
            "0002:00000010 ?AppWin@@ 00005010 VoskQuorvan:src/shell/app.cpp\n"
            "entry point at 0001:00000020\n"
            "\n"
            "Line numbers for src/a.cpp segment .text\n"
            "10 0001:00000000 11 0001:00000008 12 0001:00000010 13 0001:00000018\n"
            "14 0001:00000020\n"
            "\n"
            "Line numbers for src/b.cpp segment .text\n"
            "40 0001:00000100\n")
      << "publics and pairs by address, four pairs a line, a blank in a name as '_'";
}

// With the program's build id the map starts with the line that names the program, counts
// what follows and checks it: FNV-1a over every byte after that line, worked out by hand.
TEST(MapWriter, WritesTheFirstLineByteForByte) {
  MapFile map = SmallMap();
  map.buildId = "0123456789abcdef";
  const std::string text = datakit::WriteMapFile(map);
  // The counts follow from SmallMap: two functions and the window handle are 3 publics, and five
  // pairs plus one are 6. A change to SmallMap or to the layout below this line also needs a new
  // checksum here.
  EXPECT_EQ(text.substr(0, text.find('\n') + 1),
            "Map of VoskQuorvan build-id 0123456789abcdef publics 3 sections 2 pairs 6 checksum 66E34CC6\n");
  // Without the id the same map loses its first line and nothing else. These remaining bytes are
  // the ones the checksum covers, so it never has to cover itself.
  map.buildId.clear();
  EXPECT_EQ(text.substr(text.find('\n') + 1), datakit::WriteMapFile(map)) << "the rest as without it";
  // An empty text leaves the 32-bit start value of FNV-1a. The value for "a" also fixes the order
  // of the steps, xor before multiplication; the other way round gives a different number.
  EXPECT_EQ(datakit::MapChecksum(""), 0x811C9DC5u);
  EXPECT_EQ(datakit::MapChecksum("a"), 0xE40C292Cu);
}

TEST(MapWriter, RefusesABuildIdTheReaderCouldNotCompare) {
  // The 130 digits are all valid ones, so length alone can refuse them: two digits make a byte,
  // which gives 65 bytes against a limit of 64.
  const struct {
    std::string id;
    bool length;  // std::length_error, else std::invalid_argument
  } cases[] = {
      {"0123ABCD", false},          // the reader compares the lower-case digits
      {"0123 4567", false},
      {"0x0123", false},
      {std::string(130, 'a'), true},  // over 64 bytes
  };
  for (const auto& c : cases) {
    MapFile map = SmallMap();
    map.buildId = c.id;
    // Both types derive from std::logic_error but not from each other, so neither check accepts
    // the other's exception.
    if (c.length)
      EXPECT_THROW(datakit::WriteMapFile(map), std::length_error) << c.id;
    else
      EXPECT_THROW(datakit::WriteMapFile(map), std::invalid_argument) << c.id;
  }
  MapFile longest = SmallMap();
  // 128 digits are exactly 64 bytes, the longest id that is accepted.
  longest.buildId = std::string(128, 'f');
  EXPECT_NO_THROW(datakit::WriteMapFile(longest));
}

TEST(MapWriter, KeepOrderWritesAsGivenAndTheTextCanEndWithoutALineBreak) {
  MapFile map = SmallMap();
  map.overrides.keepOrder = true;
  map.overrides.finalLineBreak = false;
  const std::string text = datakit::WriteMapFile(map);
  EXPECT_NE(text.find("?Second@@ 00001100 f VoskQuorvan:src/b.cpp\n0001:00000000 ?First_one@@"), std::string::npos);
  EXPECT_NE(text.find("12 0001:00000010 10 0001:00000000"), std::string::npos);
  // The 17 characters are the line break before the last pair and the pair's own 16, so a trailing
  // line break would shift them and fail the comparison.
  EXPECT_EQ(text.substr(text.size() - 17), "\n40 0001:00000100");
}

// What the reader makes of the writer's maps: the layout is only right if it reads back.
TEST(MapWriter, ItsMapsReadBackThroughTheSymbolizer) {
  ScratchFolder folder;
  // Stops here if the folder cannot be entered, so that no map is written anywhere else.
  ASSERT_TRUE(folder.Enter("vq_mapwriter"));
  const std::string text = datakit::WriteMapFile(SmallMap());
  struct Case {
    uint64_t address;
    uint64_t runtimeAppWin;
    const char* location;
  };
  const Case cases[] = {
      {0x1000, 0, "At: src/a.cpp\nIn Function:   First_one,  Line: 10"},
      {0x1013, 0, "At: src/a.cpp\nIn Function:   First_one,  Line: 12"},
      {0x1104, 0, "At: src/b.cpp\nIn Function:   Second,  Line: 40"},
      // Loaded 0x7f0000000000 higher than linked: the window handle tells by how much.
      {0x7f0000001013, 0x7f0000005010, "At: src/a.cpp\nIn Function:   First_one,  Line: 12"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Symbolize(text, c.address, c.runtimeAppWin), c.location) << std::hex << c.address;
  // With its first line, checked against the program's id or not.
  MapFile withId = SmallMap();
  withId.buildId = "0123456789abcdef";
  const std::string idText = datakit::WriteMapFile(withId);
  for (const Case& c : cases)
    for (const char* id : {"0123456789abcdef", static_cast<const char*>(nullptr)}) {
      {
        std::ofstream out(datakit::kMapFileName, std::ios::binary | std::ios::trunc);
        out << idText;
      }
      EXPECT_EQ(std::string(SymbolizeAddressIn(datakit::kMapFileName, c.address, c.runtimeAppWin, id)), c.location)
          << std::hex << c.address;
      EXPECT_STREQ(MapRefusal(), "");
    }
}

// Each refusal, and the override that writes the map all the same, so that the reader's
// tests can have such files.
TEST(MapWriter, RefusesWhatTheReaderCannotTakeWholeUnlessOverridden) {
  const std::string longName(1100, 'L');
  // `make` breaks one rule on a fresh SmallMap, and `allow` sets the one override that lifts that
  // rule.
  struct Case {
    const char* what;
    std::function<void(MapFile&)> make;
    std::function<void(datakit::MapOverrides&)> allow;
    const char* written;  // a piece of the map written with the override
  };
  // Segment numbers are written as four hexadecimal digits, so segment 16 shows as 0010. The case
  // of 5,000 publics adds 4,997 to the three already in SmallMap.
  const Case cases[] = {
      {"a word over 1,023 characters",
       [&](MapFile& m) { m.publics[0].name = longName; },
       [](datakit::MapOverrides& o) { o.longWords = true; }, "?LLLLLLLL"},
      {"a source word over 1,023 characters",
       [&](MapFile& m) { m.sections[0].source = longName; },
       [](datakit::MapOverrides& o) { o.longWords = true; }, "Line numbers for LLLL"},
      {"5,000 publics",
       [](MapFile& m) {
         while (m.publics.size() < 5000) m.publics.push_back({1, 0x200, "More", 0x1200, true, "src/b.cpp"});
       },
       [](datakit::MapOverrides& o) { o.overLimit = true; }, "?More@@"},
      {"a public in segment 16",
       [](MapFile& m) { m.publics[0].segment = 16; },
       [](datakit::MapOverrides& o) { o.highSegments = true; }, "0010:00000100 ?Second@@"},
      {"a segment line for segment 16",
       [](MapFile& m) { m.segments.push_back({16, 0x10, ".data", "DATA"}); },
       [](datakit::MapOverrides& o) { o.highSegments = true; }, "0010:00000000 00000010H .data DATA"},
      {"a line pair in segment 16",
       [](MapFile& m) { m.sections[1].lines.push_back({41, 16, 0x4}); },
       [](datakit::MapOverrides& o) { o.highSegments = true; }, "41 0010:00000004"},
  };
  for (const Case& c : cases) {
    MapFile map = SmallMap();
    c.make(map);
    // The refusal is checked before the override is set on the same map, so the write that
    // succeeds below can owe it to the override alone. The type of the exception is left open
    // here.
    EXPECT_ANY_THROW(datakit::WriteMapFile(map)) << c.what;
    c.allow(map.overrides);
    std::string text;
    EXPECT_NO_THROW(text = datakit::WriteMapFile(map)) << c.what;
    EXPECT_NE(text.find(c.written), std::string::npos) << c.what;
  }
  MapFile atLimit = SmallMap();
  while (atLimit.publics.size() < datakit::kMapPublicLimit) atLimit.publics.push_back({1, 0x200, "More", 0x1200, true, "s"});
  EXPECT_NO_THROW(datakit::WriteMapFile(atLimit)) << "4,999 publics are within what the reader takes";
  MapFile sections = SmallMap();
  // resize keeps SmallMap's two sections and fills up with sections that have no line pairs; an
  // empty section counts toward the limit like any other.
  sections.sections.resize(datakit::kMapSectionLimit, {"src/c.cpp", ".text", {}});
  EXPECT_NO_THROW(datakit::WriteMapFile(sections)) << "5,000 line sections are within what the reader takes";
  sections.sections.push_back({"src/c.cpp", ".text", {}});
  EXPECT_THROW(datakit::WriteMapFile(sections), std::length_error) << "5,001 line sections";
  // One override lifts both limits, that on publics and that on line sections.
  sections.overrides.overLimit = true;
  EXPECT_NO_THROW(datakit::WriteMapFile(sections));
}

TEST(MapWriter, HeaderOverridesMoveOrDropTheClassWord) {
  MapFile map = SmallMap();
  map.overrides.omitClass = true;
  map.overrides.headerFiller = 3;
  const std::string text = datakit::WriteMapFile(map);
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "Filler Filler Filler Start Length Name\n");
  // The search covers the whole map and minds upper and lower case.
  EXPECT_EQ(text.find("Class"), std::string::npos);
}

TEST(MapWriter, RefusesNamesThatWouldReadAsSeveralWords) {
  // The reader splits lines at white space, so a blank or tab inside a word would shift the words
  // behind it, and an empty name would leave one out. A blank in a public's own name is no
  // refusal: it is written as '_'.
  const std::function<void(MapFile&)> cases[] = {
      [](MapFile& m) { m.publics[0].source = "src/with blank.cpp"; },
      [](MapFile& m) { m.sections[0].source = "src/with\tTab.cpp"; },
      [](MapFile& m) { m.module = "Vosk Quorvan"; },
      [](MapFile& m) { m.segments[0].name = ""; },
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    MapFile map = SmallMap();
    cases[i](map);
    EXPECT_THROW(datakit::WriteMapFile(map), std::invalid_argument) << "case " << i;
  }
}

}  // namespace
