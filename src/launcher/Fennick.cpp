// The launcher program: run from the folder it was delivered in; takes no command line.
#include "launcher/launcher.h"
#include "platform/process.h"

int main() {
  // Ending through the platform flushes the output and skips static destructors.
  platform::ExitProcess(LauncherMain());
}
