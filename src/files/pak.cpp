// The archive layer: slots of open archives with their directories, handles of files
// open inside them, reads that seek only when the descriptor is elsewhere.
#include "files/pak.h"
#include "shell/bytes.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "files/io_internal.h"
#include "platform/fileio.h"
#include "platform/trace.h"
#include "shell/names.h"

// Opens PAK archives into a fixed table of slots and serves reads of the files inside them.
// OpenPak checks a directory and fills a slot, OpenPakFile copies one directory entry into a
// handle, and ReadPakFile turns the handle's offset and position into a place in the archive and
// reads there. Handles of one archive share its descriptor, so the slot remembers where that was
// last left. A handle knows its archive only by number, which ties its life to the slot's. Hooks
// run in the middle of these steps and may change both tables, so some state is checked again
// after them.
std::array<PakArchive, kPakArchiveCount> PakArchives;
std::array<PakFileHandle, kPakHandleCount> PakFileHandles;
std::atomic<IoErrorHook> PakDefaultHook{&IoErrorBox};

using files_internal::AskRetry;
using files_internal::Report;

namespace {

// The smallest directory entry: the fixed part and a name of just its terminating zero.
constexpr uint64_t kMinEntrySize = kPakEntryFixedSize + 1;

// A reset slot has an all-zero header and fails this test; the same test checks the signature of a
// file being opened.
bool HeaderInUse(const uint8_t* h) { return h[0] == 'P' && h[1] == 'A' && h[2] == 'K' && h[3] == 0; }

bool ArchiveInUse(int32_t archive) {
  return archive >= 0 && archive < kPakArchiveCount && HeaderInUse(PakArchives[archive].header);
}

uint32_t EntryCount(const PakArchive& a) { return Le32(a.header + 4); }

bool HandleInUse(int32_t handle) {
  return handle >= 0 && handle < kPakHandleCount && PakFileHandles[handle].inUse &&
         ArchiveInUse(static_cast<int32_t>(PakFileHandles[handle].archive));
}

void FreeArchiveSlot(PakArchive& a) {
  delete[] a.directory;
  a = PakArchive{};
}

void ReleaseHandle(PakFileHandle& h) { h = PakFileHandle{}; }

// Reads and checks the header and the directory. The file is outside input: every count
// and length is checked against the file and the tables before it is used.
bool ReadDirectory(int32_t fd, uint8_t (&header)[kPakHeaderSize],
                   std::unique_ptr<PakDirEntry[]>& directory) {
  if (platform::ReadDescriptor(fd, header, kPakHeaderSize) != kPakHeaderSize) return false;
  if (!HeaderInUse(header)) return false;
  const uint64_t count = Le32(header + 4);
  // The directory is read on from byte 16, so asking for the length must leave the read position
  // alone.
  const int64_t length = platform::DescriptorLength(fd);
  // Keeps the unsigned subtraction below from wrapping. With a length of 1000 the bound is (1000 -
  // 16) / 13 = 75, so a count of 76 is refused.
  if (length < static_cast<int64_t>(kPakHeaderSize)) return false;
  // A count the file cannot hold would only make a huge allocation fail later, or not.
  if (count > (static_cast<uint64_t>(length) - kPakHeaderSize) / kMinEntrySize) return false;
  directory.reset(new (std::nothrow) PakDirEntry[count]);
  if (!directory) return false;
  for (uint64_t i = 0; i < count; ++i) {
    PakDirEntry& e = directory[i];
    uint8_t fixed[kPakEntryFixedSize];
    if (platform::ReadDescriptor(fd, fixed, sizeof fixed) != sizeof fixed) return false;
    e.offset = Le32(fixed);
    e.size = Le32(fixed + 4);
    e.nameLength = Le32(fixed + 8);
    // A length of 0 would make the index nameLength - 1 wrap, and one above 260 would overrun the
    // name array.
    if (e.nameLength == 0 || e.nameLength > kPakNameSize) return false;
    if (platform::ReadDescriptor(fd, e.name, e.nameLength) != e.nameLength) return false;
    // The look-up compares with strcmp, which depends on this zero.
    if (e.name[e.nameLength - 1] != 0) return false;
    // Readers size their buffers from an entry: data the file does not hold is damage.
    if (uint64_t{e.offset} + e.size > static_cast<uint64_t>(length)) return false;
  }
  return true;
}

// Directory search for an upper-cased name; the first equal name wins.
const PakDirEntry* FindEntry(const PakArchive& a, const char* upper) {
  if (platform::TracingOn()) platform::Trace(std::string("PakLookup ") + upper);
  const uint32_t count = EntryCount(a);
  for (uint32_t i = 0; i < count; ++i)
    if (std::strcmp(a.directory[i].name, upper) == 0) return &a.directory[i];
  return nullptr;
}

// The look-up behind both forms of OpenPakFile. A name that did not fit the copy can
// match no directory name (they hold at most 259 characters).
int32_t OpenUpper(int32_t archive, const char* upper, bool fits) {
  if (!ArchiveInUse(archive)) return Report(PakDefaultHook.load(), kIoHandle, "OpenPakFile");
  int32_t handle = -1;
  for (int32_t i = 0; i < kPakHandleCount; ++i) {
    if (!PakFileHandles[i].inUse) {
      handle = i;
      break;
    }
  }
  if (handle < 0) return Report(PakArchives[archive].hook, kIoHandle, "OpenPakFile");
  for (;;) {
    const PakArchive& a = PakArchives[archive];
    const PakDirEntry* e = fits ? FindEntry(a, upper) : nullptr;
    if (e) {
      PakFileHandle& h = PakFileHandles[handle];
      ReleaseHandle(h);
      // The handle gets its own copy of the entry, so later reads do not touch the directory.
      h.entry = *e;
      h.archive = static_cast<uint32_t>(archive);
      h.inUse = 1;
      return handle;
    }
    if (!AskRetry(a.hook, kIoOpenFile, upper)) return kIoOpenFile;
    // The hook may have let the archive go meanwhile.
    if (!ArchiveInUse(archive)) return Report(PakDefaultHook.load(), kIoHandle, "OpenPakFile");
  }
}

// An upper-cased copy of a read-only name; false when the name did not fit.
bool UpperCopy(const char* name, char (&copy)[kPakNameSize]) {
  bool fits = CopyText(copy, name);
  StrUpper(copy);
  return fits;
}

}  // namespace

