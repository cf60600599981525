* A file another program named in Latin-1 bytes is listed with its date
* and reached by its name listed and by its name typed
cd four
dir *.txt
type "l_café.txt"
local f : dir . files "l_*"
type `f'
copy "l_café.txt" "copy.txt"
type "copy.txt"
erase "l_café.txt"
dir *.txt, wide
