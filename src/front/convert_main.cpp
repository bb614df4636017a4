// tarnwick-convert IN OUT: the program is tarnwick_convert_main (convert.cpp).
#include "run.h"

int main(int argc, char *argv[]) { return tarnwick_convert_main(argc, argv); }
