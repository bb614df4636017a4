// tarnwick INSTANCE SECONDS: the program is tarnwick_main (run.cpp).
#include "run.h"

int main(int argc, char *argv[]) { return tarnwick_main(argc, argv); }
