* NA in a text column is a value like any other: insheet keeps it as text,
* tabulate counts it, missing() does not take it, and oneway uses it as a
* group of its own.  In a numeric column it makes the column text too;
* real() turns each NA into a missing value.
insheet using na_text.csv, clear
describe
tabulate v
count if v == "NA"
count if missing(v)
oneway g v
generate y = real(x)
summarize y
