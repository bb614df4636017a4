pseudobool pb 2 1 5
5 1 1 1 0