int32_t OpenPak(const char* name, IoErrorHook hook) {
  if (!name) name = "";
  if (platform::TracingOn()) platform::Trace(std::string("OpenPak ") + name);
  int32_t slot = -1;
  for (;;) {
    for (int32_t i = 0; i < kPakArchiveCount && slot < 0; ++i)
      if (!HeaderInUse(PakArchives[i].header)) slot = i;
    if (slot >= 0) break;
    if (!AskRetry(PakDefaultHook.load(), kIoOpenPak, name)) return kIoOpenPak;
  }
  PakArchive& a = PakArchives[slot];
  FreeArchiveSlot(a);
  a.hook = hook ? hook : PakDefaultHook.load();
  for (;;) {
    const int32_t fd = platform::OpenFileRead(name);
    if (fd < 0) {
      if (AskRetry(a.hook, kIoOpenPak, name)) continue;
      FreeArchiveSlot(a);
      return kIoOpenPak;
    }
    uint8_t header[kPakHeaderSize];
    std::unique_ptr<PakDirEntry[]> directory;
    if (ReadDirectory(fd, header, directory)) {
      // The header goes in only after the directory has passed every check, so a slot that tests
      // as in use has a complete directory.
      std::memcpy(a.header, header, sizeof header);
      a.descriptor = fd;
      a.directory = directory.release();
      // Reading the directory moved the descriptor, so the first ReadPakFile must seek.
      a.cachedPosition = kUnknownPosition;
      CopyText(a.path, name);
      return slot;
    }
    // Memory and descriptor are given back before the hook is asked, since a retry opens the file
    // again and reads it from the start.
    directory.reset();
    platform::CloseDescriptor(fd);  // a refused archive: nothing more to report
    if (AskRetry(a.hook, kIoOpenPak, name)) continue;
    FreeArchiveSlot(a);
    return kIoRead;
  }
}

int32_t ClosePak(int32_t archive) {
  if (archive < 0 || archive >= kPakArchiveCount)
    return Report(PakDefaultHook.load(), kIoHandle, "ClosePak");
  PakArchive& a = PakArchives[archive];
  if (!HeaderInUse(a.header)) return kIoHandle;
  // A handle left behind would pass as valid again once another archive took this slot, and would
  // read from the wrong file.
  for (PakFileHandle& h : PakFileHandles)
    if (h.inUse && h.archive == static_cast<uint32_t>(archive)) ReleaseHandle(h);
  delete[] a.directory;
  // FreeArchiveSlot deletes this pointer again at the end, so it must be null by then.
  a.directory = nullptr;
  // From here the slot counts as free, though its descriptor, path and hook are still needed for
  // the close and its reports; the final reset clears them.
  std::memset(a.header, 0, sizeof a.header);
  int32_t result = 0;
  for (;;) {
    const int32_t r = platform::CloseDescriptor(a.descriptor);
    if (r == 0) break;
    if (r == platform::kCloseFailedGone) {
      result = Report(a.hook, kIoClose, a.path);
      break;
    }
    if (!AskRetry(a.hook, kIoClose, a.path)) {
      result = kIoClose;
      break;
    }
  }
  FreeArchiveSlot(a);
  return result;
}

void CloseAllPaks() {
  platform::Trace("CloseAllPaks");
  for (PakArchive& a : PakArchives) {
    if (HeaderInUse(a.header)) platform::CloseDescriptor(a.descriptor);
    FreeArchiveSlot(a);
  }
  for (PakFileHandle& h : PakFileHandles) ReleaseHandle(h);
}

int32_t OpenPakFile(int32_t archive, const char* name) {
  char upper[kPakNameSize];
  const bool fits = UpperCopy(name, upper);
  return OpenUpper(archive, upper, fits);
}

