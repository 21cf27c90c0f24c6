// The game program. It takes no command line and runs in the folder that holds the game.
#include "platform/process.h"
#include "shell/app.h"

namespace {
// The lock is taken before anything else of the program runs.
struct InstanceMutexInit {
  InstanceMutexInit() { CreateInstanceMutex(); }
} instanceMutexInit;
}  // namespace

int main() {
  // Ending through the platform keeps static destructors from racing the timer threads.
  platform::ExitProcess(WinMain());
}
