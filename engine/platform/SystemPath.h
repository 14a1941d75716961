#pragma once
// Internal to the platform layer: a path as the system takes it.

#include <string>

#include "engine/platform/CString.h"

// False, with the last error set to ENOENT, for a path that holds a NUL code
// unit: such a path never reaches a system call.
bool ToSystemPath(const CString& path, std::string& bytes);
