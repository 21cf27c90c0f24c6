// vqtool save: a save game as the game's own check sees it, and a save made from the same
// lines. `dump` refuses exactly the files the game refuses, with the game's reason.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "datakit/save_writer.h"
#include "shell/bytes.h"
#include "ui/savegame.h"
#include "vqtool.h"

namespace vqtool {

// Turns a save file into text lines, and such lines back into a save file. SaveCommand picks the
// direction: Dump has CheckSaveBytes fill a CheckedSave and prints it, while Create fills a
// datakit::SaveFile line by line and hands it to WriteSaveFile. Word and Text share one
// convention, "-" for an empty text, so that a blank-separated line keeps its field count. Item
// lines do not pass straight back: Dump prints five words ending in the icon's size, Create takes
// four ending in an icon file.
const char kSaveUsage[] =
    "vqtool save dump FILE [--easy]\n"
    "    version, music, scene, count, var, item SLOT NAME WIDTH HEIGHT, autoinc, midscene\n"
    "    and hero lines; --easy checks it as the easy version would\n"
    "vqtool save create IN OUT\n"
    "    IN holds such lines, an item line reading item SLOT NAME ICON.BM (a Picture16 file,\n"
    "    relative to IN's folder); a line left out keeps its field's default\n";

namespace {

constexpr size_t kVariables = 500;
constexpr size_t kNameBytes = 14;

// A text field as a word: "-" when empty.
std::string Word(const uint8_t* field, size_t size) {
  // A field filled to its last byte has no terminator, so the search stops at size and the whole
  // field is taken.
  const void* zero = std::memchr(field, 0, size);
  const size_t n = zero ? size_t(static_cast<const uint8_t*>(zero) - field) : size;
  return n == 0 ? "-" : std::string(reinterpret_cast<const char*>(field), n);
}

int Dump(const std::string& path, bool easy) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadHostFile(path, bytes, error)) return Fail(error);
  CheckedSave save;
  // A null result means accepted; otherwise it is the reason. The check comes before the first
  // printf, so a refused file leaves no partial listing.
  if (const char* why = CheckSaveBytes(bytes.data(), bytes.size(), easy, save))
    return Fail(std::string("refused: ") + why);

  std::printf("version %s\n", save.light ? "light" : "normal");
  std::printf("music %s\n", Word(save.music, 13).c_str());
  std::printf("scene %s\n", Word(save.scene, 15).c_str());
  std::printf("count %d\n", save.variableCount);
  // Values print as signed words: a stored 65535 shows as -1.
  for (size_t i = 0; i < kVariables; ++i)
    std::printf("var %zu %d\n", i, int16_t(Le16(save.values + 2 * i)));
  for (int16_t i = 0; i < save.itemCount; ++i) {
    const uint8_t* r = save.items + kSaveItemRecordBytes * size_t(i);
    // The record starts with a two-byte slot and the 14-byte name, so the icon begins at byte 16
    // with its width and height words.
    const uint8_t* icon = r + 2 + kNameBytes;
    std::printf("item %u %s %u %u\n", unsigned(Le16(r)), Word(r + 2, kNameBytes).c_str(),
                unsigned(Le16(icon)), unsigned(Le16(icon + 2)));
  }
  std::printf("autoinc %d %d %d\n", save.autoLow, save.autoHigh, save.autoIndex);
  std::printf("midscene %u\n", unsigned(save.midScene));
  std::printf("hero %g %g %g %d %d\n", double(save.hero.x), double(save.hero.y),
              double(save.hero.scale), save.hero.poseSet, save.hero.facing);
  // Output is buffered, so a failed write may only show at the flush.
  if (std::fflush(stdout) != 0) return Fail("cannot write the save's lines");
  return kExitOk;
}

// Splits at single blanks, keeping empty fields: "var  5" gives "var", "" and "5", and a trailing
// blank adds an empty last field. The result has at least one entry, so Create may read f[0]
// unchecked.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t at = 0;
  while (at <= line.size()) {
    const size_t blank = line.find(' ', at);
    const size_t end = blank == std::string_view::npos ? line.size() : blank;
    out.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// The whole word must be the number: "12x", "+5" and a value outside T's range fail. out may
// already be changed when "12x" is refused.
template <typename T>
bool Number(std::string_view text, T& out) {
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, out);
  return r.ec == std::errc() && r.ptr == end && !text.empty();
}

bool Float(std::string_view text, float& out) {
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, out);
  return r.ec == std::errc() && r.ptr == end && !text.empty();
}

std::string Text(std::string_view word) { return word == "-" ? "" : std::string(word); }

