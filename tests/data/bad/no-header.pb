c a file of comments and constraints but no header; the words after the final 0
c keep it from reading as the newer WCNF form, which has no header either
5 1 1 1 0 trailing words
