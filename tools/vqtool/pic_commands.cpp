// vqtool pic: the three picture forms as PNG, read with the game's own readers and unpacker,
// and PNG made into pictures with datakit's writers.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "datakit/picture_writer.h"
#include "shell/bytes.h"
#include "graphics/pictures.h"
#include "png_io.h"
#include "vqtool.h"

namespace vqtool {

const char kPicUsage[] =
    "vqtool pic to-png IN OUT.png [--kind 16|8|p8]\n"
    "vqtool pic from-png IN.png OUT --kind 16|8|p8\n";

namespace {

enum class Kind { Picture16, Picture8, Packed8 };

std::optional<Kind> ParseKind(const std::string& s) {
  if (s == "16") return Kind::Picture16;
  if (s == "8") return Kind::Picture8;
  if (s == "p8") return Kind::Packed8;
  return std::nullopt;
}

// ".BM" files are Picture16 and ".PBM" files packed, as the game names them; other names
// say nothing (the "cykl*.bm" film pictures are the exception and need --kind 8).
std::optional<Kind> KindFromName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = base.find_last_of('.');
  if (dot == std::string::npos) return std::nullopt;
  std::string ext = base.substr(dot + 1);
  for (char& c : ext) c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
  if (ext == "BM") return Kind::Picture16;
  if (ext == "PBM") return Kind::Packed8;
  return std::nullopt;
}

int UsageLine(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "vqtool: %s\n", message.c_str());
  return kExitUsage;
}

std::string Size(uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// Why a header and a file's size do not make a picture of the form, in words; `header` is
// the form's header length.
std::string BadHeader(const std::vector<uint8_t>& bytes, size_t header, uint64_t (*whole)(uint16_t, uint16_t),
                      const char* form) {
  if (bytes.size() < header)
    return std::to_string(bytes.size()) + " bytes, shorter than the " + std::to_string(header) + "-byte header of a " +
           form;
  const uint16_t w = Le16(bytes.data()), h = Le16(bytes.data() + 2);
  if (w == 0 || h == 0) return "a " + std::string(form) + " of " + Size(w, h) + " pixels";
  return "a " + Size(w, h) + " " + form + " is " + std::to_string(whole(w, h)) + " bytes, the file has " +
         std::to_string(bytes.size());
}

// The most pixel bytes packed items can make: a run item is 2 bytes for up to 255 pixels.
uint64_t MostUnpackedPixels(size_t itemBytes) { return uint64_t(itemBytes / 2) * 255 + itemBytes % 2; }

// The game's readers take a file at least as long as its header asks, as the loaders know
// which form each file holds. Here the kind is the user's guess (or the name's), so a file
// is taken only when it is exactly one picture of that kind: a picture of another kind
// seldom is, and would otherwise come out as noise.

// The packed items make the last pixel with the file's last byte: the game's unpacker,
// given one byte less, runs out. It writes the same bytes again on its way, so `scratch`
// may be the picture just unpacked.
bool ItemsEndWithFile(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& scratch) {
  return !UnpackPicture(bytes.data(), bytes.size() - 1, scratch.data(), scratch.size());
}

// A Picture8's pixel bytes are byte offsets into its palette of 16-bit colours, so even.
bool EvenPixelBytes(const Picture8& pic) {
  const size_t count = size_t(pic.Width) * pic.Height;
  for (size_t k = 0; k < count; ++k)
    if (pic.Pixels[k] & 1) return false;
  return true;
}

// The picture as the game sees it, in RGB565; false with the reason in `error`.
bool DecodePicture(const std::vector<uint8_t>& bytes, Kind kind, uint32_t& w, uint32_t& h,
                   std::vector<uint16_t>& pixels, std::string& error) {
  if (kind == Kind::Picture16) {
    Picture16 pic;
    if (!ReadPicture16(bytes.data(), bytes.size(), pic) || Picture16Bytes(pic.Width, pic.Height) != bytes.size()) {
      error = BadHeader(bytes, kPicture16HeaderBytes, Picture16Bytes, "16-bit picture");
      return false;
    }
    w = pic.Width;
    h = pic.Height;
    pixels.resize(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) pixels[size_t(y) * w + x] = pic.Pixel(x, y);
    return true;
  }
  std::vector<uint8_t> unpacked;
  const std::vector<uint8_t>* plain = &bytes;
  if (kind == Kind::Packed8) {
    PackedPicture8 packed;
    if (!ReadPackedPicture8(bytes.data(), bytes.size(), packed)) {
      error = BadHeader(bytes, kPicture8HeaderBytes, Picture8Bytes, "packed picture");
      return false;
    }
    const uint64_t count = uint64_t(packed.Width) * packed.Height;
    // Checked before the target is made, so a header cannot ask for more than its items can fill.
    if (count > MostUnpackedPixels(packed.PackedBytes)) {
      error = "the packed pixels of a " + Size(packed.Width, packed.Height) + " picture cannot come out of " +
              std::to_string(packed.PackedBytes) + " bytes";
      return false;
    }
    unpacked.resize(Picture8Bytes(packed.Width, packed.Height));
    if (!UnpackPicture(bytes.data(), bytes.size(), unpacked.data(), unpacked.size())) {
      error = "the packed pixels end before all " + Size(packed.Width, packed.Height) + " pixels are made";
      return false;
    }
    if (!ItemsEndWithFile(bytes, unpacked)) {
      error = "all " + Size(packed.Width, packed.Height) + " pixels are made before the end of the file";
      return false;
    }
    plain = &unpacked;
  }
  Picture8 pic;
  if (!ReadPicture8(plain->data(), plain->size(), pic) || Picture8Bytes(pic.Width, pic.Height) != plain->size()) {
    error = BadHeader(*plain, kPicture8HeaderBytes, Picture8Bytes, "8-bit picture");
    return false;
  }
  if (!EvenPixelBytes(pic)) {
    error = "a pixel byte is odd, which no 8-bit picture holds";
    return false;
  }
  w = pic.Width;
  h = pic.Height;
  pixels.resize(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) pixels[size_t(y) * w + x] = pic.PixelColour(x, y);
  return true;
}

int ToPng(const std::string& in, const std::string& out, Kind kind) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadHostFile(in, bytes, error)) return Fail(error);
  uint32_t w = 0, h = 0;
  std::vector<uint16_t> pixels;
  if (!DecodePicture(bytes, kind, w, h, pixels, error)) return Fail(in + ": " + error);
  std::vector<uint8_t> png;
  if (!Rgb565ToPng(w, h, pixels, png, error)) return Fail(out + ": " + error);
  if (!WriteHostFile(out, png, error)) return Fail(error);
  return kExitOk;
}

