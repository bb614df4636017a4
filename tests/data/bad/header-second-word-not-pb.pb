c a DIMACS CNF header is not a native one
p cnf 2 1 5
5 1 1 1 0
