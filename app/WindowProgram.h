#pragma once
// The window program from its arguments to its end: the stop signals taken
// first, a display looked for, Qt started, the application run.

// The program's exit code.
int RunWindowProgram(int argc, char** argv);
