// The safe replace of a whole file and the folder listing, on the real file system: a
// replace that fails at any byte, or whose process dies just before the rename, leaves the
// previous file byte for byte and nothing else under its name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/scratch_folder.h"
#include "platform/common/posix_fileio.h"
#include "platform/common/regfile.h"
#include "platform/fileio.h"
#include "platform/files.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteFile(const char* path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
// Every entry of the folder, hidden ones too, sorted.
std::vector<std::string> Entries(const char* folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7);
  return b;
}

class ReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Enter("vq_replace"));
    mkdir("SaveGame", 0755);
    WriteFile("SaveGame/Slot.SAV", previous_);
  }
  // The replace of the slot by `next_` in a child process that ends (exit code 42) at the
  // fault hook `at`; `child` is its process id.
  void ReplaceInAChildEndedAt(void (*platform::AtomicWriteFaults::*at)(), pid_t& child) {
    std::fflush(nullptr);
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      platform::AtomicWriteFaults faults;
      faults.*at = [] { _exit(42); };
      platform::posix::ReplaceFile("SAVEGAME\\SLOT.SAV", next_.data(), next_.size(), faults);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42) << "the child ended at the hook";
  }
  const Bytes previous_ = Pattern(5000, 3);
  const Bytes next_ = Pattern(4691, 200);
  ScratchFolder folder_;
};

TEST_F(ReplaceTest, ADataNameIsReplacedWholeThroughTheResolver) {
  // The folder and the file in another letter case, with "\": the file on disk is replaced.
  ASSERT_TRUE(platform::ReplaceFile(".\\SAVEGAME\\slot.sav", next_.data(), next_.size()));
  EXPECT_EQ(ReadFile("SaveGame/Slot.SAV"), next_);
  EXPECT_EQ(Entries("SaveGame"), std::vector<std::string>{"Slot.SAV"});
  // A new name keeps its spelling; an empty file is a file.
  ASSERT_TRUE(platform::ReplaceFile("SAVEGAME\\New One.sav", nullptr, 0));
  EXPECT_EQ(ReadFile("SaveGame/New One.sav"), Bytes{});
  EXPECT_EQ(Entries("SaveGame"), (std::vector<std::string>{"New One.sav", "Slot.SAV"}));
}

