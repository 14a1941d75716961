#pragma once
// The signals that ask a program to stop: SIGINT and SIGTERM. The first asks
// the program to stop what it does and end in order; a second ends it at
// once, as the signal would have.

// Routes the first of them to `onFirstSignal`, which may only do what is
// safe in a signal handler, and unblocks them, so that one that came before
// is delivered now. A signal the process was started to ignore stays ignored.
void InstallStopSignalHandler(void (*onFirstSignal)(int));

// For a program with an event loop: the first signal writes its number as
// one byte into a pipe. The pipe's read end (non-blocking, closed on exec),
// or -1 when no pipe could be made, and then the signals keep their action.
int InstallStopSignalPipe();
// The signal number waiting in the pipe, or 0 when none has come.
int ReadStopSignal(int readEnd);

// Gives `signal` its default action and raises it: the program ends as the
// signal would have ended it. Safe in a signal handler.
void EndBySignal(int signal);
