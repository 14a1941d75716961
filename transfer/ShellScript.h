#pragma once
// RemoveFiles.sh: the deletion script for a POSIX target, run with sh in the
// target root. LF line ends; every path in single quotes, so that no
// character of a name (a quote, *, a newline, bytes that are not UTF-8) can
// change what the command deletes.

#include <string>
#include <string_view>

#include "engine/platform/CString.h"


class CShellScript {
public:
    CShellScript();

    // Adds the line that removes the file or folder `path`; false, and
    // nothing added, for a path with a NUL, which no script can hold.
    bool Add(const CString& path, bool folder);

    // The script's bytes: its lines, then the removal of both scripts.
    std::string Finish() const;

private:
    std::string m_text;
};

// True when a snapshot root is a POSIX path, so the target can run sh: an
// absolute one, the system root (whose text is empty), or a relative one as
// the command line records it. A Windows root begins with a drive letter and
// a colon or with a backslash.
bool IsPosixRoot(std::u16string_view root);
