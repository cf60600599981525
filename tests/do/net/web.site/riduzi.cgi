^sg1_2^ from krb61
    Nonlinear regression commands.

(1 package found)
