/*
 * Walks from an entry up to the root, calling lstat on each step, and returns the first one that
 * others could change or that cannot be described. Owner, mode bits and group membership decide
 * each step, and the rule is looser from the second folder up.
 */
#include "engine/platform/OthersWriteAccess.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/platform/SystemPath.h"

namespace {

// The user's primary group with no member listed but the user.
bool IsUsersOwnGroup(gid_t group)
{
    if (group != ::getegid())
        return false;
    // One half for each lookup: both results point into the buffer, and the loop below compares
    // strings from the two.
    std::vector<char> buffer(64 * 1024);
    struct passwd user {};
    struct passwd* foundUser = nullptr;
    struct group entry {};
    struct group* found = nullptr;
    // A failed lookup counts as a shared group, the stricter answer.
    if (::getpwuid_r(::geteuid(), &user, buffer.data(), buffer.size() / 2, &foundUser) != 0 || !foundUser ||
        ::getgrgid_r(group, &entry, buffer.data() + buffer.size() / 2, buffer.size() / 2, &found) != 0 || !found)
        return false;
    for (char** member = found->gr_mem; *member; ++member) {
        if (std::string(*member) != foundUser->pw_name)
            return false;
    }
    return true;
}

// `above`: a folder above the entry's own, where a sticky bit is enough.
std::optional<OthersAccess> AccessOf(const struct stat& status, bool above)
{
    // Tested first because a link's own mode bits show everyone as a writer on Linux.
    if (S_ISLNK(status.st_mode))
        return OthersAccess::Link;
    if (status.st_uid != 0 && status.st_uid != ::geteuid())
        return OthersAccess::ForeignOwner;
    // Comes after the owner test, so a sticky folder of a foreign owner is still reported.
    if (above && S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX))
        return std::nullopt;
    if (status.st_mode & S_IWOTH)
        return OthersAccess::OtherWrite;
    if ((status.st_mode & S_IWGRP) && !IsUsersOwnGroup(status.st_gid))
        return OthersAccess::GroupWrite;
    return std::nullopt;
}

}  // namespace

std::optional<WriteByOthers> FindWriteByOthers(const CString& path)
{
    std::string current;
    if (!ToSystemPath(path, current) || current.empty() || current.front() != '/')
        return WriteByOthers{path, OthersAccess::Unknown};
    // The entry, its folder, then every folder up to the root.
    for (int level = 0;; ++level) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0)
            return WriteByOthers{CString::FromFileName(current), OthersAccess::Unknown};
        // For /tmp/a/f, /tmp is level 2 and its sticky bit suffices; for /tmp/f it is level 1 and
        // is reported.
        if (const auto access = AccessOf(status, level >= 2))
            return WriteByOthers{CString::FromFileName(current), *access};
        if (current == "/")
            return std::nullopt;
        // "/usr/lib" becomes "/usr", then "/", where the loop ends.
        const size_t slash = current.find_last_not_of('/') == std::string::npos ? 0 : current.rfind('/');
        current.resize(slash == 0 ? 1 : slash);
    }
}
