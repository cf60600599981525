++x
the index is broken
