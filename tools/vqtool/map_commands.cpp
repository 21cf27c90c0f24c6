// vqtool map: the map file "vmap.map" that names code addresses in the crash report.
//
// `write` reads the program's symbol table, its functions' definitions and its line tables
// and keeps what comes from this repository's own sources: a public for each function
// defined in a file of ours, the window handle variable the crash report corrects the load
// address by, and the line pairs of our files, under a first line naming the program's
// build id. `lookup` is the crash report's own symbolizer on a link-time address, and
// refuses the maps the crash report refuses.
#include <cxxabi.h>
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "datakit/map_writer.h"
#include "shell/app.h"
#include "shell/crash.h"
#include "vqtool.h"

#ifndef VQ_SOURCE_DIR
#error "VQ_SOURCE_DIR names the repository whose sources the map keeps"
#endif

namespace vqtool {

const char kMapUsage[] =
    "vqtool map write PROGRAM MAPFILE [--root FOLDER]\n"
    "    the map of PROGRAM's functions and lines from sources under FOLDER (by default the\n"
    "    repository vqtool was built from), as the crash report reads it\n"
    "vqtool map lookup MAPFILE ADDRESS [PROGRAM]\n"
    "    the crash report's location of a link-time address (hexadecimal): at SOURCE,\n"
    "    function NAME and line N, or none; a map the crash report refuses (damaged, out of\n"
    "    order, or with PROGRAM: not written for it) is refused\n";

namespace {

namespace fs = std::filesystem;

// A line-table row of the program.
struct Row {
  uint64_t address;
  uint32_t line;
  int file;  // index into the project's files, or -1 for a file not ours
};

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// A demangled name without its parameter list, qualifiers or a template's return type;
// clones keep their tag ("Foo.cold").
std::string FunctionName(const std::string& symbol) {
  std::string s = symbol;
  if (symbol.compare(0, 2, "_Z") == 0) {
    int status = 0;
    char* plain = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
    if (status == 0 && plain) s = plain;
    std::free(plain);
  }
  std::string clones;
  for (size_t at; (at = s.rfind(" [clone ")) != std::string::npos && s.back() == ']';) {
    clones.insert(0, s.substr(at + 8, s.size() - at - 9));
    s.erase(at);
  }
  for (bool cut = true; cut;) {
    cut = false;
    for (std::string_view q : {" const", " volatile", " &&", " &", " noexcept"})
      if (EndsWith(s, q)) {
        s.erase(s.size() - q.size());
        cut = true;
      }
  }
  if (!s.empty() && s.back() == ')') {
    int depth = 0;
    for (size_t i = s.size(); i-- > 0;) {
      if (s[i] == ')') ++depth;
      if (s[i] == '(' && --depth == 0) {
        if (i > 0) s.erase(i);
        break;
      }
    }
  }
  // "void Foo<int>": a template instance is printed with its return type first.
  if (!s.empty() && s.back() == '>') {
    int depth = 0;
    size_t space = std::string::npos;
    for (size_t i = 0; i < s.size(); ++i) {
      const char c = s[i];
      if (c == '<' || c == '(' || c == '[' || c == '{') ++depth;
      if (c == '>' || c == ')' || c == ']' || c == '}') --depth;
      if (c == ' ' && depth == 0) space = i;
    }
    if (space != std::string::npos && !EndsWith(std::string_view(s).substr(0, space), "operator"))
      s.erase(0, space + 1);
  }
  return s + clones;
}

class ElfFile {
 public:
  ~ElfFile() {
    if (dwarf) dwarf_end(dwarf);
    if (elf) elf_end(elf);
    if (fd >= 0) close(fd);
  }
  int fd = -1;
  Elf* elf = nullptr;
  Dwarf* dwarf = nullptr;
};

struct SectionInfo {
  size_t index = 0;
  std::string name;
  uint64_t address = 0;
  uint64_t size = 0;
};

bool Section(Elf* elf, size_t names, size_t index, SectionInfo& out) {
  Elf_Scn* scn = elf_getscn(elf, index);
  GElf_Shdr header;
  if (!scn || !gelf_getshdr(scn, &header)) return false;
  const char* name = elf_strptr(elf, names, header.sh_name);
  out.index = index;
  out.name = name ? name : "";
  out.address = header.sh_addr;
  out.size = header.sh_size;
  return true;
}

// The project's path of a source file, or empty for one from elsewhere (the system's
// headers, the libraries). Paths with a blank could not be one word of the map.
std::string ProjectPath(const char* file, const char* compDir, const fs::path& root) {
  if (!file || !*file) return {};
  fs::path path(file);
  if (path.is_relative() && compDir) path = fs::path(compDir) / path;
  const fs::path relative = path.lexically_normal().lexically_relative(root);
  const std::string text = relative.generic_string();
  if (text.empty() || text == "." || text.compare(0, 2, "..") == 0) return {};
  for (char c : text)
    if (static_cast<unsigned char>(c) <= 32) return {};
  return text;
}

// Where a function's code starts (each of its address ranges: a split-off cold part is a
// range of its own) and where the function is defined.
struct Definition {
  bool known = false;  // the definition names its file
  std::string source;  // the project's path, or empty for a function not ours
  uint32_t line = 0;
};

// Code of a function not ours (a standard header's) inlined into ours: the line of ours
// that called it stands for its instructions.
struct InlinedCall {
  uint64_t start = 0, end = 0;
  std::string source;
  uint32_t line = 0;
};

// What the debugging information says of the functions of a unit. A function is ours by
// where it is defined, not by the line of its first instruction: under optimisation that
// line is often one of a standard header inlined at the entry.
struct DefinitionWalk {
  Dwarf_Die* unit;
  const char* compDir;
  const fs::path& root;
  std::map<uint64_t, Definition>& definitions;
  std::vector<InlinedCall>& calls;

