// The single-instance lock against another process holding it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/instance.h"

namespace {

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstLetsGo) {
  char tmpl[] = "/tmp/vq_lock_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  setenv("XDG_RUNTIME_DIR", tmpl, 1);
  ASSERT_EQ(platform::CreateInstanceLock("Vosk Quorvan"), platform::InstanceLock::Created);

  // A lock on a file is per open file, so a child process is another holder.
  pid_t child = fork();
  if (child == 0)
    _exit(platform::CreateInstanceLock("Vosk Quorvan") == platform::InstanceLock::AlreadyExists ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the running copy holds the lock";

  platform::ReleaseInstanceLock();
  child = fork();
  if (child == 0)
    _exit(platform::CreateInstanceLock("Vosk Quorvan") == platform::InstanceLock::Created ? 0 : 1);
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "released, the lock is free";
  std::string cmd = std::string("rm -rf '") + tmpl + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
