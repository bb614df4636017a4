p pb 2 1 5
w 1 1 1 0
