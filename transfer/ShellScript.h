#pragma once
// RemoveFiles.sh: the deletion script for a POSIX target, run with sh. LF
// line ends; every path relative to the script's folder, which it goes to
// first, and in single quotes, so that no character of a name (a quote, *,
// a newline, "-", bytes that are not UTF-8) can change what a command does,
// nor can the environment it was started in (CDPATH, OLDPWD, IFS, PATH, the
// aliases and functions that ENV or BASH_ENV set).
// Nothing is removed or moved through a folder that is a symbolic link on
// the target: that would act in another folder; such a path is named in
// the script's output instead.

#include <cstdint>
#include <string>
#include <string_view>

#include "transfer/DeletionPlan.h"

class CShellScript {
public:
    CShellScript();

    // Adds the lines of one removal; false, and nothing added, when a name
    // of it is empty, "." or "..", or holds a "/" or a NUL.
    bool Add(const Removal& removal);

    // Adds the line that moves the staged entry of a kind change into place
    // when it arrived and the name is free; false as for Add.
    bool AddPlacement(const Placement& placement);
    // Adds the line that moves a target's file of `size` bytes from `from`
    // to `to`, where that name is free, and gives it `mode`; false as for Add.
    bool AddMove(const RelativePath& from, const RelativePath& to, uint64_t size, uint32_t mode);
    // Adds the line that makes an empty folder of the transfer where it is
    // missing; false as for Add.
    bool AddFolder(const RelativePath& path);

    // Adds the line that gives a file whose mode alone changed its new
    // permission bits (a file there, not a link); false as for Add.
    bool AddModeChange(const RelativePath& path, uint32_t mode);

    // The script's bytes: its lines, then the removal of both scripts, the
    // manifest and the mark of an apply.
    std::string Finish() const;

private:
    std::string m_text;
};

// The bytes in single quotes for sh; a quote inside becomes '\''.
std::string ShellQuoted(std::string_view bytes);
