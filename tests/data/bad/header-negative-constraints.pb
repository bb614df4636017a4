p pb 2 -1 5
