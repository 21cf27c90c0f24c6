// Stand-ins that the shell's tests put in place of the game run and the front end. Each
// records its call in the trace log and answers success (or the answer a test queued for it).
#pragma once
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <string>

#include "platform/trace.h"

inline std::map<std::string, std::deque<int64_t>>& StandInAnswers() {
  static std::map<std::string, std::deque<int64_t>> answers;
  return answers;
}

inline int64_t StandInCall(const char* name, int64_t answer = 0,
                               std::initializer_list<int64_t> args = {}) {
  std::string entry = name;
  for (int64_t a : args) {
    entry += ' ';
    entry += std::to_string(a);
  }
  platform::Trace(entry);
  auto it = StandInAnswers().find(name);
  if (it != StandInAnswers().end() && !it->second.empty()) {
    answer = it->second.front();
    if (it->second.size() > 1) it->second.pop_front();  // the last answer stays
  }
  return answer;
}
