c no assignment satisfies both hard constraints
p pb 2 3 10
10 1 1 1 0
10 1 1 -1 0
3 1 1 2 0
