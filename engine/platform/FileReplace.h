#pragma once
// Putting a completely written file in place of another one, so that the
// old file stays whole until the new one is on the medium.

#include "engine/platform/CString.h"

// Writes `from`'s data to the medium, renames it over `to` (which need not
// exist) and makes the rename itself durable by syncing the folder. False,
// last error set, when any step fails; `to` then keeps what it held.
bool ReplaceFile(const CString& from, const CString& to);