  // Every definition with code under `parent`; `ours` while inside a function of ours.
  void Walk(Dwarf_Die* parent, bool ours) {
    Dwarf_Die child;
    if (dwarf_child(parent, &child) != 0) return;
    do {
      switch (dwarf_tag(&child)) {
        case DW_TAG_subprogram: {
          const Definition d = Define(&child);
          bool any = false;
          ForEachRange(&child, [&](uint64_t start, uint64_t) {
            definitions.try_emplace(start, d);
            any = true;
          });
          if (dwarf_haschildren(&child)) Walk(&child, any && !d.source.empty());
          break;
        }
        case DW_TAG_inlined_subroutine:
          if (!ours) break;
          // One of ours inlined into ours: its own inlined calls are looked at in turn.
          if (!Define(&child).source.empty()) {
            Walk(&child, true);
          } else if (const InlinedCall site = CallSite(&child); !site.source.empty()) {
            ForEachRange(&child, [&](uint64_t start, uint64_t end) {
              calls.push_back({start, end, site.source, site.line});
            });
          }
          break;
        default:
          if (dwarf_haschildren(&child)) Walk(&child, ours);
      }
    } while (dwarf_siblingof(&child, &child) == 0);
  }

  // Follows the link from an out-of-line copy, an inlined one or a definition to its
  // declaration.
  Definition Define(Dwarf_Die* die) {
    Definition d;
    const char* file = dwarf_decl_file(die);
    d.known = file && *file;
    d.source = ProjectPath(file, compDir, root);
    int line = 0;
    if (dwarf_decl_line(die, &line) == 0 && line > 0) d.line = uint32_t(line);
    return d;
  }

  InlinedCall CallSite(Dwarf_Die* die) {
    InlinedCall site;
    Dwarf_Attribute attr;
    Dwarf_Word file = 0, line = 0;
    Dwarf_Files* files = nullptr;
    size_t fileCount = 0;
    if (dwarf_formudata(dwarf_attr(die, DW_AT_call_file, &attr), &file) != 0 ||
        dwarf_formudata(dwarf_attr(die, DW_AT_call_line, &attr), &line) != 0 || line == 0 ||
        line > 0xFFFFFFFFu || dwarf_getsrcfiles(unit, &files, &fileCount) != 0 || file >= fileCount)
      return site;
    site.source = ProjectPath(dwarf_filesrc(files, file, nullptr, nullptr), compDir, root);
    site.line = uint32_t(line);
    return site;
  }

