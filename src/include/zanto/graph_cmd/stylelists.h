// Style lists: for a style class, the ordered names of its styles (files
// <class>-<style><ext> along the ado path) and their display labels, kept as
// array members <class> of the global class objects <list> and
// <list>_LABEL.  Built once per class; `stypop clear` forgets them.
#pragma once

// Sets the extension to ".style" and builds the lists unless they exist.
// false on success, true on failure (nothing printed).
bool gsty_populate(const char* list, const char* classname);
// The same with another extension (at most 33 characters; a longer one is
// refused, the current extension unchanged).
bool gsty_populate_ext(const char* list, const char* classname, const char* ext);
