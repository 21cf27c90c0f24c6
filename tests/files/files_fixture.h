// Common set-up of the archive and plain-file tests: a fresh temporary folder as the
// current folder (data names resolve against it), a fresh test backend and fresh tables,
// and a recording error hook with scripted answers.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "common/scratch_folder.h"
#include "datakit/pak_writer.h"
#include "files/pak.h"
#include "platform/fake/fake.h"
#include "shell/shell_fixture.h"

struct HookCall {
  int code;
  std::string name;
  bool operator==(const HookCall& o) const { return code == o.code && name == o.name; }
};
inline std::ostream& operator<<(std::ostream& os, const HookCall& c) {
  return os << "(" << c.code << ", \"" << c.name << "\")";
}
using HookCalls = std::vector<HookCall>;

// Two recording hooks, so a test can tell which of them a layer asked. Each answers from
// its queue (the last answer repeats), or 0 when the queue is empty. A hook asked more than
// kHookLimit times gives up, so a test of "reported once" ends even when the code loops.
struct RecordingHook {
  HookCalls calls;
  std::deque<uint8_t> answers;
};
constexpr size_t kHookLimit = 50;
inline RecordingHook hookA, hookB;

inline uint8_t Answer(RecordingHook& h, int8_t code, const char* name) {
  h.calls.push_back({code, name ? name : "(null)"});
  if (h.calls.size() > kHookLimit) return 0;
  if (h.answers.empty()) return 0;
  uint8_t a = h.answers.front();
  if (h.answers.size() > 1) h.answers.pop_front();
  return a;
}
inline uint8_t HookA(int8_t code, const char* name) { return Answer(hookA, code, name); }
inline uint8_t HookB(int8_t code, const char* name) { return Answer(hookB, code, name); }

inline std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
inline std::string Text(const std::vector<uint8_t>& b) { return {b.begin(), b.end()}; }

// A recognisable pattern: byte i of a file of this seed.
inline std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 31 + seed + (i >> 8));
  return v;
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAll();
    ASSERT_TRUE(folder_.Enter("vq_files_test"));
  }
  void TearDown() override {
    ResetAll();
    folder_.Leave();
  }

  // The tables release their files before the backend forgets them.
  static void ResetAll() {
    platform::SetTracing(false);
    CloseAllPaks();
    CloseAllFiles();
    ResetShellGlobals();  // fake::Reset among them; tracing back on
    PakDefaultHook = &IoErrorBox;
    SetFileErrorHandler(nullptr);
    hookA = RecordingHook{};
    hookB = RecordingHook{};
  }

  static void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(datakit::WriteBytes(path, bytes)) << path;
  }
  static void Write(const std::string& path, const std::string& text) { Write(path, Bytes(text)); }
  static void WritePak(const std::string& path, const datakit::PakLayout& layout) {
    ASSERT_TRUE(datakit::WritePak(path, layout)) << path;
  }

  // Every archive slot is free.
  static bool AllArchivesFree() {
    for (int32_t i = 0; i < kPakArchiveCount; ++i)
      if (PakEntryCount(i) != kIoHandle) return false;
    return true;
  }
  static size_t HandlesInUse() {
    size_t n = 0;
    for (const PakFileHandle& h : PakFileHandles) n += h.inUse;
    return n;
  }

  ScratchFolder folder_;
};
