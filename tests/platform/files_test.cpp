// Data names on the host file system: folders by "\", any case, nothing outside.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/scratch_folder.h"
#include "platform/files.h"

namespace {

// Runs the path resolver against a small real tree, built afresh before each test from relative
// names, so the working folder must already be the scratch one. The names asked for differ in case
// from those on disk, and the answers must carry the disk's spelling. Length and file-type queries
// are put to the same tree.
class ResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Enter("vq_files"));
    mkdir("Action", 0755);
    mkdir("Action/Sub", 0755);
    std::ofstream("Action/Sc001.Phk") << "12345";
    // Left empty so that a length of 0 can be told from the -1 given for a missing file.
    std::ofstream("GLOBAL.PAK") << "";
  }
  ScratchFolder folder_;
};

TEST_F(ResolverTest, MatchesEachComponentIgnoringCase) {
  struct Case {
    const char* name;
    bool ok;
    const char* path;
  } cases[] = {
      {"ACTION\\SC001.PHK", true, "Action/Sc001.Phk"},
      {".\\action\\sc001.phk", true, "Action/Sc001.Phk"},
      {"Action/Sc001.Phk", true, "Action/Sc001.Phk"},
      {"ACTION\\\\SUB", true, "Action/Sub"},
      {"ACTION\\NEW.SAV", true, "Action/NEW.SAV"},  // a file to be created keeps its name
      {"NOFOLDER\\X.SAV", false, ""},               // but its folder must exist
      {"global.pak", true, "GLOBAL.PAK"},
      {"\\etc\\passwd", false, ""},
      {"/etc/passwd", false, ""},
      {"C:\\GAME\\X", false, ""},
      {"ACTION\\..\\GLOBAL.PAK", false, ""},
      {"..\\x", false, ""},
  };
  for (const Case& c : cases) {
    char out[256];
    EXPECT_EQ(platform::ResolvePath(c.name, out, sizeof out), c.ok) << c.name;
    // After a refusal the buffer's content is left unchecked; only the return value counts.
    if (c.ok) {
      EXPECT_STREQ(out, c.path) << c.name;
    }
  }
}

TEST_F(ResolverTest, RefusesWhatDoesNotFit) {
  // The resolved path has 16 characters plus its terminator, so 8 bytes cannot hold it.
  char small[8];
  EXPECT_FALSE(platform::ResolvePath("ACTION\\SC001.PHK", small, sizeof small));
}

TEST_F(ResolverTest, LengthAndExistenceOfRegularFilesOnly) {
  EXPECT_EQ(platform::FileLength("action\\sc001.phk"), 5);
  EXPECT_EQ(platform::FileLength("GLOBAL.PAK"), 0);
  EXPECT_EQ(platform::FileLength("ACTION"), -1) << "a folder is not a file";
  EXPECT_EQ(platform::FileLength("MISSING.PAK"), -1);
  EXPECT_TRUE(platform::IsRegularFile("Global.Pak"));
  EXPECT_FALSE(platform::IsRegularFile("ACTION\\SUB"));
}

}  // namespace
