// A call log that the test backend and the placeholder services write, so tests can see
// what ran and in which order. Off (and empty) unless a test switches it on.
#pragma once
#include <string>
#include <vector>

namespace platform {

void Trace(const std::string& entry);
// Whether Trace records anything: callers that build an entry test it first, so the game
// never pays for strings nobody keeps.
bool TracingOn();
void SetTracing(bool on);
std::vector<std::string>& TraceLog();

}  // namespace platform
