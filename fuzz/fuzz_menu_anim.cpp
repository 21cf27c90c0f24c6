// The front end's animation (D1.FLX) over any bytes: its header sizes the frame picture or
// ends with the data error, and then the menu's steps walk the stream round and round,
// palettes, packed and plain frames applied into the frame picture. The stream is a block
// of exactly the bytes loaded and the work buffer of exactly the game's size, so a read or
// write outside either is caught.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_common.h"
#include "graphics/pictures.h"
#include "platform/fake/fake.h"
#include "platform/process.h"
#include "shell/bytes.h"
#include "ui/frontend.h"

namespace {

using fuzz::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMenuAnimationBytes) return 0;
  std::vector<uint8_t> animation(data, data + size);
  static std::vector<uint8_t> work(kMenuWorkBytes);
  FrontEndStateData& s = FrontEndState;
  s.animation = animation.empty() ? nullptr : animation.data();
  s.work = work.data();
  s.menuReady = 0;  // no sprite to move: the frames are only applied
  bool started = true;
  try {
    StartMenuAnimation(uint32_t(size));
  } catch (const platform::ProcessExit& e) {
    Require(e.code != 0);
    started = false;
  }
  if (started) {
    Require(Picture16Bytes(Le16(MenuFramePicture), Le16(MenuFramePicture + 2)) <= kMenuFrameBytes);
    // Round the stream more than once: the end starts it again.
    const int steps = 2 * (s.frameCount < 16 ? s.frameCount : 16) + 8;
    for (int i = 0; i < steps; ++i) {
      StepMenuAnimation();
      Require(s.streamPosition >= kMenuAnimationStart && s.streamPosition <= size + kMenuAnimationStart);
    }
  }
  s.animation = nullptr;
  s.work = nullptr;
  fake::Stdout().clear();
  return 0;
}