// Passes fits as true whatever the length: the caller's full text is compared, and one too long
// for a directory name simply matches none.
int32_t OpenPakFile(int32_t archive, char* name) {
  if (!name) return OpenPakFile(archive, static_cast<const char*>(nullptr));
  StrUpper(name);
  return OpenUpper(archive, name, true);
}

int32_t ClosePakFile(int32_t handle) {
  if (!HandleInUse(handle)) return Report(PakDefaultHook.load(), kIoHandle, "ClosePakFile");
  ReleaseHandle(PakFileHandles[handle]);
  return 0;
}

int32_t ReadPakFile(int32_t handle, void* buffer, uint32_t count) {
  for (;;) {
    if (!HandleInUse(handle)) return Report(PakDefaultHook.load(), kIoHandle, "ReadPakFile");
    PakFileHandle& h = PakFileHandles[handle];
    PakArchive& a = PakArchives[h.archive];
    if (buffer) h.buffer = static_cast<uint8_t*>(buffer);
    // This comes before the zero-count test, so a read of 0 bytes at the end, or from an empty
    // file, gives -7 and not 0.
    if (h.position >= h.entry.size) return Report(a.hook, kIoEof, h.entry.name);
    if (count == 0) return 0;
    if (!h.buffer) return Report(PakDefaultHook.load(), kIoHandle, "ReadPakFile");
    const uint64_t target = uint64_t(h.entry.offset) + h.position;
    // With an entry at offset 1000, a first read of 100 bytes seeks to 1000 and leaves
    // cachedPosition at 1100; the next read has the target 1000 + 100 = 1100 and needs no seek. A
    // read through another handle in between moves the descriptor and brings the seek back.
    if (a.cachedPosition != target) {
      if (platform::SeekDescriptor(a.descriptor, target) != static_cast<int64_t>(target)) {
        a.cachedPosition = kUnknownPosition;
        if (AskRetry(a.hook, kIoSeek, h.entry.name)) continue;
        return kIoSeek;
      }
      a.cachedPosition = target;
    }
    if (platform::ReadDescriptor(a.descriptor, h.buffer, count) == static_cast<int64_t>(count)) {
      a.cachedPosition += count;
      h.position += count;
      h.buffer += count;
      return 0;
    }
    // A short read leaves the descriptor somewhere unknown. Position and buffer pointer have not
    // moved, so a retry seeks to the same target and fills the buffer from the same place.
    a.cachedPosition = kUnknownPosition;
    if (AskRetry(a.hook, kIoRead, h.entry.name)) continue;
    return kIoRead;
  }
}

int64_t GetPakFileSize(int32_t archive, const char* name) {
  const int32_t handle = OpenPakFile(archive, name);
  if (handle < 0) return kIoOpenPak;
  const int64_t size = PakFileHandles[handle].entry.size;
  ClosePakFile(handle);
  return size;
}

int32_t LoadPakFile(int32_t archive, const char* name, void* buffer, uint32_t max) {
  const int32_t handle = OpenPakFile(archive, name);
  if (handle < 0) return kIoOpenPak;
  PakFileHandle& h = PakFileHandles[handle];
  const uint32_t size = h.entry.size;
  // For a size of 100000, max 0 or 200000 gives 100000, read as 65536 and then 34464 bytes; max 50
  // gives 50.
  uint32_t left = max > 0 && max <= size ? max : size;
  // An empty file reads nothing: no read at all, so no end-of-file report either.
  h.buffer = static_cast<uint8_t*>(buffer);
  while (left > 0) {
    const uint32_t piece = left < kPakPieceSize ? left : kPakPieceSize;
    if (ReadPakFile(handle, nullptr, piece) != 0) {
      // The hook may have closed the archive, which already released the handle; closing it again
      // would report a second error.
      if (HandleInUse(handle)) ClosePakFile(handle);
      return kIoRead;
    }
    left -= piece;
  }
  ClosePakFile(handle);
  return 0;
}

int32_t PakFileExists(int32_t archive, const char* name) {
  if (!ArchiveInUse(archive)) return Report(PakDefaultHook.load(), kIoHandle, "OpenPakFile");
  char upper[kPakNameSize];
  if (!UpperCopy(name, upper)) return 0;
  return FindEntry(PakArchives[archive], upper) ? 1 : 0;
}

int32_t PakFileExists(int32_t archive, char* name) {
  if (!name) return PakFileExists(archive, static_cast<const char*>(nullptr));
  // Checked before StrUpper, so a bad archive number leaves the caller's text as it was.
  if (!ArchiveInUse(archive)) return Report(PakDefaultHook.load(), kIoHandle, "OpenPakFile");
  StrUpper(name);
  return FindEntry(PakArchives[archive], name) ? 1 : 0;
}

int32_t PakEntryCount(int32_t archive) {
  if (!ArchiveInUse(archive)) return kIoHandle;
  return static_cast<int32_t>(EntryCount(PakArchives[archive]));
}

// The entry belongs to the archive, so the pointer must not be kept past ClosePak.
const PakDirEntry* PakEntryAt(int32_t archive, uint32_t index) {
  if (!ArchiveInUse(archive) || index >= EntryCount(PakArchives[archive])) return nullptr;
  return &PakArchives[archive].directory[index];
}
