#include "compare/EntryKind.h"

bool IsWindowsRoot(std::u16string_view root)
{
    const bool driveLetter = root.size() >= 2 && root[1] == u':' &&
                             ((root[0] >= u'A' && root[0] <= u'Z') || (root[0] >= u'a' && root[0] <= u'z'));
    return driveLetter || root.starts_with(u'\\');
}
