// Archives and plain files.
#pragma once
#include <cstdint>

int32_t FileExists(const char* name);
void CloseAllPaks();
