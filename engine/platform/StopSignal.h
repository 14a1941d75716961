#pragma once
// The signals that ask a command-line program to stop: SIGINT and SIGTERM.

// Routes both to `onSignal`, which may only do what is safe in a signal
// handler, and unblocks them, so that one that came before is delivered now.
// A signal the process was started to ignore stays ignored.
void InstallStopSignalHandler(void (*onSignal)(int));

// Gives `signal` its default action and raises it: the program ends as the
// signal would have ended it. Safe in a signal handler.
void EndBySignal(int signal);
