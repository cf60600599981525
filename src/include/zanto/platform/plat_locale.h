// The encoding of the user's terminal, as the locale names it.
#pragma once

// True when the user's locale (LC_ALL, else LC_CTYPE, else LANG) encodes
// text in UTF-8.  The process's own locale is left as it is.
bool plat_localeutf8();
