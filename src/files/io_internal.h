// Helpers shared by the archive layer, the plain-file layer and the error box.
#pragma once
#include <cstdint>

#include "files/pak.h"

namespace files_internal {

// Tells the hook; true when it asks for the step to be done again.
inline bool AskRetry(IoErrorHook hook, int32_t code, const char* name) {
  return hook && hook(static_cast<int8_t>(code), name ? name : "") != 0;
}
// For the codes that are reported once and returned whatever the hook answers.
inline int32_t Report(IoErrorHook hook, int32_t code, const char* name) {
  if (hook) hook(static_cast<int8_t>(code), name ? name : "");
  return code;
}

}  // namespace files_internal
