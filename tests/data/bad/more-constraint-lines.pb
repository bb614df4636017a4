p pb 2 1 5
5 1 1 1 0
c a comment takes no number
5 1 1 2 0