  template <typename F>
  static void ForEachRange(Dwarf_Die* die, F&& f) {
    Dwarf_Addr base = 0, start = 0, end = 0;
    for (ptrdiff_t at = 0; (at = dwarf_ranges(die, at, &base, &start, &end)) > 0;)
      if (end > start) f(uint64_t(start), uint64_t(end));
  }
};

// The first row of ours from `start` on, within `size` bytes; rows are sorted by address.
const Row* RowOfOursWithin(const std::vector<Row>& rows, uint64_t start, uint64_t size) {
  auto it = std::lower_bound(rows.begin(), rows.end(), start,
                             [](const Row& r, uint64_t a) { return r.address < a; });
  for (; it != rows.end() && it->address - start < size; ++it)
    if (it->file >= 0) return &*it;
  return nullptr;
}

// The program's GNU build id, from its note sections; "" when it has none.
std::string BuildId(Elf* elf) {
  for (Elf_Scn* scn = nullptr; (scn = elf_nextscn(elf, scn)) != nullptr;) {
    GElf_Shdr header;
    if (!gelf_getshdr(scn, &header) || header.sh_type != SHT_NOTE) continue;
    Elf_Data* data = elf_rawdata(scn, nullptr);
    char id[kBuildIdTextSize];
    if (data && data->d_buf &&
        BuildIdOfNotes(static_cast<const uint8_t*>(data->d_buf), data->d_size, size_t(header.sh_addralign), id))
      return id;
  }
  return {};
}

bool ParseHex(std::string_view text, uint64_t& value) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return ec == std::errc{} && end == text.data() + text.size();
}

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
  return text;
}

