p pb 2 2 5
5 1 1 1 0

c a blank line and a comment still count as lines
5 1 1 1 1 2
