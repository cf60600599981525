*! another copy
