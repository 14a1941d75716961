#pragma once
// Paths of one tree seen from another root. Only the leading root counts: a
// root text can occur again further inside a path ("/a" in "/a/b/a/c"), and
// exchanging that would corrupt the path.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/CString.h"

// Removes the run of separators at the end of the text.
CString TrimTrailingBackslashes(const CString& path);

// True when `path` lies below `root`: the root, then `separator`.
bool IsBelowRoot(std::u16string_view path, std::u16string_view root, char16_t separator = PATH_SEPARATOR);

// `path` with the leading `root` exchanged for `newRoot`; a path that does
// not lie below the root stays as it is.
CString ExchangeRoot(const CString& path, std::u16string_view root, std::u16string_view newRoot);

// `path` without the leading `root` and its separator, so relative to the
// root; a path that does not lie below the root stays whole.
CString PathBelowRoot(const CString& path, std::u16string_view root);

// True when a snapshot root is a POSIX path: an absolute one, the system
// root (whose text is empty), or a relative one as older command lines
// recorded it. A Windows root begins with a drive letter and a colon or with
// a backslash.
bool IsPosixRoot(std::u16string_view root);

// The separator of the paths in a snapshot with this root.
inline char16_t RootSeparator(std::u16string_view root) { return IsPosixRoot(root) ? u'/' : u'\\'; }

// A path below a root as its names, outermost first.
using RelativePath = std::vector<std::u16string>;

// The names of `path` below `root`, split at `separator`; nothing when the
// path does not lie below the root or a name is empty, "." or "..", so that
// the names could lead out of the root.
std::optional<RelativePath> NamesBelowRoot(std::u16string_view path, std::u16string_view root, char16_t separator);
