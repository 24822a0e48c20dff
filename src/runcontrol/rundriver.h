// The run driver: the program's entry point and the fixed sequence of a run, from the break
// policy and the argument scan through validation, confirmation and the download to the final
// report and the exit code.
#pragma once

#include <cstdint>

// Runs the program with its command line (argv[0] is the program's name). Returns the DOS
// exit code: 0 after a successful download, otherwise the final status (see exitCodeFor).
int fwxMain(int argc, char** argv);

// The Ctrl-Break hook: empties the keyboard buffer and returns 1, so Ctrl-C and Ctrl-Break
// never end the program.
int ctrlBreakHandler();

// Puts every module of the program back to its load-time state. fwxMain calls it first, so
// each run starts as a freshly loaded program would.
void programReset();
