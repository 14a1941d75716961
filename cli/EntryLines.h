#pragma once
// The entry lines of a big table, formatted on several threads: formatting
// is most of the time it takes to print one. The table is cut into chunks
// of ENTRY_LINES_CHUNK entries; each thread formats a chunk at a time into a
// buffer of its own, and the caller's thread hands the chunks to `write` in
// table order, so the bytes are exactly those of one thread. At most two
// chunks per thread wait to be written.

#include <functional>
#include <string_view>

#include "engine/Attributes.h"

inline constexpr int ENTRY_LINES_CHUNK = 4096;  // few hand-overs: each costs a wake-up on a busy machine
inline constexpr unsigned ENTRY_LINE_THREADS = 8;  // more gain nothing once writing is the bottleneck

// `threads` at least 1; the table must not change meanwhile.
void WriteEntryLines(const CItemTable& table, unsigned threads, const std::function<void(std::string_view)>& write);
