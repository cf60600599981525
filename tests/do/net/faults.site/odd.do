display "stored behind a bare 404 line"
