#pragma once
// The end of a command that has printed everything: freeing a table of
// millions of entries takes a good part of the time a walk takes, and the
// system takes the memory back anyway. Nothing else may need cleaning up:
// no job running, no file open for writing.

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void ExitWithoutTeardown(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}
