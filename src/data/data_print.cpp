// Small printing helpers of the dataset store.
#include "zanto/output/print.h"
#include "data_private.h"

ds_work_t ds_work;

void ds_txttext(std::string_view text)
{
    out_classguard guard;
    out_textin(OUT_TEXT, text);
}
