* Class definitions typed in a do-file, their errors and class subcommands
class twice {
    double a
    string b = "bee"
    array c = {1, 2}
    classwide:
    double shared = 7
    instance:
    double d = 4
}
.t = .twice.new
display "`.t.a' `.t.b' `.t.c.arrnels' `.t.shared' `.t.d'"
class twice {
    double a
}
class dup {
    double a
    double a
}
class codes {
    code c
}
class noname {
    double
}
class badopt {
    double a
} , inher(twice)
class badsuper {
    double a
} , inherit(nosuchclass)
class kids {
    double e = 5
} , inherit(twice)
.k = .kids.new
display "`.k.a' `.k.b' `.k.e' `.k.shared'"
class mygraph
class {
    double a
}
class new double g = 5
display `.g'
class new g = 6
class modify g = 7
display `.g'
class modify nosuch = 1
class nameof k instancemv[2]
return list
class nameof k classmv[1]
return list
class nameof k instancemv[0]
class nameof k instancemv[9] extra
class _dmm t.b
return list
class set logging on
.log = .null.new
.log.Declare array __LOG
.log.Declare double v = 1
.log.v = 2
.log.v = 3
display "`.log.__LOG.arrnels' [`.log.__LOG[1]'] [`.log.__LOG[2]']"
.log._undoLOG
display "`.log.__LOG.arrnels'"
class set logging off
class undo
class free k nosuch t
display "`.t.a'"
class zanto display "through class zanto"
.an = .anon.new
display `.an.a'
do unclosed_body
class unclosed {
}
