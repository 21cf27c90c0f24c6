// Header checks for the pictures and sounds that are kept as stored and only unpacked,
// drawn or played later: that code trusts their headers, so a header that asks for more
// than its file holds must never size a block nor be kept. Every reader that keeps such a
// file uses these, so the rules are the same wherever the file comes from.
#pragma once
#include <cstddef>
#include <cstdint>

#include "codecs/codecs.h"
#include "graphics/pictures.h"
#include "scene/scene.h"
#include "shell/bytes.h"

// A packed picture's header, as ReadPackedPicture8 reads it; false as well when it asks
// for more pixels than the items in `size` bytes can give (each two-byte item at most 255,
// a last lone byte one).
inline bool ReadReachablePackedPicture(const uint8_t* data, size_t size, PackedPicture8& out) {
  if (!ReadPackedPicture8(data, size, out)) return false;
  const uint64_t pixels = uint64_t(out.Width) * out.Height;
  const uint64_t items = out.PackedBytes;
  return pixels <= items / 2 * 255 + items % 2;
}

// A sound record as stored (".S16", or an unpacked sample): true when its length fits the
// bytes after its 12-byte header.
inline bool SoundRecordFits(const uint8_t* record, size_t size) {
  return record && size >= kSoundRecordHeaderSize &&
         Le32(record) <= size - kSoundRecordHeaderSize;
}

// The forms a picture file kept whole may take; Raw files are no pictures and pass.
enum class PictureKind : uint8_t { Picture16, Picture8, PackedPicture8, Raw };

// Ends with "Bad picture: <name>\n" when the header of a file of `size` bytes claims more
// pixels than the file holds (a packed one: than its items can give).
inline void CheckPictureHeader(const char* name, const uint8_t* bytes, size_t size,
                               PictureKind kind) {
  switch (kind) {
    case PictureKind::Raw:
      return;
    case PictureKind::PackedPicture8: {
      PackedPicture8 packed;
      if (!ReadReachablePackedPicture(bytes, size, packed)) SceneDataError("Bad picture: %s\n", name);
      return;
    }
    case PictureKind::Picture16:
    case PictureKind::Picture8: {
      const bool is16 = kind == PictureKind::Picture16;
      if (size < (is16 ? kPicture16HeaderBytes : kPicture8HeaderBytes))
        SceneDataError("Bad picture: %s\n", name);
      const uint16_t w = Le16(bytes), h = Le16(bytes + 2);
      if ((is16 ? Picture16Bytes(w, h) : Picture8Bytes(w, h)) > uint64_t(size))
        SceneDataError("Bad picture: %s\n", name);
      return;
    }
  }
}
