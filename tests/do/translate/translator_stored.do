* translator settings stored by an earlier session are loaded at start-up:
* qtx2ps has a colour list of three values, header -1 (off), logo 2 (on),
* cmdnumber "on" (kept), a 60-character header text (47 kept), a scheme of 9
* and a page size of 7 (both ignored), an lmargin and an unreadable font size;
* the map has slot 0 freed, two mappings and one with too long an extension
translator query qtx2ps
translator query qtx2prn
transmap query
