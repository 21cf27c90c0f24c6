// Archives and plain files: the PAK archive layer, the plain-file layer over C streams,
// the error hooks and the I/O error box.
//
// Both layers address their open objects by small integer handles into fixed tables and
// answer 0 or a non-negative result on success, a negative error code on failure. Every
// failure is told to an error hook first, which may have the failed step done again.
//
// PAK layout (little-endian): "PAK\0", u32 entry count, 8 unused bytes, then the directory,
// entry after entry: u32 offset from the archive start, u32 size, u32 name length L
// (the terminating zero included, 1..260), L name bytes (upper case, zero-terminated).
// The data may lie anywhere; only the directory says where.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "platform/window.h"

// ---------------------------------------------------------------- error codes
constexpr int32_t kIoRead = -1;      // read failed or came back short
constexpr int32_t kIoSeek = -2;      // seek failed
constexpr int32_t kIoOpenFile = -3;  // file could not be opened, or no such name in the archive
constexpr int32_t kIoOpenPak = -4;   // archive could not be opened (or its directory is bad)
constexpr int32_t kIoClose = -5;     // close failed
constexpr int32_t kIoHandle = -6;    // bad or unused handle, slot or archive number; no free handle
constexpr int32_t kIoEof = -7;       // read at or past the end of a file
constexpr int32_t kIoWrite = -8;     // write failed
constexpr int32_t kIoFormat = -9;    // formatted read found no value

// Told about every failure: the code and the file, archive or (for -6) operation name.
// Non-zero asks for the failed step to be done again; zero gives up with the code.
// -6, -7 and -9 are told once and returned whatever the hook answers.
using IoErrorHook = uint8_t (*)(int8_t code, const char* name);

// ---------------------------------------------------------------- tables
constexpr size_t kPakNameSize = 260;        // names and paths, the terminating zero included
constexpr uint16_t kPakArchiveCount = 10;   // archive numbers 0..9
constexpr uint16_t kPakHandleCount = 100;   // handles 0..99
constexpr uint16_t kFileSlotCount = 10;     // plain-file slots 0..9
constexpr uint32_t kPakHeaderSize = 16;
constexpr uint32_t kPakEntryFixedSize = 12;  // offset, size, name length
constexpr uint32_t kPakPieceSize = 65536;    // whole-file loads read in pieces of this size
constexpr uint64_t kUnknownPosition = ~0ull;
constexpr size_t kReadTextWordSize = 1024;   // "%s" reads at most 1,023 characters
constexpr size_t kReadTextLineSize = 4096;   // "%ls" and line skips: at most 4,095 characters

// One directory entry, in directory order.
struct PakDirEntry {
  uint32_t offset = 0;      // from the start of the archive
  uint32_t size = 0;
  uint32_t nameLength = 0;  // with the terminating zero
  char name[kPakNameSize] = {};
};

// An archive slot; in use exactly while its header begins with "PAK" and a zero byte.
struct PakArchive {
  uint8_t header[kPakHeaderSize] = {};  // the archive's first 16 bytes as read
  int32_t descriptor = -1;
  uint64_t cachedPosition = kUnknownPosition;  // where the descriptor was last left
  char path[kPakNameSize] = {};                // the name it was opened by
  IoErrorHook hook = nullptr;
  PakDirEntry* directory = nullptr;  // one block of entry-count records, owned by the slot
};

// An open file inside an archive. In use while inUse is set (kept apart from the size, so
// an empty file opens and reads like any other).
struct PakFileHandle {
  PakDirEntry entry;        // copy of the directory entry
  uint64_t position = 0;    // read position within the file
  uint32_t archive = 0;
  uint8_t* buffer = nullptr;  // where the next read goes; advanced by every read
  uint8_t inUse = 0;
};

// A plain file open as a C stream.
struct FileSlot {
  std::FILE* stream = nullptr;
  int32_t descriptor = -1;
  uint32_t inUse = 0;  // 1 while open
  char name[kPakNameSize] = {};
};

extern std::array<PakArchive, kPakArchiveCount> PakArchives;
extern std::array<PakFileHandle, kPakHandleCount> PakFileHandles;
extern std::array<FileSlot, kFileSlotCount> FileSlots;
// The archive default hook (given to archives opened without one, and told about errors
// that concern no open archive) and the plain-file hook. Both start as IoErrorBox. The
// plain-file layer also serves the sound thread, hence atomic.
extern std::atomic<IoErrorHook> PakDefaultHook;
extern std::atomic<IoErrorHook> FileErrorHook;

