p pb 2 1 5
5 d 1 1 0
