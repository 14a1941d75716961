#pragma once
// The last system error of the calling thread, like the platform's
// last-error value: every failing call of this layer sets it to the errno
// value of the failure.

#include "engine/platform/CString.h"

int GetLastError();
void SetLastError(int error);

// "Ошибка %d: %s" for the calling thread's last error: the errno value and the
// system's text for it, cut to 255 characters without splitting a character.
CString FormatSystemError();
CString FormatSystemError(int error);