// ---------------------------------------------------------------- archives
// Opens an archive and reads its directory; the archive number, -4 (no free slot, or the
// file cannot be opened) or -1 (bad header or directory: the slot stays free). A null hook
// gives the archive the archive default hook.
int32_t OpenPak(const char* name, IoErrorHook hook);
// Releases the archive's handles, frees its directory, marks the slot free and closes the
// file: 0, -5 or -6.
int32_t ClosePak(int32_t archive);
// Closes every archive and clears both archive tables, without error handling (exit paths).
void CloseAllPaks();

// Looks the name up (upper-cased) in directory order, the first equal name wins: a handle,
// -3 or -6. The const form compares an upper-cased copy; the writable form upper-cases the
// caller's text in place, as the loaders expect.
int32_t OpenPakFile(int32_t archive, const char* name);
int32_t OpenPakFile(int32_t archive, char* name);
// 0 or -6.
int32_t ClosePakFile(int32_t handle);
// Reads count bytes at the handle's position into buffer (a null buffer keeps the handle's
// own, which every read advances): 0, -1, -2, -6 or -7. Seeks only when the archive's
// descriptor is not already there. The count is not clipped to the file's end.
int32_t ReadPakFile(int32_t handle, void* buffer, uint32_t count);
// The size of the named file, or -4 (the hook has been told).
int64_t GetPakFileSize(int32_t archive, const char* name);
// Reads the named file into buffer: all of it when max is 0 or above the size, else its
// first max bytes. Callers pass their buffer's capacity as max. 0, -1 or -4.
int32_t LoadPakFile(int32_t archive, const char* name, void* buffer, uint32_t max);
// 1 when the archive holds the name, 0 when not (the hook is not asked), -6 for a bad or
// unused archive number.
int32_t PakFileExists(int32_t archive, const char* name);
int32_t PakFileExists(int32_t archive, char* name);

// The directory of an open archive, in directory order: the entry count or -6, and the
// i-th entry or null.
int32_t PakEntryCount(int32_t archive);
const PakDirEntry* PakEntryAt(int32_t archive, uint32_t index);

// ---------------------------------------------------------------- plain files
// Opens a stream with the C library's mode ("rb", "w", ...): the slot or -3.
int32_t OpenFileSlot(const char* name, const char* mode);
// 0, -5 or -6.
int32_t CloseFile(int32_t slot);
// Closes every open stream without error handling (exit paths).
void CloseAllFiles();
// Reads count bytes: 0, -1, -2 or -6; a count below 1 returns 0 at once.
int32_t ReadFile(int32_t slot, void* buffer, int32_t count);
// Formatted read: 0, -6, -7 or -9. The format is walked character by character:
//   line break      reads and drops the rest of the current input line
//   %c              one character into a char
//   %d %ld          a decimal number into an int32_t (saturated)
//   %x %lx          a hexadecimal number into a uint32_t
//   %f              a decimal number into a float (locale-free)
//   %s              a word of at most 1,023 characters into a char[1024]
//   %ls             the rest of the line, line break included, into a char[4096]
// Letters may be in either case; any other character is skipped without reading input.
// A conversion that finds no value, or a line read that finds nothing, gives -9; running
// into the end of the input is not an error (the next call gives -7).
int32_t ReadText(int32_t slot, const char* format, ...);
// Formatted write: 0, -6 or -8.
int32_t WriteText(int32_t slot, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// origin: 0 start, 1 current, 2 end. 0, -2 or -6.
int32_t SeekFile(int32_t slot, int64_t offset, int32_t origin);
// Non-zero once the stream has met the end of the file, 0 before, -6 for a bad slot.
int32_t EndOfFile(int32_t slot);
// The length of the named file, -3 (open) or -5 (close).
int64_t GetFileLength(const char* name);
// 1 for an existing regular file, else 0; never asks the hook.
int32_t FileExists(const char* name);
// Reads the named file into buffer: all of it when max is 0 or above the length, else its
// first max bytes. Callers pass their buffer's capacity as max. The length, -3 or -1.
int64_t LoadFile(const char* name, void* buffer, uint64_t max);
// Sets the plain-file hook; null sets IoErrorBox.
void SetFileErrorHandler(IoErrorHook hook);

// ---------------------------------------------------------------- error box
// The default hook: asks the player to retry (1), go on without the data (0) or end the
// program. Off the main thread it gives up (0) and writes the failure to standard error.
uint8_t IoErrorBox(int8_t code, const char* name);
// The box's text for a code and name (cut to fit 256 bytes) and its buttons.
void IoErrorText(int8_t code, const char* name, char (&text)[256]);
platform::BoxButtons IoErrorButtons(int8_t code);
// Shows a message box and returns the button pressed.
platform::BoxAnswer ErrorMessageBox(platform::WindowHandle owner, const char* text,
                                    const char* title, platform::BoxButtons style);