int Write(const std::string& program, const std::string& mapPath, const std::string& rootFolder) {
  fs::path root = fs::absolute(fs::path(rootFolder)).lexically_normal();
  if (!root.has_filename()) root = root.parent_path();  // "src/" as "src"
  ElfFile file;
  elf_version(EV_CURRENT);
  file.fd = open(program.c_str(), O_RDONLY | O_CLOEXEC);
  if (file.fd < 0) return Fail(program + ": cannot open (" + std::strerror(errno) + ")");
  file.elf = elf_begin(file.fd, ELF_C_READ_MMAP, nullptr);
  GElf_Ehdr ehdr;
  if (!file.elf || elf_kind(file.elf) != ELF_K_ELF || !gelf_getehdr(file.elf, &ehdr))
    return Fail(program + ": not an ELF program");
  size_t names = 0;
  if (elf_getshdrstrndx(file.elf, &names) != 0) return Fail(program + ": no section names");

  SectionInfo text;
  Elf_Scn* symtab = nullptr;
  GElf_Shdr symtabHeader{};
  for (Elf_Scn* scn = nullptr; (scn = elf_nextscn(file.elf, scn)) != nullptr;) {
    GElf_Shdr header;
    if (!gelf_getshdr(scn, &header)) continue;
    const char* name = elf_strptr(file.elf, names, header.sh_name);
    if (name && std::strcmp(name, ".text") == 0) Section(file.elf, names, elf_ndxscn(scn), text);
    if (header.sh_type == SHT_SYMTAB) {
      symtab = scn;
      symtabHeader = header;
    }
  }
  if (text.index == 0) return Fail(program + ": no .text section");
  if (!symtab || symtabHeader.sh_entsize == 0) return Fail(program + ": no symbol table (a stripped program?)");
  // The crash report takes only the map of the very program it runs in.
  const std::string buildId = BuildId(file.elf);
  if (buildId.empty()) return Fail(program + ": no build id (link it with -Wl,--build-id)");

  file.dwarf = dwarf_begin_elf(file.elf, DWARF_C_READ, nullptr);
  if (!file.dwarf) return Fail(program + ": no line tables (built without -g?)");

  // The line tables of every unit; rows outside .text are of no use to the map.
  std::vector<std::string> files;
  std::map<std::string, int> fileIndex;
  std::vector<Row> rows;
  std::map<uint64_t, Definition> definitions;
  std::vector<InlinedCall> calls;
  std::string appStateSource;
  Dwarf_Die cu, sub;
  Dwarf_Half version;
  uint8_t unitType;
  for (Dwarf_CU* unit = nullptr, *next = nullptr;
       dwarf_get_units(file.dwarf, unit, &next, &version, &unitType, &cu, &sub) == 0; unit = next) {
    Dwarf_Attribute attr;
    const char* compDir = dwarf_formstring(dwarf_attr(&cu, DW_AT_comp_dir, &attr));
    // Where the shell's record is defined, for the window handle's public.
    Dwarf_Die child;
    if (appStateSource.empty() && dwarf_child(&cu, &child) == 0) {
      do {
        const char* name = dwarf_diename(&child);
        if (dwarf_tag(&child) == DW_TAG_variable && name && std::strcmp(name, "AppState") == 0 &&
            !dwarf_hasattr(&child, DW_AT_declaration))
          appStateSource = ProjectPath(dwarf_diename(&cu), compDir, root);
      } while (appStateSource.empty() && dwarf_siblingof(&child, &child) == 0);
    }
    DefinitionWalk{&cu, compDir, root, definitions, calls}.Walk(&cu, false);
    Dwarf_Lines* lines = nullptr;
    size_t count = 0;
    if (dwarf_getsrclines(&cu, &lines, &count) != 0) continue;
    for (size_t i = 0; i < count; ++i) {
      Dwarf_Line* line = dwarf_onesrcline(lines, i);
      Dwarf_Addr address;
      int number;
      bool end;
      if (!line || dwarf_lineaddr(line, &address) != 0 || dwarf_lineno(line, &number) != 0 ||
          dwarf_lineendsequence(line, &end) != 0)
        continue;
      if (end || address < text.address || address >= text.address + text.size) continue;
      const std::string path = ProjectPath(dwarf_linesrc(line, nullptr, nullptr), compDir, root);
      int index = -1;
      if (!path.empty()) {
        auto [it, added] = fileIndex.try_emplace(path, int(files.size()));
        if (added) files.push_back(path);
        index = it->second;
      }
      rows.push_back({address, uint32_t(number < 0 ? 0 : number), index});
    }
  }
  if (rows.empty()) return Fail(program + ": no line tables (built without -g?)");
  const auto sourceIndex = [&](const std::string& path) {
    auto [it, added] = fileIndex.try_emplace(path, int(files.size()));
    if (added) files.push_back(path);
    return it->second;
  };
  // A row of a standard header's code inlined into a function of ours is the row of the
  // line of ours that called it (the calls do not overlap: none inside another is kept).
  std::sort(calls.begin(), calls.end(), [](const InlinedCall& a, const InlinedCall& b) { return a.start < b.start; });
  // Each call's first instruction has that line even where the line table has no row (the
  // split-off cold part of a function may start without one); a row there comes later and
  // stands for the address.
  std::vector<Row> callRows;
  for (const InlinedCall& c : calls)
    if (c.start >= text.address && c.start < text.address + text.size)
      callRows.push_back({c.start, c.line, sourceIndex(c.source)});
  rows.insert(rows.begin(), callRows.begin(), callRows.end());
  for (Row& r : rows) {
    if (r.file >= 0) continue;
    auto it = std::upper_bound(calls.begin(), calls.end(), r.address,
                               [](uint64_t a, const InlinedCall& c) { return a < c.start; });
    if (it == calls.begin() || r.address >= (--it)->end) continue;
    r.file = sourceIndex(it->source);
    r.line = it->line;
  }
  // Several rows at one address: the last one stands for it, as debuggers read them, but the
  // last one of ours before any other.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.address < b.address; });
  {
    std::vector<Row> kept;
    for (size_t i = 0; i < rows.size();) {
      size_t next = i, chosen = i;
      for (; next < rows.size() && rows[next].address == rows[i].address; ++next)
        if (rows[next].file >= 0 || rows[chosen].file < 0) chosen = next;
      kept.push_back(rows[chosen]);
      i = next;
    }
    rows.swap(kept);
  }
  const auto rowAt = [&](uint64_t address) -> const Row* {
    auto it = std::lower_bound(rows.begin(), rows.end(), address,
                               [](const Row& r, uint64_t a) { return r.address < a; });
    return it != rows.end() && it->address == address ? &*it : nullptr;
  };

  datakit::MapFile map;
  map.module = fs::path(program).filename().string();
  map.buildId = buildId;
  const auto fits = [](uint64_t v) { return v <= 0xFFFFFFFFull; };
  if (!fits(text.address + text.size)) return Fail(program + ": .text lies above 4 GB; the map holds 32-bit addresses");

  // Functions: the symbol table's, defined in a file of ours (for one without a definition
  // in the debugging information: whose first instruction is on a line of ours), and the
  // others that code of ours was inlined into. A function of ours whose entry has no line
  // of ours gets its definition's line there, so that the entry does not take the line
  // before it.
  std::vector<Row> entryRows;
  Elf_Data* symbols = elf_getdata(symtab, nullptr);
  const size_t symbolCount = symtabHeader.sh_size / symtabHeader.sh_entsize;
  std::map<uint64_t, datakit::MapPublic> functions;
  bool haveAppState = false;
  GElf_Sym appState{};
  for (size_t i = 0; symbols && i < symbolCount; ++i) {
    GElf_Sym sym;
    if (!gelf_getsym(symbols, int(i), &sym)) continue;
    const char* name = elf_strptr(file.elf, symtabHeader.sh_link, sym.st_name);
    if (!name || !*name) continue;
    if (GELF_ST_TYPE(sym.st_info) == STT_OBJECT && std::strcmp(name, "AppState") == 0 && sym.st_shndx != SHN_UNDEF) {
      appState = sym;
      haveAppState = true;
      continue;
    }
    if (GELF_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_shndx != text.index) continue;
    if (functions.count(sym.st_value)) continue;
    const Row* row = rowAt(sym.st_value);
    const bool rowOurs = row && row->file >= 0;
    const auto definition = definitions.find(sym.st_value);
    std::string source;
    // Without a file in its definition (a compiler-made function: a static initialiser, an
    // implicit destructor), the line of its first instruction says whose it is.
    if (definition != definitions.end() && !definition->second.known) {
      if (!rowOurs) continue;
      source = files[size_t(row->file)];
    } else if (definition != definitions.end() && definition->second.source.empty()) {
      // Not ours, but with code of ours inlined into it (a thread's start that runs our
      // loop, a container's insertion that runs our constructor): a fault there is in that
      // code, and without a public of its own it would be named after the function before.
      const Row* inside = RowOfOursWithin(rows, sym.st_value, sym.st_size);
      if (!inside) continue;
      source = files[size_t(inside->file)];
    } else if (definition != definitions.end()) {
      source = rowOurs ? files[size_t(row->file)] : definition->second.source;
      if (!rowOurs && definition->second.line > 0)
        entryRows.push_back({sym.st_value, definition->second.line, sourceIndex(definition->second.source)});
    } else {
      if (!rowOurs) continue;
      source = files[size_t(row->file)];
    }
    datakit::MapPublic p;
    p.segment = 1;
    p.offset = uint32_t(sym.st_value - text.address);
    p.address = uint32_t(sym.st_value);
    p.name = FunctionName(name);
    // The reader keeps 63 characters of a name; a word stays within what it reads whole.
    if (p.name.size() > datakit::kMapWordLimit - 3) p.name.resize(datakit::kMapWordLimit - 3);
    p.source = std::move(source);
    functions.emplace(sym.st_value, std::move(p));
  }
  if (!haveAppState) return Fail(program + ": no AppState in its symbol table");
  // A map without functions names no place of a crash: the program's debugging information
  // names its sources somewhere else than the root (built from another folder?).
  if (functions.empty())
    std::fprintf(stderr, "vqtool: warning: %s: no function from the sources under %s; the map names none\n",
                 program.c_str(), root.string().c_str());

  SectionInfo data;
  if (!Section(file.elf, names, appState.st_shndx, data) || data.name.empty())
    return Fail(program + ": AppState's section cannot be read");
  const uint64_t appWin = appState.st_value + offsetof(AppStateData, AppWin);
  if (!fits(data.address + data.size) || appWin < data.address)
    return Fail(program + ": " + data.name + " lies above 4 GB; the map holds 32-bit addresses");

  map.segments.push_back({1, uint32_t(text.size), ".text", "CODE"});
  map.segments.push_back({2, uint32_t(data.size), data.name, "DATA"});
  for (auto& [address, p] : functions) map.publics.push_back(std::move(p));
  map.publics.push_back(datakit::MapAppWinPublic(2, uint32_t(appWin - data.address), uint32_t(appWin),
                                                 appStateSource.empty() ? "src/shell/app.cpp" : appStateSource));
  if (map.publics.size() > datakit::kMapPublicLimit)
    return Fail(program + ": " + std::to_string(map.publics.size()) + " publics, more than the map's " +
                std::to_string(datakit::kMapPublicLimit));
  if (ehdr.e_entry >= text.address && ehdr.e_entry < text.address + text.size)
    map.entryOffset = uint32_t(ehdr.e_entry - text.address);

  std::vector<datakit::MapSection> sections(files.size());
  for (size_t i = 0; i < files.size(); ++i) sections[i].source = files[i];
  for (const std::vector<Row>* list : {&rows, &entryRows})
    for (const Row& r : *list)
      if (r.file >= 0) sections[size_t(r.file)].lines.push_back({r.line, 1, uint32_t(r.address - text.address)});
  std::sort(sections.begin(), sections.end(),
            [](const datakit::MapSection& a, const datakit::MapSection& b) { return a.source < b.source; });
  map.sections = std::move(sections);

  std::string textOut;
  try {
    textOut = datakit::WriteMapFile(map);
  } catch (const std::exception& e) {
    return Fail(program + ": " + e.what());
  }
  std::string error;
  if (!WriteHostFile(mapPath, std::vector<uint8_t>(textOut.begin(), textOut.end()), error)) return Fail(error);
  return kExitOk;
}

