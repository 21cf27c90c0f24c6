// The map file "vmap.map" that the crash report reads to name a code address: a text of
// whitespace-separated words, one line each of
//   Map of MODULE build-id HEX publics N sections N pairs N checksum CCCCCCCC
//   Start Length Name Class
//   0001:00000000 LLLLLLLLH .text CODE                  one line per segment
//   Address Publics by Value Rva+Base Lib:Object
//   SSSS:OOOOOOOO ?NAME@@ AAAAAAAA f MODULE:SOURCE      one line per public, by address
//   SSSS:OOOOOOOO ?NAME@@ AAAAAAAA MODULE:SOURCE        (a data public has no flag)
//   entry point at SSSS:OOOOOOOO
//   Line numbers for SOURCE segment .text               per source file, then its pairs
//   LINE SSSS:OOOOOOOO (four pairs a line)              by address
// Numbers are upper-case hexadecimal (line numbers and the first line's counts decimal);
// offsets count from the segment's start, addresses are link-time addresses.
//
// The first line says which program the map belongs to (the GNU build id of its link, in
// lower-case hexadecimal), how many publics, line sections and line pairs follow, and the
// FNV-1a checksum (32 bits) of every byte after that line's line break. It is written only
// for a map with a build id; without it the map is one the game refuses.
//
// By default the writer refuses what the reader cannot take whole: a word over 1,023
// characters, more than 4,999 publics or 5,000 line sections, a build id over 128 digits, a
// segment number above 15 (std::length_error or std::out_of_range). `MapOverrides` writes
// such files on purpose, and a header without its "Class", for tests of the reader. Blanks
// and control bytes in a public's name are written as '_'; in a source or module name, and
// anything but lower-case hexadecimal in a build id, throw std::invalid_argument.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace datakit {

inline constexpr const char* kMapFileName = "vmap.map";
// The reader gives up when it has read 5,000 publics before the entry line.
inline constexpr size_t kMapPublicLimit = 4999;
inline constexpr size_t kMapSectionLimit = 5000;
inline constexpr size_t kMapBuildIdLimit = 128;  // hexadecimal digits: 64 bytes
inline constexpr size_t kMapWordLimit = 1023;
inline constexpr uint16_t kMapHighestSegment = 15;

struct MapSegment {
  uint16_t number = 1;
  uint32_t length = 0;
  std::string name = ".text";
  std::string className = "CODE";
};

struct MapPublic {
  uint16_t segment = 1;
  uint32_t offset = 0;   // from the segment's start
  std::string name;      // plain; written "?NAME@@" unless `raw`
  uint32_t address = 0;  // link-time
  bool function = true;  // the "f" flag
  std::string source;    // written "MODULE:SOURCE"
  bool raw = false;      // the name word written exactly as given
};

struct MapLine {
  uint32_t line = 0;
  uint16_t segment = 1;
  uint32_t offset = 0;
};

struct MapSection {
  std::string source;
  std::string segmentName = ".text";
  std::vector<MapLine> lines;
};

struct MapOverrides {
  bool omitClass = false;      // the header line without its last word "Class"
  size_t headerFiller = 0;     // this many words "Filler" before the header's own
  bool longWords = false;      // words over 1,023 characters are written
  bool overLimit = false;      // more than 4,999 publics (or 5,000 sections) are written
  bool highSegments = false;   // segment numbers above 15 are written
  bool keepOrder = false;      // publics and line pairs as given, not sorted by address
  bool finalLineBreak = true;  // the text ends with a line break
};

struct MapFile {
  std::string module = "VoskQuorvan";
  std::string buildId;  // the program's, lower-case hexadecimal; "" writes no first line
  std::vector<MapSegment> segments;
  std::vector<MapPublic> publics;
  uint16_t entrySegment = 1;
  uint32_t entryOffset = 0;
  std::vector<MapSection> sections;
  MapOverrides overrides;
};

std::string WriteMapFile(const MapFile& map);

// The checksum of the first line: FNV-1a, 32 bits, of the text.
uint32_t MapChecksum(const std::string& text);

// The public the reader takes the load offset from: the window handle variable, a data
// public named "AppWin".
MapPublic MapAppWinPublic(uint16_t segment, uint32_t offset, uint32_t address, const std::string& source);

}  // namespace datakit
