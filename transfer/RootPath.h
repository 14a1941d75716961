#pragma once
// Paths of one tree seen from another root. Only the leading root counts: a
// root text can occur again further inside a path ("/a" in "/a/b/a/c"), and
// exchanging that would corrupt the path.

#include "engine/platform/CString.h"

// True when `path` lies below `root`: the root, then a separator.
bool IsBelowRoot(std::u16string_view path, std::u16string_view root);

// `path` with the leading `root` exchanged for `newRoot`; a path that does
// not lie below the root stays as it is.
CString ExchangeRoot(const CString& path, std::u16string_view root, std::u16string_view newRoot);

// `path` without the leading `root` and its separator, so relative to the
// root; a path that does not lie below the root stays whole.
CString PathBelowRoot(const CString& path, std::u16string_view root);
