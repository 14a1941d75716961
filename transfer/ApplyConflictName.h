#pragma once
// The name under which the apply keeps a target's own version of an entry
// that the transfer replaces: "name (конфликт 2026-12-22).ext", with a
// number after the date when that name is taken too.

#include <string_view>

#include "engine/platform/CString.h"

// `date` as YYYY-MM-DD; `attempt` 1 for the first choice, 2, 3... after it.
// The extension stays last so that the file still opens with its program;
// a name that starts with its only dot (".bashrc") has none.
CString ConflictName(std::u16string_view name, std::u16string_view date, int attempt, bool folder);
