/*
 * Tests and rewrites paths by their leading root as plain text, without asking the file system.
 * IsBelowRoot decides for the others: the exchanging functions return a path outside the root
 * unchanged, while NamesBelowRoot returns nothing.
 */
#include "engine/RootPath.h"

CString TrimTrailingBackslashes(const CString& path)
{
    const std::u16string& text = path.Str();
    const size_t keep = text.find_last_not_of(PATH_SEPARATOR);
    // A text of separators alone becomes empty, and a longer path that starts with the separator
    // counts as below that empty root.
    return keep == std::u16string::npos ? CString() : CString(text.substr(0, keep + 1));
}

bool IsBelowRoot(std::u16string_view path, std::u16string_view root, char16_t separator)
{
    // The size test comes first, so that path[root.size()] exists; the separator test keeps "/ab"
    // from lying below "/a". A root is not below itself.
    return path.size() > root.size() && path.starts_with(root) && path[root.size()] == separator;
}

CString ExchangeRoot(const CString& path, std::u16string_view root, std::u16string_view newRoot)
{
    if (!IsBelowRoot(path, root))
        return path;
    return CString(newRoot) + std::u16string_view(path).substr(root.size());
}

CString PathBelowRoot(const CString& path, std::u16string_view root)
{
    if (!IsBelowRoot(path, root))
        return path;
    return CString(std::u16string_view(path).substr(root.size() + 1));
}

bool IsPosixRoot(std::u16string_view root)
{
    const bool driveLetter = root.size() >= 2 && root[1] == u':' &&
                             ((root[0] >= u'A' && root[0] <= u'Z') || (root[0] >= u'a' && root[0] <= u'z'));
    return !driveLetter && !root.starts_with(u'\\');
}

std::optional<RelativePath> NamesBelowRoot(std::u16string_view path, std::u16string_view root, char16_t separator)
{
    if (!IsBelowRoot(path, root, separator))
        return std::nullopt;
    RelativePath names;
    std::u16string_view rest = path.substr(root.size() + 1);
    while (true) {
        const size_t end = rest.find(separator);
        const std::u16string_view name = rest.substr(0, end);
        // Below "/a", "/a/b//c" gives "b", then an empty name and so nothing; a separator at the
        // end fails likewise.
        if (name.empty() || name == u"." || name == u"..")
            return std::nullopt;
        names.emplace_back(name);
        if (end == std::u16string_view::npos)
            return names;
        rest.remove_prefix(end + 1);
    }
}
