c a file of comments and constraints but no header
5 1 1 1 0
