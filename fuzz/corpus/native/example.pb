c four variables, four constraints, top weight 10
p pb 4 4 10
10 2 1 3 2 1 1 -2 0
c the next line is hard as well
10 1 1 -1 1 -3 0
3 1 1 2 0
2 2 2 -4 0
