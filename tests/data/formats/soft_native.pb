c soft constraints of degree above 1, a unit whose coefficient is below its degree, degree 0
p pb 4 5 100
100 1 1 1 1 2 0
5 3 2 1 1 3 1 4 0
3 2 3 -2 0
4 3 2 -1 0
2 0 1 3 1 4 0
