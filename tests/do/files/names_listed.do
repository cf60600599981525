* Names of the letter in UTF-8, in UTF-8 twice and in Latin-1 side by
* side: each name listed reaches its own entry
cd three
dir *.txt
local files : dir . files "*.txt"
local files : list sort files
foreach f of local files {
    type "`f'"
}
foreach f of local files {
    erase "`f'"
}
dir *.txt
* a folder made under a name in UTF-8 twice is listed and entered
mkdir "d_Ã©"
dir d_*, wide
local d : dir . dirs "d_*"
cd `d'
pwd
