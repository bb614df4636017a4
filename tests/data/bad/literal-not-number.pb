p pb 2 1 5
5 1 1 x1 0
