c soft constraints of degree above 1, negative coefficients, degree 0
p pb 4 4 100
100 1 1 1 1 2 0
5 3 2 1 1 3 1 -4 0
3 1 -2 2 0
2 0 -1 3 -1 4 0
