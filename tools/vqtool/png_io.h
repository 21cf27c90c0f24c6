// PNG files for vqtool through libpng, and the game's RGB565 pictures as PNG pixels.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vqtool {

// 8-bit RGBA, rows top-down, no padding.
struct RgbaImage {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// The largest side a picture header can name; a PNG must fit it to become a picture.
inline constexpr uint32_t kPngMaxSide = 65535;

// `name` only labels the error. False with one line's worth of text in `error` when the bytes
// are not a whole, readable PNG, or are larger than kPngMaxSide on a side.
bool DecodePng(const std::vector<uint8_t>& file, const std::string& name, RgbaImage& out, std::string& error);
bool EncodePng(const RgbaImage& image, std::vector<uint8_t>& file, std::string& error);

// RGB565 into 8 bits a channel by repeating each channel's high bits into its low ones, so
// that white stays white and the back conversion gives the same 565 value. The key 0 becomes
// a transparent pixel.
void Rgb565ToRgba(uint16_t colour, uint8_t* rgba);
// A pixel with alpha below 128 is the key 0; any other takes the high bits of each channel
// (and is 0 too when they are all 0: the game keys it out like any other 0).
uint16_t RgbaToRgb565(const uint8_t* rgba);

// w x h RGB565 pixels as a PNG file.
bool Rgb565ToPng(uint32_t w, uint32_t h, const std::vector<uint16_t>& pixels, std::vector<uint8_t>& file,
                 std::string& error);

}  // namespace vqtool
