/*
 * Resets the backend's parts one after another, then empties the trace log as the last step.
 */
#include "platform/fake/fake.h"
#include "platform/fake/internal.h"
#include "platform/trace.h"

namespace fake {

void Reset() {
  ResetClock();
  ResetWindow();
  ResetSettings();
  ResetProcess();
  ResetFileIo();
  ResetKeyboard();
  ResetDisplay();
  ResetAudio();
  platform::TraceLog().clear();
}

}  // namespace fake
