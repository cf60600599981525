// Routines shared by the files of the interpreter's command library.
#pragma once

// How type_textfile hands its text to the print API: whole lines straight
// into the Results where they can take them (out_plainlines) and otherwise
// the pieces a read completes together; all as pieces together
// (out_textpieces); or one out_text call per piece, the plain way that the
// quick ones are checked against.
enum class type_print { together, pieces, each };
// Types a file as text: with showall off only its "*!" lines; tabs shown as
// "<T>" with showtabs.  0, the Break code, or the file layer's code.
int type_textfile(const char* name, bool showall, bool showtabs, type_print how = type_print::together);
// Renders a file as qtx markup (nothing is read under quietly).  The Break
// code or the file layer's code.
int type_qtxfile(const char* name);
// The version lines of a plug-in library: the text after each
// "pluginversionnumber" marker, from its "*!" to the line end within 80
// bytes.  The Break code or the file layer's code.
int type_pluginversion(const char* name);
// A file found along the ado path (an entry "." gives "./name") as a full path,
// in place (a PATH_BUFSIZE buffer).
void path_absolute_found(char* path);
