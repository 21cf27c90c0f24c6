// Helpers for the picture and frame tests: bytes written as hex, buffers shown as hex rows,
// and buffers with a canary tail that no routine may touch.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace picfix {

// A Picture16 block: width, height, then the pixels, all little-endian.
inline std::vector<uint8_t> MakePicture16(uint16_t w, uint16_t h,
                                          const std::vector<uint16_t>& pixels) {
  std::vector<uint8_t> b = {uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8)};
  for (uint16_t p : pixels) b.insert(b.end(), {uint8_t(p), uint8_t(p >> 8)});
  return b;
}

// A Picture8 block: width, height, palette (pixel byte -> colour; the rest 0), pixel bytes.
inline std::vector<uint8_t> MakePicture8(uint16_t w, uint16_t h,
                                         std::initializer_list<std::pair<uint8_t, uint16_t>> palette,
                                         std::initializer_list<uint8_t> pixels) {
  std::vector<uint8_t> b(260);
  b[0] = uint8_t(w), b[1] = uint8_t(w >> 8), b[2] = uint8_t(h), b[3] = uint8_t(h >> 8);
  for (const auto& [byte, colour] : palette) {
    b[4 + size_t(byte)] = uint8_t(colour);
    b[5 + size_t(byte)] = uint8_t(colour >> 8);
  }
  b.insert(b.end(), pixels);
  return b;
}

// "05 00 FF" -> {0x05, 0x00, 0xFF}; spaces and '|' only separate.
inline std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  std::string digits;
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      digits += c;
      if (digits.size() == 2) {
        out.push_back(uint8_t(std::stoul(digits, nullptr, 16)));
        digits.clear();
      }
    } else if (c != ' ' && c != '|') {
      throw std::invalid_argument("Hex: unexpected character in " + text);
    }
  }
  if (!digits.empty()) throw std::invalid_argument("Hex: odd digit count in " + text);
  return out;
}

inline std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// 8-bit buffers as rows of two-digit hex, one space apart.
inline std::vector<std::string> Rows8(const uint8_t* bytes, size_t w, size_t h) {
  std::vector<std::string> rows;
  for (size_t y = 0; y < h; ++y) {
    std::string row;
    for (size_t x = 0; x < w; ++x) {
      char cell[4];
      std::snprintf(cell, sizeof cell, "%s%02X", x ? " " : "", bytes[y * w + x]);
      row += cell;
    }
    rows.push_back(row);
  }
  return rows;
}

// 16-bit buffers as rows of one character per pixel, for the appliers' palettes of the form
// 0xA000 | i: '.' is `untouched`, a hex digit is palette entry i, 'b' is `background`, '?'
// anything else.
inline std::vector<std::string> Glyphs16(const uint16_t* pixels, size_t w, size_t h, uint16_t untouched,
                                         uint16_t background = 0xBBBB) {
  std::vector<std::string> rows;
  for (size_t y = 0; y < h; ++y) {
    std::string row;
    for (size_t x = 0; x < w; ++x) {
      const uint16_t c = pixels[y * w + x];
      if (c == untouched) row += '.';
      else if (c == background) row += 'b';
      else if ((c & 0xFFF0) == 0xA000) row += "0123456789ABCDEF"[c & 15];
      else row += '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// A buffer of `usable` elements followed by a canary tail that must stay as it was.
template <typename T>
struct Guarded {
  static constexpr size_t kTail = 32;
  std::vector<T> data;
  size_t usable;
  T canary;
  Guarded(size_t n, T fill, T tail) : data(n + kTail, fill), usable(n), canary(tail) {
    for (size_t k = n; k < data.size(); ++k) data[k] = tail;
  }
  T* get() { return data.data(); }
  bool TailIntact() const {
    for (size_t k = usable; k < data.size(); ++k)
      if (data[k] != canary) return false;
    return true;
  }
  std::vector<T> Usable() const { return std::vector<T>(data.begin(), data.begin() + usable); }
};

// The palette every applier test uses: entry i is 0xA000 | i, so a pixel names its index.
inline std::vector<uint16_t> MarkedPalette() {
  std::vector<uint16_t> p(256);
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint16_t(0xA000 | i);
  return p;
}

}  // namespace picfix
