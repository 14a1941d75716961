#pragma once
// The comparison's warning lines: what the source walk could not see, and
// files that count as unchanged only because their digest could not be read.
// Each names the path and the system's reason.

#include "engine/Attributes.h"
#include "engine/platform/CString.h"

// "<path> - папку не удалось прочитать: Ошибка 13: Permission denied" for a
// folder that could not be listed, "<path> - не удалось получить сведения: …"
// for an entry that could not be described.
CString WarningLine(const WalkFailure& failure);

// "<path> - не удалось прочитать файл, он считается неизменным: Ошибка 5: …"
CString UnreadDigestLine(const CString& path, int error);
// An empty source folder against a snapshot with entries: nothing is listed
// for deletion (an empty mount point must never empty the target).
CString EmptySourceLine(const CString& root);