TEST_F(ReplaceTest, WhatCannotBeReplacedIsRefusedAndLeavesNoTrace) {
  mkdir("SaveGame/Folder.sav", 0755);
  const struct {
    const char* name;
    const char* why;
  } cases[] = {
      {"NOSUCH\\X.sav", "a missing folder"},
      {"..\\X.sav", "outside the current folder"},
      {"\\tmp\\X.sav", "an absolute name"},
      {"SAVEGAME\\FOLDER.SAV", "a folder under the name"},
      {"", "no name"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(platform::ReplaceFile(c.name, next_.data(), next_.size())) << c.why;
  }
  EXPECT_FALSE(platform::ReplaceFile(nullptr, next_.data(), next_.size()));
  EXPECT_FALSE(platform::ReplaceFile("SAVEGAME\\Slot.SAV", nullptr, 10)) << "no bytes";
  EXPECT_EQ(ReadFile("SaveGame/Slot.SAV"), previous_);
  EXPECT_EQ(Entries("SaveGame"), (std::vector<std::string>{"Folder.sav", "Slot.SAV"}));
}

TEST_F(ReplaceTest, AWriteFailedAtAnyByteLeavesThePreviousFile) {
  for (int64_t k : {int64_t(0), int64_t(1), int64_t(4095), int64_t(4096), int64_t(4690)}) {
    SCOPED_TRACE(k);
    platform::AtomicWriteFaults faults;
    faults.failAtByte = k;
    EXPECT_FALSE(platform::posix::ReplaceFile("SAVEGAME\\SLOT.SAV", next_.data(), next_.size(),
                                              faults));
    EXPECT_EQ(ReadFile("SaveGame/Slot.SAV"), previous_) << "byte for byte";
    EXPECT_EQ(Entries("SaveGame"), std::vector<std::string>{"Slot.SAV"}) << "no temporary file";
  }
  // A failure past the last byte is never reached.
  platform::AtomicWriteFaults late;
  late.failAtByte = int64_t(next_.size()) + 1;
  EXPECT_TRUE(
      platform::posix::ReplaceFile("SAVEGAME\\SLOT.SAV", next_.data(), next_.size(), late));
  EXPECT_EQ(ReadFile("SaveGame/Slot.SAV"), next_);
}

TEST_F(ReplaceTest, AProcessEndedJustBeforeTheRenameLeavesThePreviousFile) {
  pid_t child = 0;
  ASSERT_NO_FATAL_FAILURE(
      ReplaceInAChildEndedAt(&platform::AtomicWriteFaults::beforeRename, child));
  EXPECT_EQ(ReadFile("SaveGame/Slot.SAV"), previous_) << "byte for byte";
  EXPECT_EQ(Entries("SaveGame"), std::vector<std::string>{"Slot.SAV"})
      << "the new bytes had no name yet";
}

// Ended once its temporary file has its name, the replace leaves that file, named after its
// target and its process; the sweep of the folder removes it once the process is gone.
TEST_F(ReplaceTest, AProcessEndedAfterNamingItsTemporaryLeavesItForTheSweep) {
  pid_t child = 0;
  ASSERT_NO_FATAL_FAILURE(
      ReplaceInAChildEndedAt(&platform::AtomicWriteFaults::afterNaming, child));
  EXPECT_EQ(ReadFile("SaveGame/Slot.SAV"), previous_) << "byte for byte";
  const std::vector<std::string> left = Entries("SaveGame");
  ASSERT_EQ(left.size(), 2u);
  const std::string prefix = ".Slot.SAV." + std::to_string(child) + ".";
  EXPECT_EQ(left[0].rfind(prefix, 0), 0u) << left[0];
  long pid = 0;
  ASSERT_TRUE(platform::IsReplaceTemporary(left[0], pid)) << left[0];
  EXPECT_EQ(pid, long(child));
  EXPECT_EQ(platform::posix::RemoveStaleReplaceTemporaries(".\\SAVEGAME"), 1u);
  EXPECT_EQ(Entries("SaveGame"), std::vector<std::string>{"Slot.SAV"});
}

TEST(ReplaceTemporaryName, OnlyTheExactShapeIsATemporaryFile) {
  const struct {
    const char* name;
    long pid;  // 0: not a temporary file's name
  } cases[] = {
      {".Slot.SAV.123.0.tmp", 123},
      {".Quick Save 2001-03-07 09-05.sav.4194303.17.tmp", 4194303},
      {".a.1.4294967295.tmp", 1},
      {".Slot.SAV.123.tmp", 0},         // no count
      {"Slot.SAV.123.0.tmp", 0},        // no leading dot
      {"..123.0.tmp", 0},               // no target name
      {".Slot.SAV.0123.0.tmp", 0},      // not as the writer writes a number
      {".Slot.SAV.123.01.tmp", 0},
      {".Slot.SAV.0.0.tmp", 0},         // no process has id 0
      {".Slot.SAV.-5.0.tmp", 0},
      {".Slot.SAV.1234567890.0.tmp", 0},  // more digits than an id has
      {".Slot.SAV.123.0.tmp.bak", 0},
      {".Slot.SAV.123.0.TMP", 0},
      {".Slot.SAV.12a.0.tmp", 0},
      {".tmp", 0},
  };
  for (const auto& c : cases) {
    long pid = 0;
    EXPECT_EQ(platform::IsReplaceTemporary(c.name, pid), c.pid != 0) << c.name;
    if (c.pid) EXPECT_EQ(pid, c.pid) << c.name;
  }
}

TEST_F(ReplaceTest, TheReplacedFileKeepsItsMode) {
  chmod("SaveGame/Slot.SAV", 0600);
  ASSERT_TRUE(platform::ReplaceFile("SAVEGAME\\SLOT.SAV", next_.data(), next_.size()));
  struct stat st;
  ASSERT_EQ(stat("SaveGame/Slot.SAV", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// ---------------------------------------------------------------- the folder listing

TEST_F(ReplaceTest, AFolderListsItsRegularFilesAsNamedOnDisk) {
  mkdir("SaveGame/Sub.sav", 0755);
  WriteFile("SaveGame/Case one.SAV", {1});
  WriteFile("SaveGame/.hidden", {});
  WriteFile("SaveGame/tempvs", {2});
  symlink("Slot.SAV", "SaveGame/Link.sav");      // to a file: listed as the file it is
  symlink("Sub.sav", "SaveGame/FolderLink.sav");  // to a folder: not a file
  symlink("Gone.sav", "SaveGame/Dangling.sav");   // to nothing: not a file

  const struct {
    const char* folder;
    bool ok;
    std::vector<std::string> names;
  } cases[] = {
      {".\\savegame", true, {".hidden", "Case one.SAV", "Link.sav", "Slot.SAV", "tempvs"}},
      {"SAVEGAME\\", true, {".hidden", "Case one.SAV", "Link.sav", "Slot.SAV", "tempvs"}},
      {"SaveGame\\Sub.sav", true, {}},
      {"NOSUCH", false, {}},
      {"SAVEGAME\\SLOT.SAV", false, {}},  // a file is no folder
      {"..\\x", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    std::vector<std::string> names = {"stale"};
    EXPECT_EQ(platform::ListFolderFiles(c.folder, names), c.ok);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names);
  }
  std::vector<std::string> here;
  ASSERT_TRUE(platform::ListFolderFiles(".", here));
  EXPECT_EQ(here, std::vector<std::string>{}) << "only the folder SaveGame is here";
}

}  // namespace
