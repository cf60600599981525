* settings stored by set ..., permanently in an earlier run (a more entry
* that is no integer leaves more on)
query graphics
display c(scheme) " " c(printcolor) " " c(more)
