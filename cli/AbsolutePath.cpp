/*
 * Turns names from the command line into absolute CString paths; neither function reports a
 * failure, since a file-system error falls back to a less resolved form of the name.
 */
#include "cli/AbsolutePath.h"

#include <filesystem>

namespace {

bool HasParentStep(const std::filesystem::path& path)
{
    for (const std::filesystem::path& part : path) {
        if (part == "..")
            return true;
    }
    return false;
}

}  // namespace

CString AbsolutePath(const std::string& path)
{
    if (path.empty())
        return CString();
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path, error);
    if (error)
        return CString::FromFileName(path);
    // Cleaning "a/link/../b" as text would give "a/b" even where link leads elsewhere, so only
    // paths without ".." are cleaned that way.
    full = HasParentStep(full) ? std::filesystem::weakly_canonical(full, error) : full.lexically_normal();
    if (error)
        return CString::FromFileName(path);
    std::string text = full.native();
    // The size test keeps the root "/" itself, while "/data/" becomes "/data".
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return CString::FromFileName(text);
}

CString FileThroughLinks(const std::string& path)
{
    const CString absolute = AbsolutePath(path);
    std::error_code error;
    const std::filesystem::path file(absolute.ToFileName());
    if (!std::filesystem::is_symlink(file, error))
        return absolute;
    const std::filesystem::path target = std::filesystem::weakly_canonical(file, error);
    return error ? absolute : CString::FromFileName(target.native());
}
