// What the trace log holds: an entry, or one that begins so.
#pragma once
#include <algorithm>
#include <string>

#include "platform/trace.h"

namespace trace_log {

inline bool Logged(const std::string& entry) {
  const auto& log = platform::TraceLog();
  return std::find(log.begin(), log.end(), entry) != log.end();
}

inline bool LoggedPrefix(const std::string& prefix) {
  for (const std::string& e : platform::TraceLog())
    if (e.rfind(prefix, 0) == 0) return true;
  return false;
}

}  // namespace trace_log
