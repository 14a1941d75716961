/*
 * Tests whether a path lies under a root and exchanges or strips that root by its length, with
 * IsBelowRoot guarding both cuts.
 */
#include "transfer/RootPath.h"

bool IsBelowRoot(std::u16string_view path, std::u16string_view root)
{
    // The size test makes path[root.size()] valid; the separator test keeps /ab from counting as
    // below /a.
    return path.size() > root.size() && path.starts_with(root) && path[root.size()] == PATH_SEPARATOR;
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
