// Inside the SDL backend: the check of whether the settings file may be written, as a seam,
// so that a test run by root (whom permission bits do not bind) still meets a refused write.
#pragma once

namespace platform::sdl {

// Answers as access(2) does: 0 when path may be used with mode (R_OK, W_OK, X_OK), else -1.
using AccessCheck = int (*)(const char* path, int mode);
// Replaces the check; null puts access(2) back.
void SetSettingsAccessCheck(AccessCheck check);

}  // namespace platform::sdl
