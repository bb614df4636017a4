c the header holds its letter only
p
5 1 1 1 0
