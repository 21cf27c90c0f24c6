// The single-instance lock.
#pragma once

namespace platform {

enum class InstanceLock { Created, AlreadyExists, Failed };

InstanceLock CreateInstanceLock(const char* name);
void ReleaseInstanceLock();

}  // namespace platform
