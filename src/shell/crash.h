// The crash handler and the map-file symbolizer.
#pragma once
#include <cstdint>

void InstallCrashHandler();

// The location text of a code address ("At: ...\nIn Function:  ...,  Line: N"), read from
// the map file at `mapPath`, or an empty text. `runtimeAppWin` is where the window handle
// variable lies in the running program; the map's own entry for it gives the load offset.
// 0 reads the map's link-time addresses as they stand (no correction). The text stays valid
// until the next call.
const char* SymbolizeAddressIn(const char* mapPath, uint64_t address, uint64_t runtimeAppWin);
// The same for the running game: "vmap.map" in the current folder, &AppState.AppWin.
const char* SymbolizeAddress(uint64_t address);
// The text upper-cased in place, then read as 1 to 8 hexadecimal digits; any other length
// gives 0.
uint32_t HexToNumber(char* text);
