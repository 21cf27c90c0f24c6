// vqtool pak: the directory and the files of an archive as the game's archive layer reads
// them, and archives made from host files.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files/pak.h"
#include "vqtool.h"

namespace vqtool {

const char kPakUsage[] =
    "vqtool pak list ARCHIVE\n"
    "vqtool pak extract ARCHIVE NAME OUTFILE\n"
    "vqtool pak create ARCHIVE FILE...\n";

namespace {

// The archive layer takes names relative to the current folder (as the game's install
// folder), so an archive given by a host path is opened by its base name from inside its
// folder; the folder the user was in comes back afterwards, before any output file is made.
class InArchiveFolder {
 public:
  explicit InArchiveFolder(const std::string& path) {
    size_t slash = path.find_last_of('/');
    base_ = slash == std::string::npos ? path : path.substr(slash + 1);
    if (slash == std::string::npos) {
      ok_ = true;
      return;
    }
    std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    previous_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok_ = previous_ >= 0 && chdir(folder.c_str()) == 0;
  }
  ~InArchiveFolder() { Leave(); }
  void Leave() {
    if (previous_ >= 0) {
      if (fchdir(previous_) != 0) std::perror("vqtool: cannot return to the starting folder");
      close(previous_);
      previous_ = -1;
    }
  }
  bool ok() const { return ok_; }
  const std::string& base() const { return base_; }

 private:
  std::string base_;
  int previous_ = -1;
  bool ok_ = false;
};

// Opens the archive with vqtool's hook; a damaged one is reported as one line.
int32_t OpenArchive(const std::string& path, const InArchiveFolder& folder) {
  if (!folder.ok()) {
    Fail(path + ": cannot open archive (no such folder)");
    return -1;
  }
  int32_t archive = OpenPak(folder.base().c_str(), GiveUpHook);
  if (archive == kIoOpenPak)
    Fail(path + ": cannot open archive");
  else if (archive < 0)
    Fail(path + ": damaged archive (bad header or directory)");
  return archive;
}

int List(const std::string& path) {
  InArchiveFolder folder(path);
  int32_t archive = OpenArchive(path, folder);
  if (archive < 0) return kExitFailed;
  int32_t count = PakEntryCount(archive);
  for (int32_t i = 0; i < count; ++i) {
    const PakDirEntry* e = PakEntryAt(archive, static_cast<uint32_t>(i));
    if (!e) break;
    std::printf("%s\t%u\t%u\n", e->name, e->size, e->offset);
  }
  ClosePak(archive);
  if (std::fflush(stdout) != 0) return Fail("cannot write the listing");
  return kExitOk;
}

int Extract(const std::string& path, const std::string& name, const std::string& out) {
  std::vector<uint8_t> bytes;
  {
    InArchiveFolder folder(path);
    int32_t archive = OpenArchive(path, folder);
    if (archive < 0) return kExitFailed;
    // The game's own look-up (upper-cased, first match) finds the entry; its extent is
    // checked against the archive before a buffer of its size is made.
    int32_t handle = OpenPakFile(archive, name.c_str());
    if (handle < 0) {
      ClosePak(archive);
      // The hook was told the name as the game looked it up (upper-cased).
      const std::string& looked = LastIoFailure().name.empty() ? name : LastIoFailure().name;
      if (handle == kIoOpenFile) return Fail(path + ": no file named " + looked);
      return Fail(path + ": " + name + ": " + IoCodeText(handle));
    }
    PakDirEntry entry = PakFileHandles[static_cast<size_t>(handle)].entry;
    ClosePakFile(handle);
    int64_t length = GetFileLength(folder.base().c_str());
    if (length < 0 || uint64_t{entry.offset} + entry.size > static_cast<uint64_t>(length)) {
      ClosePak(archive);
      return Fail(path + ": " + entry.name + " runs past the end of the archive");
    }
    bytes.resize(entry.size ? entry.size : 1);  // an empty file still gets a buffer
    int32_t result = LoadPakFile(archive, name.c_str(), bytes.data(), entry.size);
    bytes.resize(entry.size);
    ClosePak(archive);
    if (result < 0) return Fail(path + ": " + entry.name + ": " + IoCodeText(LastIoFailure().code));
  }
  std::string error;
  if (!WriteHostFile(out, bytes, error)) return Fail(error);
  return kExitOk;
}

}  // namespace

int PakCommand(int argc, char** argv) {
  if (argc < 2) return PrintUsage({kPakUsage});
  std::string verb = argv[1];
  if (verb == "list" && argc == 3) return List(argv[2]);
  if (verb == "extract" && argc == 5) return Extract(argv[2], argv[3], argv[4]);
  if (verb == "create" && argc >= 4) return PakCreate(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  return PrintUsage({kPakUsage});
}

}  // namespace vqtool
