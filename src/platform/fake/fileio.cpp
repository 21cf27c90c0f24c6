// Test backend of file I/O: real files (names resolve against the current folder, which
// tests point at a temporary folder), with every call counted and chosen calls failing.
#include <set>
#include <vector>

#include "platform/common/posix_fileio.h"
#include "platform/fake/fake.h"
#include "platform/fake/internal.h"
#include "platform/fileio.h"

namespace {

// Each counted platform call first asks Fails, which raises that operation's counter and looks for
// a scripted failure due at the new count. Without one, the call goes on to the posix layer and
// works on a real file. Opened descriptors and streams stay in two sets until they are closed, so
// that OpenFiles can count them and ResetFileIo can close the rest. Counters, failures, read cost
// and hooks share the one object f, which ResetFileIo replaces as a whole.
struct Injected {
  fake::FileOp op;
  uint64_t at;  // the call number (of that op) that fails
  uint64_t partial;
  int error = 0;  // a replace's error number; 0: a full disk at `partial` bytes
  bool atCreate = false;  // a replace that cannot make its temporary file
};

struct FakeFiles {
  fake::FileIoCounts counts;
  std::vector<uint64_t> readSizes;
  std::vector<Injected> failures;
  std::set<int32_t> descriptors;
  std::set<std::FILE*> streams;
  uint32_t readCostMs = 0;
  void (*beforeRename)() = nullptr;
  void (*afterNaming)() = nullptr;
};
FakeFiles f;

uint64_t& Counter(fake::FileOp op) {
  switch (op) {
    case fake::FileOp::Open: return f.counts.opens;
    case fake::FileOp::Read: return f.counts.reads;
    case fake::FileOp::Seek: return f.counts.seeks;
    case fake::FileOp::Close: return f.counts.closes;
    case fake::FileOp::Write: return f.counts.writes;
    case fake::FileOp::Replace: return f.counts.replaces;
  }
  return f.counts.opens;
}

// Counts the call; true (with the bytes a failing read still delivers) when it is to fail.
bool Fails(fake::FileOp op, uint64_t* partial = nullptr, Injected* what = nullptr) {
  // Counted before the search, so that a failure stored at the current count plus 1 hits the very
  // next call. After 3 reads, FailFileOp(Read, 2) stores 5: read 4 works and read 5 fails.
  uint64_t n = ++Counter(op);
  for (auto it = f.failures.begin(); it != f.failures.end(); ++it) {
    if (it->op == op && it->at == n) {
      if (partial) *partial = it->partial;
      if (what) *what = *it;
      // A failure fires once. It is copied out before the erase, which invalidates the iterator. A
      // second failure set for the same call stays in the list but can no longer match, as the
      // count has moved past it.
      f.failures.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace

namespace fake {

const FileIoCounts& FileCounts() { return f.counts; }
const std::vector<uint64_t>& FileReadSizes() { return f.readSizes; }
void FailFileOp(FileOp op, uint64_t k, uint64_t partial) {
  // Zero would name a call already made, which the rising counter can never match.
  if (k == 0) return;
  f.failures.push_back({op, Counter(op) + k, partial});
}
void FailReplace(uint64_t k, int error, int64_t atByte) {
  if (k == 0) return;
  const uint64_t at = atByte < 0 ? 0 : uint64_t(atByte);
  // With atByte 100 this stores at = 100 and atCreate false; with -1 it stores at = 0 and atCreate
  // true, and ReplaceFile then ignores the byte position.
  f.failures.push_back({FileOp::Replace, Counter(FileOp::Replace) + k, at, error, atByte < 0});
}
void ClearFileCounts() {
  f.counts = FileIoCounts{};
  f.readSizes.clear();
  // Failures hold absolute call numbers, so they must go with the counts: kept past the zeroing,
  // they would fire at the wrong calls.
  f.failures.clear();
}
void SetFileReadCost(uint32_t ms) { f.readCostMs = ms; }
void SetBeforeRenameHook(void (*hook)()) { f.beforeRename = hook; }
void SetAfterNamingHook(void (*hook)()) { f.afterNaming = hook; }
size_t OpenFiles() { return f.descriptors.size() + f.streams.size(); }

void ResetFileIo() {
  // Closed through the posix layer directly: this namespace's platform versions would count the
  // closes, could fail by script and would erase from the set being walked.
  for (int32_t fd : f.descriptors) platform::posix::CloseDescriptor(fd);
  for (std::FILE* s : f.streams) platform::posix::CloseStream(s);
  f = FakeFiles{};
}

}  // namespace fake

namespace platform {

int32_t OpenFileRead(const char* name) {
  if (Fails(fake::FileOp::Open)) return -1;
  int32_t fd = posix::OpenFileRead(name);
  if (fd >= 0) f.descriptors.insert(fd);
  return fd;
}

// A read that takes time, as a disk's does: the time line moves on under it.
static void TakeReadTime() {
  if (f.readCostMs != 0) fake::Advance(f.readCostMs);
}

int64_t ReadDescriptor(int32_t fd, void* buffer, uint64_t count) {
  f.readSizes.push_back(count);
  // Callbacks due in this time run inside the read, before it is counted. A read made by one of
  // them therefore takes the earlier call number, though its size is logged after this one's.
  TakeReadTime();
  uint64_t partial = 0;
  if (Fails(fake::FileOp::Read, &partial)) {
    if (partial == 0) return -1;
    // A failing read with partial 100 and count 512 hands over at most 100 bytes as a short read,
    // not as -1. The smaller of the two is taken so that a large partial cannot overrun the
    // buffer.
    int64_t got = posix::ReadDescriptor(fd, buffer, partial < count ? partial : count);
    return got < 0 ? -1 : got;
  }
  return posix::ReadDescriptor(fd, buffer, count);
}

int64_t SeekDescriptor(int32_t fd, uint64_t position) {
  if (Fails(fake::FileOp::Seek)) return -1;
  return posix::SeekDescriptor(fd, position);
}

int32_t CloseDescriptor(int32_t fd) {
  uint64_t gone = 0;
  bool fail = Fails(fake::FileOp::Close, &gone);
  // Nothing was closed here, so the descriptor stays in the set and OpenFiles still counts it.
  if (fail && !gone) return platform::kCloseFailedOpen;  // a retry can close it
  int32_t r = posix::CloseDescriptor(fd);
  f.descriptors.erase(fd);
  return fail ? platform::kCloseFailedGone : r;
}

int64_t DescriptorLength(int32_t fd) { return posix::DescriptorLength(fd); }

std::FILE* OpenStream(const char* name, const char* mode) {
  if (Fails(fake::FileOp::Open)) return nullptr;
  std::FILE* s = posix::OpenStream(name, mode);
  if (s) f.streams.insert(s);
  return s;
}

size_t ReadStream(std::FILE* stream, void* buffer, size_t count) {
  f.readSizes.push_back(count);
  TakeReadTime();
  uint64_t partial = 0;
  // A stream read has no -1 to return: a failure shows as 0 bytes or as a short count.
  if (Fails(fake::FileOp::Read, &partial))
    return partial == 0 ? 0 : posix::ReadStream(stream, buffer, partial < count ? partial : count);
  return posix::ReadStream(stream, buffer, count);
}

int32_t SeekStream(std::FILE* stream, int64_t offset, int32_t origin) {
  if (Fails(fake::FileOp::Seek)) return -1;
  return posix::SeekStream(stream, offset, origin);
}

int32_t WriteStream(std::FILE* stream, const char* format, va_list args) {
  if (Fails(fake::FileOp::Write)) return -1;
  return posix::WriteStream(stream, format, args);
}

bool ReplaceFile(const char* name, const void* data, size_t size, int* error) {
  platform::AtomicWriteFaults faults;
  uint64_t at = 0;
  Injected what{};
  if (Fails(fake::FileOp::Replace, &at, &what)) {
    // With no error number given, as from FailFileOp, the default error in faults stays.
    if (what.error != 0) faults.error = what.error;
    if (what.atCreate)
      faults.createError = what.error;
    else
      faults.failAtByte = int64_t(at);
  }
  faults.beforeRename = f.beforeRename;
  faults.afterNaming = f.afterNaming;
  return posix::ReplaceFile(name, data, size, faults, error);
}

size_t RemoveStaleReplaceTemporaries(const char* folder) {
  return posix::RemoveStaleReplaceTemporaries(folder);
}

int32_t CloseStream(std::FILE* stream) {
  uint64_t gone = 0;
  bool fail = Fails(fake::FileOp::Close, &gone);
  if (fail && !gone) return platform::kCloseFailedOpen;
  int32_t r = posix::CloseStream(stream);
  // A stream the posix layer reports as still open stays in the set, so that ResetFileIo tries it
  // again.
  if (r != platform::kCloseFailedOpen) f.streams.erase(stream);
  return fail ? platform::kCloseFailedGone : r;
}

}  // namespace platform
