// PNG reading and writing through libpng's simplified interface, which keeps libpng's error
// jumps inside the library: a damaged file comes back as a message, never a jump through
// our frames.
#include "png_io.h"

#include <png.h>

#include <cstring>

namespace vqtool {
namespace {

// Deflate turns at most about 1032 bytes out of one input byte, and a PNG row is at least
// one filter byte and one bit a pixel. A header naming more pixels than its file could
// hold is refused before its buffer is made, so a few bytes cannot ask for gigabytes.
bool PixelsCanFit(uint32_t w, uint32_t h, size_t fileBytes) {
  const uint64_t leastRaw = uint64_t(h) * (1 + (uint64_t(w) + 7) / 8);
  return leastRaw <= uint64_t(fileBytes) * 1100 + 1024;
}

}  // namespace

bool DecodePng(const std::vector<uint8_t>& file, const std::string& name, RgbaImage& out, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
    error = name + ": not a readable PNG (" + image.message + ")";
    return false;
  }
  if (image.width > kPngMaxSide || image.height > kPngMaxSide) {
    error = name + ": " + std::to_string(image.width) + "x" + std::to_string(image.height) +
            " pixels, more than the 65535 a side a picture can have";
    png_image_free(&image);
    return false;
  }
  if (!PixelsCanFit(image.width, image.height, file.size())) {
    error = name + ": " + std::to_string(image.width) + "x" + std::to_string(image.height) +
            " pixels cannot come out of " + std::to_string(file.size()) + " bytes";
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  out.width = image.width;
  out.height = image.height;
  out.rgba.assign(size_t(image.width) * image.height * 4, 0);
  // The stride in components; 4 x 65535 fits its 32 bits.
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), png_int_32(image.width * 4), nullptr)) {
    error = name + ": damaged PNG (" + image.message + ")";
    out = {};
    return false;
  }
  return true;
}

bool EncodePng(const RgbaImage& in, std::vector<uint8_t>& file, std::string& error) {
  if (in.width == 0 || in.height == 0 || in.width > kPngMaxSide || in.height > kPngMaxSide ||
      in.rgba.size() != size_t(in.width) * in.height * 4) {
    error = "no picture to write";
    return false;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = in.width;
  image.height = in.height;
  image.format = PNG_FORMAT_RGBA;
  const png_int_32 stride = png_int_32(in.width * 4);
  // Asked for the size first: libpng's own bound macro works in 32 bits.
  png_alloc_size_t bytes = 0;
  if (!png_image_write_to_memory(&image, nullptr, &bytes, 0, in.rgba.data(), stride, nullptr)) {
    error = std::string("cannot make the PNG (") + image.message + ")";
    return false;
  }
  file.assign(bytes, 0);
  if (!png_image_write_to_memory(&image, file.data(), &bytes, 0, in.rgba.data(), stride, nullptr)) {
    error = std::string("cannot make the PNG (") + image.message + ")";
    return false;
  }
  file.resize(bytes);
  return true;
}

void Rgb565ToRgba(uint16_t colour, uint8_t* rgba) {
  if (colour == 0) {
    std::memset(rgba, 0, 4);
    return;
  }
  const unsigned r = colour >> 11, g = (colour >> 5) & 0x3F, b = colour & 0x1F;
  rgba[0] = uint8_t((r << 3) | (r >> 2));
  rgba[1] = uint8_t((g << 2) | (g >> 4));
  rgba[2] = uint8_t((b << 3) | (b >> 2));
  rgba[3] = 255;
}

uint16_t RgbaToRgb565(const uint8_t* rgba) {
  if (rgba[3] < 128) return 0;
  return uint16_t(((rgba[0] & 0xF8) << 8) | ((rgba[1] & 0xFC) << 3) | (rgba[2] >> 3));
}

bool Rgb565ToPng(uint32_t w, uint32_t h, const std::vector<uint16_t>& pixels, std::vector<uint8_t>& file,
                 std::string& error) {
  RgbaImage image;
  image.width = w;
  image.height = h;
  image.rgba.resize(pixels.size() * 4);
  for (size_t k = 0; k < pixels.size(); ++k) Rgb565ToRgba(pixels[k], &image.rgba[k * 4]);
  return EncodePng(image, file, error);
}

}  // namespace vqtool
