#include "datakit/map_writer.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "datakit/words.h"

namespace datakit {
namespace {

std::string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, unsigned(value));
  return text;
}

std::string Place(uint16_t segment, uint32_t offset) {
  return Hex(segment, 4) + ":" + Hex(offset, 8);
}

void CheckWord(const std::string& word, const MapOverrides& overrides) {
  if (!overrides.longWords && word.size() > kMapWordLimit)
    throw std::length_error("vmap.map: a word of " + std::to_string(word.size()) + " characters (at most " +
                            std::to_string(kMapWordLimit) + ")");
}

void CheckSegment(uint16_t segment, const MapOverrides& overrides) {
  if (!overrides.highSegments && segment > kMapHighestSegment)
    throw std::out_of_range("vmap.map: segment " + std::to_string(segment) + " (at most " +
                            std::to_string(kMapHighestSegment) + ")");
}

void CheckName(const std::string& text, const char* what) {
  if (text.empty() || HasWordBreak(text))
    throw std::invalid_argument(std::string("vmap.map: ") + what + " \"" + text + "\" is not one word");
}

// The reader splits words at every byte of 32 or less.
std::string OneWord(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (static_cast<unsigned char>(c) <= 32) c = '_';
  return out;
}

}  // namespace

MapPublic MapAppWinPublic(uint16_t segment, uint32_t offset, uint32_t address, const std::string& source) {
  MapPublic p;
  p.segment = segment;
  p.offset = offset;
  p.name = "AppWin";
  p.address = address;
  p.function = false;
  p.source = source;
  return p;
}

uint32_t MapChecksum(const std::string& text) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
  return hash;
}

std::string WriteMapFile(const MapFile& map) {
  const MapOverrides& ov = map.overrides;
  if (!ov.overLimit && map.publics.size() > kMapPublicLimit)
    throw std::length_error("vmap.map: " + std::to_string(map.publics.size()) + " publics (at most " +
                            std::to_string(kMapPublicLimit) + ")");
  if (!ov.overLimit && map.sections.size() > kMapSectionLimit)
    throw std::length_error("vmap.map: " + std::to_string(map.sections.size()) + " line sections (at most " +
                            std::to_string(kMapSectionLimit) + ")");
  CheckName(map.module, "the module name");
  for (char c : map.buildId)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
      throw std::invalid_argument("vmap.map: the build id \"" + map.buildId + "\" is not lower-case hexadecimal");
  if (map.buildId.size() > kMapBuildIdLimit)
    throw std::length_error("vmap.map: a build id of " + std::to_string(map.buildId.size()) + " digits (at most " +
                            std::to_string(kMapBuildIdLimit) + ")");
  size_t pairs = 0;

  std::string out;
  for (size_t i = 0; i < ov.headerFiller; ++i) out += "Filler ";
  out += ov.omitClass ? "Start Length Name\n" : "Start Length Name Class\n";

  for (const MapSegment& s : map.segments) {
    CheckSegment(s.number, ov);
    CheckName(s.name, "the segment name");
    CheckName(s.className, "the segment class");
    CheckWord(s.name, ov);
    CheckWord(s.className, ov);
    out += Place(s.number, 0) + " " + Hex(s.length, 8) + "H " + s.name + " " + s.className + "\n";
  }

  out += "Address Publics by Value Rva+Base Lib:Object\n";
  std::vector<const MapPublic*> publics;
  publics.reserve(map.publics.size());
  for (const MapPublic& p : map.publics) publics.push_back(&p);
  if (!ov.keepOrder)
    std::stable_sort(publics.begin(), publics.end(),
                     [](const MapPublic* a, const MapPublic* b) { return a->address < b->address; });
  for (const MapPublic* p : publics) {
    CheckSegment(p->segment, ov);
    CheckName(p->source, "the source name");
    const std::string name = p->raw ? p->name : "?" + OneWord(p->name) + "@@";
    const std::string object = map.module + ":" + p->source;
    CheckWord(name, ov);
    CheckWord(object, ov);
    out += Place(p->segment, p->offset) + " " + name + " " + Hex(p->address, 8) + (p->function ? " f " : " ") +
           object + "\n";
  }

  CheckSegment(map.entrySegment, ov);
  out += "entry point at " + Place(map.entrySegment, map.entryOffset) + "\n";

  for (const MapSection& section : map.sections) {
    CheckName(section.source, "the source name");
    CheckName(section.segmentName, "the segment name");
    CheckWord(section.source, ov);
    CheckWord(section.segmentName, ov);
    out += "\nLine numbers for " + section.source + " segment " + section.segmentName + "\n";
    std::vector<MapLine> lines = section.lines;
    pairs += lines.size();
    if (!ov.keepOrder)
      std::stable_sort(lines.begin(), lines.end(), [](const MapLine& a, const MapLine& b) {
        return a.segment != b.segment ? a.segment < b.segment : a.offset < b.offset;
      });
    for (size_t i = 0; i < lines.size(); ++i) {
      CheckSegment(lines[i].segment, ov);
      out += std::to_string(lines[i].line) + " " + Place(lines[i].segment, lines[i].offset);
      out += (i % 4 == 3 || i + 1 == lines.size()) ? "\n" : " ";
    }
  }
  if (!ov.finalLineBreak)
    while (!out.empty() && out.back() == '\n') out.pop_back();
  if (map.buildId.empty()) return out;
  return "Map of " + map.module + " build-id " + map.buildId + " publics " + std::to_string(map.publics.size()) +
         " sections " + std::to_string(map.sections.size()) + " pairs " + std::to_string(pairs) + " checksum " +
         Hex(MapChecksum(out), 8) + "\n" + out;
}

}  // namespace datakit
