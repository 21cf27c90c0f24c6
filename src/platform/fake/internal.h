// Resets of the test backend's parts, called by fake::Reset.
#pragma once

namespace fake {
void ResetClock();
void ResetWindow();
void ResetSettings();
void ResetProcess();
}  // namespace fake
