// The parsed-command record `prs_cmd` (zanto/data/command_record.h).  The standard parser
// (src/lang) fills it; the store's engines read the observation range, the
// by-group and the parsed varlist from it (the varlist itself lives in the
// variable tables, ds_vartab.vl_vr and vl_rcp), so it is defined here, below
// all of its readers.
#include "zanto/data/command_record.h"

prs_cmdline prs_cmd;
