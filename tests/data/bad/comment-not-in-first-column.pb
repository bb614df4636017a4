p pb 1 1 5
 c a comment must begin its line
5 1 1 1 0
