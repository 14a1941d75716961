// tarvik: the window program.

#include "app/WindowProgram.h"

int main(int argc, char** argv) { return RunWindowProgram(argc, argv); }
