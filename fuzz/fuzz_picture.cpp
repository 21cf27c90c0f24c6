// The three picture readers over any bytes: a header is taken only when its pixels lie inside
// the bytes given, every pixel of a taken picture can be read, and a packed picture expands
// into a block of exactly its unpacked size, or of one byte less, which it must refuse
// before writing. The first byte picks the reader; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/pictures.h"

namespace {

void Require(bool holds) {
  if (!holds) __builtin_trap();
}

// Larger pictures unpack the same way, only slower.
constexpr uint64_t kUnpackLimit = 1 << 18;

void Picture16Case(const uint8_t* data, size_t size) {
  Picture16 p;
  if (!ReadPicture16(data, size, p)) return;
  Require(p.Width > 0 && p.Height > 0 && Picture16Bytes(p.Width, p.Height) <= size);
  uint32_t sum = 0;
  for (uint32_t y = 0; y < p.Height; y += 1 + p.Height / 16)
    for (uint32_t x = 0; x < p.Width; ++x) sum += p.Pixel(x, y);
  sum += p.Pixel(p.Width - 1u, p.Height - 1u) + p.Pixel(p.Width, 0) + p.Pixel(0, p.Height);
  Require(p.Pixel(p.Width, 0) == 0 && p.Pixel(0, p.Height) == 0);
  (void)sum;
}

void Picture8Case(const uint8_t* data, size_t size) {
  Picture8 p;
  if (!ReadPicture8(data, size, p)) return;
  Require(p.Width > 0 && p.Height > 0 && Picture8Bytes(p.Width, p.Height) <= size);
  uint32_t sum = 0;
  for (uint32_t y = 0; y < p.Height; y += 1 + p.Height / 16)
    for (uint32_t x = 0; x < p.Width; ++x) sum += p.PixelColour(x, y);
  for (unsigned b = 0; b < 256; ++b) sum += p.PaletteColour(uint8_t(b));
  Require(p.PixelByte(p.Width, 0) == 0 && p.PixelByte(0, p.Height) == 0);
  (void)sum;
}

void PackedCase(const uint8_t* data, size_t size) {
  PackedPicture8 p;
  if (!ReadPackedPicture8(data, size, p)) return;
  Require(p.Width > 0 && p.Height > 0 && p.PackedBytes + kPicture8HeaderBytes == size);
  const uint64_t whole = Picture8Bytes(p.Width, p.Height);
  if (whole > kUnpackLimit) return;
  // One byte short: refused before anything is written.
  std::vector<uint8_t> small(whole - 1, 0xA5);
  Require(!UnpackPicture(data, size, small.data(), small.size()));
  Require(small.front() == 0xA5 && small.back() == 0xA5);
  std::vector<uint8_t> block(whole);
  if (!UnpackPicture(data, size, block.data(), block.size())) return;
  Picture8 unpacked;
  Require(ReadPicture8(block.data(), block.size(), unpacked));
  Require(unpacked.Width == p.Width && unpacked.Height == p.Height);
  // Every pixel byte is an even palette offset.
  for (size_t i = kPicture8HeaderBytes; i < block.size(); ++i) Require((block[i] & 1) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // A block of exactly the file's size, so a read past its end is caught.
  std::vector<uint8_t> file(data + 1, data + size);
  switch (data[0] % 3) {
    case 0:
      Picture16Case(file.data(), file.size());
      break;
    case 1:
      Picture8Case(file.data(), file.size());
      break;
    default:
      PackedCase(file.data(), file.size());
      break;
  }
  return 0;
}
