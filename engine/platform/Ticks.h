#pragma once
// Milliseconds from a steady clock, wrapping at 2^32; subtract without sign.

#include <cstdint>

uint32_t GetTickCount();

// Tests replace the clock to make pacing deterministic; null restores it.
using TickSource = uint32_t (*)();
void SetTickSourceForTests(TickSource source);