// Entry 0 is the key; the other colours take entries 1 to 127 in the order they first
// appear, so the same picture always gives the same file.
bool BuildPalette(const std::vector<uint16_t>& pixels, datakit::Palette128& palette, std::vector<uint8_t>& bytes,
                  size_t& colours) {
  std::vector<int16_t> entryOf(65536, -1);
  entryOf[0] = 0;
  palette.fill(0);
  colours = 0;
  bytes.resize(pixels.size());
  for (size_t k = 0; k < pixels.size(); ++k) {
    int16_t& entry = entryOf[pixels[k]];
    if (entry < 0) {
      ++colours;
      entry = int16_t(colours < kPicture8PaletteColours ? colours : 0);
      if (colours < kPicture8PaletteColours) palette[colours] = pixels[k];
    }
    bytes[k] = uint8_t(entry * 2);
  }
  return colours < kPicture8PaletteColours;
}

int FromPng(const std::string& in, const std::string& out, Kind kind) {
  std::vector<uint8_t> file;
  std::string error;
  if (!ReadHostFile(in, file, error)) return Fail(error);
  RgbaImage image;
  if (!DecodePng(file, in, image, error)) return Fail(error);
  file.clear();
  const auto w = uint16_t(image.width), h = uint16_t(image.height);
  std::vector<uint16_t> pixels(size_t(w) * h);
  for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = RgbaToRgb565(&image.rgba[k * 4]);
  image = {};
  std::vector<uint8_t> picture;
  if (kind == Kind::Picture16) {
    picture = datakit::WritePicture16(w, h, pixels);
  } else {
    datakit::Palette128 palette;
    std::vector<uint8_t> indices;
    size_t colours = 0;
    if (!BuildPalette(pixels, palette, indices, colours))
      return Fail(in + ": " + std::to_string(colours) + " colours besides the key, more than the " +
                  std::to_string(kPicture8PaletteColours - 1) + " an 8-bit picture holds");
    picture = kind == Kind::Picture8 ? datakit::WritePicture8(w, h, palette, indices)
                                     : datakit::WritePackedPicture8(w, h, palette, indices);
  }
  if (!WriteHostFile(out, picture, error)) return Fail(error);
  return kExitOk;
}

}  // namespace

int PicCommand(int argc, char** argv) {
  if (argc < 2) return PrintUsage({kPicUsage});
  const std::string verb = argv[1];
  if (verb != "to-png" && verb != "from-png") return PrintUsage({kPicUsage});
  std::vector<std::string> files;
  std::optional<Kind> kind;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--kind") == 0) {
      if (kind || i + 1 >= argc) return PrintUsage({kPicUsage});
      kind = ParseKind(argv[++i]);
      if (!kind) return UsageLine(std::string("unknown picture kind ") + argv[i] + " (16, 8 or p8)");
    } else {
      files.emplace_back(argv[i]);
    }
  }
  if (files.size() != 2) return PrintUsage({kPicUsage});
  const std::string& in = files[0];
  const std::string& out = files[1];
  // The pixel buffers are sized from the file's header.
  try {
    if (verb == "to-png") {
      if (!kind) kind = KindFromName(in);
      if (!kind) return UsageLine(in + ": give --kind 16, 8 or p8 (the name ends in neither .BM nor .PBM)");
      return ToPng(in, out, *kind);
    }
    if (!kind) return UsageLine("from-png needs --kind 16, 8 or p8");
    return FromPng(in, out, *kind);
  } catch (const std::bad_alloc&) {
    return Fail(in + ": too large to hold in memory");
  }
}

}  // namespace vqtool
