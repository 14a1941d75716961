#pragma once
// Putting a completely written file in place of another one, so that the
// old file stays whole until the new one is on the medium.

#include <string_view>

#include "engine/platform/CString.h"

// Writes `from`'s data to the medium, renames it over `to` (which need not
// exist) and makes the rename itself durable by syncing the folder. False,
// last error set, when any step fails; `to` then keeps what it held.
bool ReplaceFile(const CString& from, const CString& to);

// Writes `bytes` as `temporary` (never through a link) and puts it in place
// of `file` with ReplaceFile. 0, or the errno value, with `file` as it was
// and no temporary file left.
int WriteFileWhole(const CString& file, const CString& temporary, std::string_view bytes);
