// tarnwick-mpi [OPTIONS] INSTANCE under mpirun: tarnwick-solve's run with
// one search per rank, the ranks sharing their best.
#ifndef TARNWICK_MPI_RUN_H
#define TARNWICK_MPI_RUN_H

// The whole program, from MPI_Init to MPI_Finalize; returns the exit
// status (rank 0's is the run's).
int tarnwick_mpi_main(int argc, char **argv);

#endif
