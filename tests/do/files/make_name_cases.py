#!/usr/bin/env python3
"""Writes the do-files of the file-name cases (names_*.do) byte for byte.

A do-file is read one byte a character: the cases written "in UTF-8" hold
the UTF-8 bytes of their names (as an editor saving in UTF-8 writes them),
those written "in Latin-1" one byte a letter.  Run it in this folder after
changing a case; the expected logs are checked by hand against what the
names must reach.
"""

E_UTF8 = '\u00e9'.encode('utf-8')  # e acute in UTF-8: C3 A9
E_TWICE = '\u00c3\u00a9'.encode('utf-8')  # that UTF-8 read as Latin-1, in UTF-8: C3 83 C2 A9
E_LATIN1 = b'\xe9'  # e acute in Latin-1


def write(name, lines):
    with open(name, 'wb') as f:
        for line in lines:
            f.write(line + b'\n')


# A name in a UTF-8 do-file whose letters, read a byte a character, are
# UTF-8 again: every command reaches that name, never u_<e acute>.dta.
write('names_twice_utf8.do', [
    b'* A name written in UTF-8 whose letters read one byte a character are',
    b'* UTF-8 again: every command reaches the file of exactly that name, and',
    b'* the file whose name is the letter once in UTF-8 stays as it was',
    b'cd one',
    b'set obs 2',
    b'gen x = _n',
    b'save "u_' + E_TWICE + b'.dta"',
    b'use "u_' + E_TWICE + b'.dta", clear',
    b'di _N',
    b'capture noisily save "u_' + E_TWICE + b'.dta"',
    b'di _rc',
    b'save "u_' + E_TWICE + b'.dta", replace',
    b'copy "u_' + E_TWICE + b'.dta" "c_' + E_TWICE + b'.dta"',
    b'use "c_' + E_TWICE + b'.dta", clear',
    b'erase "c_' + E_TWICE + b'.dta"',
    b'capture noisily erase "c_' + E_TWICE + b'.dta"',
    b'di _rc',
    b'log using "l_' + E_TWICE + b'.log", text',
    b'log close',
    b'dir ?_*, wide',
])

# After cd to one of two folders whose names differ so, every command
# works in that folder.
write('names_cd_folder.do', [
    b'* Two folders whose names differ only in how often their letter is in',
    b'* UTF-8: after cd to one, every command reads and writes in that one',
    b'cd "m_' + E_TWICE + b'"',
    b'pwd',
    b'set obs 1',
    b'gen x = 1',
    b'save "x.dta"',
    b'log using "y.log", text',
    b'log close',
    b'dir, wide',
    b'use "x.dta", clear',
    b'di _N',
    b'local here : pwd',
    b'cd ..',
    b'cd "`here\'"',
    b'dir, wide',
    b'cd ..',
    b'cd "m_' + E_UTF8 + b'"',
    b'dir, wide',
])

# Three entries whose names show alike: each listed name reaches its own.
write('names_listed.do', [
    b'* Names of the letter in UTF-8, in UTF-8 twice and in Latin-1 side by',
    b'* side: each name listed reaches its own entry',
    b'cd three',
    b'dir *.txt',
    b'local files : dir . files "*.txt"',
    b'local files : list sort files',
    b'foreach f of local files {',
    b'    type "`f\'"',
    b'}',
    b'foreach f of local files {',
    b'    erase "`f\'"',
    b'}',
    b'dir *.txt',
    b'* a folder made under a name in UTF-8 twice is listed and entered',
    b'mkdir "d_' + E_TWICE + b'"',
    b'dir d_*, wide',
    b'local d : dir . dirs "d_*"',
    b'cd `d\'',
    b'pwd',
])

# A file another program named in Latin-1: listed, read, copied, erased
# by the name typed in Latin-1.
write('names_latin1_file.do', [
    b'* A file another program named in Latin-1 bytes is listed with its date',
    b'* and reached by its name listed and by its name typed',
    b'cd four',
    b'dir *.txt',
    b'type "l_caf' + E_LATIN1 + b'.txt"',
    b'local f : dir . files "l_*"',
    b'type `f\'',
    b'copy "l_caf' + E_LATIN1 + b'.txt" "copy.txt"',
    b'type "copy.txt"',
    b'erase "l_caf' + E_LATIN1 + b'.txt"',
    b'dir *.txt, wide',
])

# Names that outgrow the file system's limit in UTF-8.
LONG = E_LATIN1 * 130
FITS = E_LATIN1 * 120
write('names_too_long.do', [
    b'* A name of 130 letters that take two bytes each in UTF-8 is longer',
    b'* than a name may be: refused as too long, by every writer and reader',
    b'mkdir five',
    b'cd five',
    b'set obs 1',
    b'gen x = 1',
    b'capture noisily save "' + LONG + b'.dta"',
    b'di _rc',
    b'capture noisily log using "' + LONG + b'.log", text',
    b'di _rc',
    b'capture noisily use "' + LONG + b'.dta", clear',
    b'di _rc',
    b'* 120 such letters fit',
    b'quietly save "' + FITS + b'.dta"',
    b'use "' + FITS + b'.dta", clear',
    b'di _N',
])
