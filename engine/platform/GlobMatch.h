#pragma once
// One name against one shell glob, by the C library's fnmatch: `*`, `?`,
// `[...]` and backslash escapes, no special meaning for '/' or a leading dot.
// Names are matched as UTF-8 (so that `?` takes one letter, Cyrillic ones
// too) whatever the process's locale; a name or pattern that is not UTF-8 is
// matched byte by byte.

#include <string>

bool GlobMatches(const std::string& pattern, const std::string& name);
