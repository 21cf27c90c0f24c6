#include "scene/pointer.h"

std::array<BusyPointerFrame, kBusyPointerFrameSlots> BusyPointerFrames{};
