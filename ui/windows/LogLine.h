#pragma once
// The texts of the information log's lines.

#include <ctime>

#include "engine/platform/CString.h"

// 60 hyphens with one blank between each two: 119 characters.
CString SeparatorLine();
// "HH:MM:SS " in local time; the empty text when the local time cannot be formed.
CString TimeStamp(std::time_t moment);
