// Saving and loading in the played sample game: the moment the player may act with no caption
// up, the toolkit's message window that says why a save or load failed and how much of its
// line is drawn, and save files on the host read and written whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/sample_play.h"
#include "graphics/display.h"
#include "graphics/fonts.h"
#include "scene/inventory.h"
#include "ui/gui.h"

namespace sample_play {

// The hero stands, the player may act, and no caption (a save's or load's) is shown.
inline bool Standing() { return HeroStanding() && CaptionState.state == 0; }

// The message window's font and the top of its line in the window.
inline constexpr uint16_t kMessageFont = 1;
inline constexpr int16_t kMessageTextY = 13;

// The message window: one button, "BtOk", and no name line.
inline bool IsMessageWindow(const GuiWindow& w) {
  return ControlNamed(w, "BtOk") && !ControlNamed(w, "NAME") && w.controlCount == 1;
}

// How much of the line is drawn as the toolkit's font draws it, in the window's picture and
// on the screen: the shares of the text's own pixels found there.
struct TextSeen {
  size_t pixels = 0;
  double inPicture = 0, onScreen = 0;
};
inline TextSeen MessageLineSeen(const GuiWindow& w, const std::string& line) {
  TextSeen seen;
  const uint16_t width = FontTextWidth(int16_t(kMessageFont), line.c_str());
  const uint16_t rows = 14;
  if (width == 0 || width + 2 > w.w || !w.picture) return seen;
  const uint16_t pitch = uint16_t(width + 2);
  std::vector<uint16_t> glyphs(size_t(pitch) * rows, 0);
  PrintFontText(0, 0, GuiState.raisedColour1, GuiState.raisedColour2, pitch,
                int16_t(kMessageFont), glyphs.data(), rows, nullptr, "%s", line.c_str());
  const int32_t x0 = CentreOffset(w.w, width);
  const std::vector<uint16_t> view = VisibleView();
  size_t inPicture = 0, onScreen = 0;
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < pitch; ++x) {
      const uint16_t g = glyphs[size_t(y) * pitch + size_t(x)];
      if (g == 0) continue;
      ++seen.pixels;
      const int32_t px = x0 + x, py = kMessageTextY + y;
      if (px >= w.w || py >= w.h) continue;
      inPicture += w.picture[size_t(py) * w.w + size_t(px)] == g;
      const int32_t sx = w.x + px - DisplayState.ViewX, sy = w.y + py;
      if (!view.empty() && sx >= 0 && sx < 640 && sy >= 0 && sy < 480)
        onScreen += view[size_t(sy) * 640 + size_t(sx)] == g;
    }
  if (seen.pixels) {
    seen.inPicture = double(inPicture) / double(seen.pixels);
    seen.onScreen = double(onScreen) / double(seen.pixels);
  }
  return seen;
}

// A host file's bytes; none when it cannot be read.
inline std::vector<uint8_t> ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                              std::istreambuf_iterator<char>());
}
// Writes the bytes as the whole of the host file.
inline void WriteHostFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace sample_play
