# Transport-file fixtures for the SAS transport tests, made once by hand:
#   Rscript make_fixtures.R
# (Debian: r-base-core, r-cran-haven, r-cran-foreign.)  CI never runs it.
#
# haven_numbers.xpt  numeric data written by haven::write_xpt (version 5); the
#                    test saves the same numbers and compares the observation
#                    records byte for byte.
# haven_mixed.xpt    numbers, a string, a date and missing values;
#                    haven_mixed.csv holds the values the reader must give
#                    (numbers with 17 significant digits, dates as days since
#                    01jan1960, "." for a missing number).
# zanto_written.xpt  (when present) a file written by fdasave from the same
#                    data as haven_mixed; foreign::read.xport reads it into
#                    foreign_reads_zanto.csv, which the test compares.
library(haven)
library(foreign)

nums <- data.frame(
  A = c(1, -1, 0.5, 0.1, pi, 1e-5, 123456789.123, -2.5e10, 0, NA, 1/3, 2^-100, 1e70),
  B = c(2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41) / 7,
  C = c(-0.0001, 1e-300 * 0, 99999.5, -1e-20, 6.02214076e23, 1.5, NA, 255, 256, -256, 4096.25, 1e-60, 7)
)
write_xpt(nums, "haven_numbers.xpt", version = 5, name = "NUMS")

mixed <- data.frame(
  ID = c(1, 2, 3, 4),
  NAME = c("alpha", "O'Brien", "", "z"),
  X = c(0.25, NA, -3.75, 1e-10),
  BORN = as.Date(c("1999-01-15", "1960-01-01", NA, "2004-02-29")),
  stringsAsFactors = FALSE
)
write_xpt(mixed, "haven_mixed.xpt", version = 5, name = "MIXED")

num17 <- function(v) ifelse(is.na(v), ".", sprintf("%.17g", v))
csv <- data.frame(
  id = num17(mixed$ID),
  name = mixed$NAME,
  x = num17(mixed$X),
  born = num17(as.numeric(mixed$BORN - as.Date("1960-01-01")))
)
write.csv(csv, "haven_mixed.csv", row.names = FALSE, quote = TRUE)

if (file.exists("zanto_written.xpt")) {
  z <- read.xport("zanto_written.xpt")
  out <- data.frame(
    id = num17(z$ID),
    name = z$NAME,
    x = num17(z$X),
    born = num17(z$BORN)
  )
  write.csv(out, "foreign_reads_zanto.csv", row.names = FALSE, quote = TRUE)
}

# For the transcript test tests/do/xpt: SAS formats on a string and on
# numbers (a time, a date, a name that is not a SAS format) and a string
# longer than 80 characters.
fmts <- data.frame(
  CODE = c("a", "b"),
  T = c(3600, 7200),
  D = c(0, 366),
  L = c(1, 2),
  WIDE = c(strrep("x", 120), "short"),
  stringsAsFactors = FALSE
)
attr(fmts$CODE, "format.sas") <- "$CHAR"
attr(fmts$T, "format.sas") <- "TIME8"
attr(fmts$D, "format.sas") <- "MMDDYY10"
attr(fmts$L, "format.sas") <- "YESNO"
attr(fmts$WIDE, "width") <- 120
write_xpt(fmts, "../../do/xpt/sasfmts.xpt", version = 5, name = "FMTS")
