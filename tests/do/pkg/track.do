* One installation: what it prints, and the tracking file it writes (compared
* byte for byte by track.check).
local site : environment ZANTO_SITE
net set ado myado
net install abc, from(`site')
