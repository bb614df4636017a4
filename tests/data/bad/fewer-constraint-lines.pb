c this comment makes room for the counted lines
p pb 2 3 5
5 1 1 1 0
5 1 1 2 0