// The build id of the program a map must belong to.
int ProgramId(const std::string& program, std::string& id) {
  ElfFile file;
  elf_version(EV_CURRENT);
  file.fd = open(program.c_str(), O_RDONLY | O_CLOEXEC);
  if (file.fd < 0) return Fail(program + ": cannot open (" + std::strerror(errno) + ")");
  file.elf = elf_begin(file.fd, ELF_C_READ_MMAP, nullptr);
  if (!file.elf || elf_kind(file.elf) != ELF_K_ELF) return Fail(program + ": not an ELF program");
  id = BuildId(file.elf);
  if (id.empty()) return Fail(program + ": no build id to check the map by");
  return kExitOk;
}

int Lookup(const std::string& mapPath, const std::string& addressText, const char* program) {
  uint64_t address = 0;
  if (!ParseHex(addressText, address)) return PrintUsage({kMapUsage});
  std::string id;
  if (program)
    if (const int failed = ProgramId(program, id); failed != kExitOk) return failed;
  // The symbolizer reads a missing map as no location; here that is a mistake to tell.
  const int fd = open(mapPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(mapPath + ": cannot open (" + std::strerror(errno) + ")");
  struct stat st;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  if (!regular) return Fail(mapPath + ": not a file");
  const std::string location = SymbolizeAddressIn(mapPath.c_str(), address, 0, program ? id.c_str() : nullptr);
  if (*MapRefusal()) return Fail(mapPath + ": refused: " + MapRefusal());
  if (location.empty()) {
    std::printf("none\n");
  } else {
    // "At: SOURCE\nIn Function:  NAME,  Line: N", the name with its leading blank.
    const size_t newline = location.find('\n');
    const size_t lineAt = location.rfind(",  Line: ");
    constexpr std::string_view kAt = "At: ", kFunction = "In Function:  ";
    if (newline == std::string::npos || lineAt == std::string::npos || lineAt < newline)
      return Fail("unexpected location text for $" + Hex(address));
    std::string source = location.substr(0, newline);
    if (source.compare(0, kAt.size(), kAt) == 0) source.erase(0, kAt.size());
    std::string name = location.substr(newline + 1, lineAt - newline - 1);
    if (name.compare(0, kFunction.size(), kFunction) == 0) name.erase(0, kFunction.size());
    if (!name.empty() && name[0] == ' ') name.erase(0, 1);
    std::printf("at %s\nfunction %s\nline %s\n", source.c_str(), name.c_str(),
                location.c_str() + lineAt + std::strlen(",  Line: "));
  }
  if (std::fflush(stdout) != 0) return Fail("cannot write the location");
  return kExitOk;
}

}  // namespace

int MapCommand(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "write") == 0) return Write(argv[2], argv[3], VQ_SOURCE_DIR);
  if (argc == 6 && std::strcmp(argv[1], "write") == 0 && std::strcmp(argv[4], "--root") == 0)
    return Write(argv[2], argv[3], argv[5]);
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "lookup") == 0)
    return Lookup(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
  return PrintUsage({kMapUsage});
}

}  // namespace vqtool