// An item's icon: a Picture16 file that fits a slot's icon field.
bool ReadIcon(const std::string& path, std::vector<uint8_t>& icon, std::string& error) {
  if (!ReadHostFile(path, icon, error)) return false;
  // In 64 bits the product of two 16-bit sizes cannot overflow. A 30 by 20 icon must be exactly 4
  // + 2 * 600 = 1204 bytes long.
  const uint64_t w = icon.size() >= 4 ? Le16(icon.data()) : 0;
  const uint64_t h = icon.size() >= 4 ? Le16(icon.data() + 2) : 0;
  if (icon.size() < 4 || icon.size() != 4 + 2 * w * h) {
    error = path + ": not a Picture16 file";
    return false;
  }
  if (icon.size() > datakit::kSaveIconBytes) {
    error = path + ": too large for an item's icon (at most 3,540 bytes)";
    return false;
  }
  return true;
}

int Create(const std::string& in, const std::string& out) {
  std::vector<uint8_t> text;
  std::string error;
  if (!ReadHostFile(in, text, error)) return Fail(error);
  // Keeps the slash, so "saves/a.txt" gives "saves/"; without a slash, icon paths stay relative to
  // the current folder.
  const size_t slash = in.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : in.substr(0, slash + 1);

  datakit::SaveFile save;
  std::string_view rest(reinterpret_cast<const char*>(text.data()), text.size());
  // The loop header counts the line, so skipped blank lines still keep the reported number right.
  for (size_t number = 1; !rest.empty(); ++number) {
    const size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const std::vector<std::string_view> f = Fields(line);
    const std::string_view kind = f[0];
    const std::string where = in + ":" + std::to_string(number) + ": ";
    bool ok = true;
    if (kind == "version" && f.size() == 2 && (f[1] == "normal" || f[1] == "light")) {
      save.header = datakit::SaveHeader(f[1] == "light");
    } else if (kind == "music" && f.size() == 2) {
      save.music = Text(f[1]);
    } else if (kind == "scene" && f.size() == 2) {
      save.scene = Text(f[1]);
    } else if (kind == "count" && f.size() == 2) {
      ok = Number(f[1], save.variableCount);
    } else if (kind == "var" && f.size() == 3) {
      size_t index = 0;
      // Wider than the stored word so that both signed and unsigned spellings fit: -1 and 65535
      // store the same word.
      int32_t value = 0;
      ok = Number(f[1], index) && index < kVariables && Number(f[2], value) && value >= -32768 &&
           value <= 65535;
      if (ok) save.values[index] = uint16_t(value);
    } else if (kind == "item" && f.size() == 4) {
      datakit::SaveItem item;
      ok = Number(f[1], item.slot);
      item.name = Text(f[2]);
      const std::string icon(f[3]);
      // ReadIcon's own reason is reported at once; a bad slot skips the read and gets the general
      // message below.
      if (ok && !ReadIcon(!icon.empty() && icon[0] == '/' ? icon : folder + icon, item.icon, error))
        return Fail(where + error);
      save.items.push_back(std::move(item));
    } else if (kind == "autoinc" && f.size() == 4) {
      ok = Number(f[1], save.autoLow) && Number(f[2], save.autoHigh) && Number(f[3], save.autoIndex);
    } else if (kind == "midscene" && f.size() == 2) {
      ok = Number(f[1], save.midScene);
    } else if (kind == "hero" && f.size() == 6) {
      ok = Float(f[1], save.x) && Float(f[2], save.y) && Float(f[3], save.scale) &&
           Number(f[4], save.poseSet) && Number(f[5], save.facing);
    } else {
      // A known word with the wrong number of fields lands here too.
      ok = false;
    }
    if (!ok) return Fail(where + "not a save line: " + std::string(line));
  }
  // 0x7FFF is the largest int16_t, the type Dump counts items with.
  if (save.items.size() > 0x7FFF) return Fail(in + ": too many items");
  // Reached only after the last line has been accepted, so a bad line leaves OUT untouched.
  if (!WriteHostFile(out, datakit::WriteSaveFile(save), error)) return Fail(error);
  return kExitOk;
}

}  // namespace

int SaveCommand(int argc, char** argv) {
  // argv[1] is the subcommand, so "dump FILE" makes argc 3. An unknown option falls through to the
  // usage text.
  if (argc >= 3 && std::strcmp(argv[1], "dump") == 0) {
    if (argc == 3) return Dump(argv[2], false);
    if (argc == 4 && std::strcmp(argv[3], "--easy") == 0) return Dump(argv[2], true);
  }
  if (argc == 4 && std::strcmp(argv[1], "create") == 0) return Create(argv[2], argv[3]);
  return PrintUsage({kSaveUsage});
}

}  // namespace vqtool
