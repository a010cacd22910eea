// The program: RunTessavue (TessavueMain.h) from start to end.

#include "shell/TessavueMain.h"

int main(int argc, char** argv) { return RunTessavue(argc, argv); }
