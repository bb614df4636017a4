// tarnwick-solve [OPTIONS] INSTANCE: the program is tarnwick_solve_main (solve.cpp).
#include "run.h"

int main(int argc, char *argv[]) { return tarnwick_solve_main(argc, argv); }
