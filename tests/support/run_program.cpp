// The run sequence of the program without its entry point, so that tests
// can make whole runs in process.
#define UPGMA_NO_MAIN
#include "upgma/main.cpp"
