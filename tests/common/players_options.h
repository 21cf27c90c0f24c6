// The player's own options record, every option away from its default, and the line of a
// key file that stores it: the settings tests' record to write, read back and compare.
#pragma once
#include <cstdio>
#include <string>

#include "shell/settings.h"

inline OptionsRecord PlayersOptions() {
  OptionsRecord r;
  r.TalkOnOff = 0;
  r.DialogOnOff = 0;
  r.WalkSpeed = 3;
  r.MusicVol = 7;
  r.SFXVol = 9;
  r.TalkVol = 11;
  r.ShowIntro = 0;
  return r;
}

// The record's "Config" line, its bytes in hex; without the line's end.
inline std::string ConfigLine(const OptionsRecord& r) {
  const auto bytes = EncodeOptions(r);
  std::string line = "\"Config\"=hex:";
  char hex[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(hex, sizeof hex, "%s%02x", i ? "," : "", bytes[i]);
    line += hex;
  }
  return line;
}
