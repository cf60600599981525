class unclosed {
    double a
