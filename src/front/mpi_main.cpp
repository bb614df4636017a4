// tarnwick-mpi [OPTIONS] INSTANCE: the program is tarnwick_mpi_main (mpi_run.cpp).
#include "mpi_run.h"

int main(int argc, char *argv[]) { return tarnwick_mpi_main(argc, argv); }
