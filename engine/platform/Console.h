#pragma once
// The program's standard streams.

// True when standard error is a terminal (a progress bar is then wanted).
bool StandardErrorIsTerminal();
// Columns of the terminal on standard error; 80 when it does not tell.
int StandardErrorColumns();
