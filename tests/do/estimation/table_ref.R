# Reference values for table.do: t statistics, two-sided p-values and 95%
# (and 90%) intervals with 10 residual degrees of freedom, and z-based ones.
b <- c(1, 2, 0.5)
se <- c(2, 3, 0.25)
t <- b / se
cat(sprintf("t %.6f p %.6f lo %.7g hi %.7g\n", t, 2*pt(-abs(t), 10),
            b - qt(0.975, 10)*se, b + qt(0.975, 10)*se), sep="")
cat(sprintf("90%%: lo %.7g hi %.7g\n", b - qt(0.95, 10)*se, b + qt(0.95, 10)*se), sep="")
z <- b / se
cat(sprintf("z %.6f p %.6f lo %.7g hi %.7g\n", z, 2*pnorm(-abs(z)),
            b - qnorm(0.975)*se, b + qnorm(0.975)*se), sep="")
cat(sprintf("eform: %.7g se %.7g lo %.7g hi %.7g\n", exp(b), exp(b)*se,
            exp(b - qnorm(0.975)*se), exp(b + qnorm(0.975)*se)), sep="")
