* written by cox_nocov_ref.R
scalar r_ll = -33.130791269465412
scalar r_stll = -23.357640218657288
