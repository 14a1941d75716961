#pragma once
// The program's string table (:/strings.json), by id.

#include "engine/platform/CString.h"

// The empty text when there is no such string.
CString LoadResourceString(int id);
