# Reference values of the anova transcripts, computed once with R (stats and
# car) and written as a do-file of scalars (anova_ref.do) beside the data
# they were computed from (anova_data.csv, nested_data.csv).
#   Rscript anova_ref.R
suppressPackageStartupMessages(library(car))
options(digits = 17)
out <- c("* written by anova_ref.R")
sc <- function(name, v) out <<- c(out, sprintf("scalar %s = %.17g", name, v))

# An unbalanced two-way design with every cell filled: a (3 levels), b (2),
# a continuous covariate x.
set.seed(20261214)
counts <- c(3, 4, 5, 6, 4, 5)
cells <- expand.grid(b = 1:2, a = 1:3)
d <- cells[rep(seq_len(nrow(cells)), counts), c("a", "b")]
n <- nrow(d)
d$x <- round(runif(n, 0, 10), 2)
d$y <- round(2 + d$a - 0.7 * d$b + 0.4 * d$a * d$b + 0.3 * d$x + rnorm(n), 3)
d$fa <- factor(d$a)
d$fb <- factor(d$b)

sumc <- list(fa = "contr.sum", fb = "contr.sum")
m1 <- lm(y ~ fa * fb, data = d, contrasts = sumc)
t3 <- Anova(m1, type = 3)
sc("p_a", t3["fa", "Sum Sq"]); sc("p_b", t3["fb", "Sum Sq"]); sc("p_ab", t3["fa:fb", "Sum Sq"])
sc("p_Fa", t3["fa", "F value"]); sc("rss", t3["Residuals", "Sum Sq"])
s1 <- anova(lm(y ~ fa * fb, data = d))
sc("s_a", s1["fa", "Sum Sq"]); sc("s_b", s1["fb", "Sum Sq"]); sc("s_ab", s1["fa:fb", "Sum Sq"])
sc("s_Fb", s1["fb", "F value"])

m2 <- lm(y ~ x + fa * fb, data = d, contrasts = sumc)
t3x <- Anova(m2, type = 3)
sc("px_x", t3x["x", "Sum Sq"]); sc("px_a", t3x["fa", "Sum Sq"]); sc("px_b", t3x["fb", "Sum Sq"])
sc("px_ab", t3x["fa:fb", "Sum Sq"])
s2 <- anova(lm(y ~ x + fa * fb, data = d))
sc("sx_x", s2["x", "Sum Sq"]); sc("sx_a", s2["fa", "Sum Sq"]); sc("sx_b", s2["fb", "Sum Sq"])
sc("sx_ab", s2["fa:fb", "Sum Sq"])

# Coefficients of the column-order parametrisation (the last level of each
# factor is the base) from the cell means of the saturated model.
mu <- tapply(d$y, list(d$a, d$b), mean)
sc("b_cons", mu[3, 2]); sc("b_a2", mu[2, 2] - mu[3, 2]); sc("b_b1", mu[3, 1] - mu[3, 2])
sc("b_a2b1", mu[2, 1] - mu[2, 2] - mu[3, 1] + mu[3, 2])
d$fit <- fitted(m1)
write.csv(d[, c("a", "b", "x", "y", "fit")], "anova_data.csv", row.names = FALSE)

# A balanced nested design: b within a, two units per a level, three
# observations per unit.
nd <- expand.grid(r = 1:3, b = 1:2, a = 1:3)
nd$b <- nd$b + 2 * (nd$a - 1)
nd$y <- round(5 + nd$a + rnorm(3 * 2)[nd$b] + rnorm(nrow(nd)) / 2, 3)
nd$fa <- factor(nd$a); nd$fb <- factor(nd$b)
sn <- anova(lm(y ~ fa + fa:fb, data = nd))
sc("n_a", sn["fa", "Sum Sq"]); sc("n_ba", sn["fa:fb", "Sum Sq"]); sc("n_rss", sn["Residuals", "Sum Sq"])
sc("n_Fa", (sn["fa", "Sum Sq"] / 2) / (sn["fa:fb", "Sum Sq"] / 3))
sc("n_Fba", sn["fa:fb", "F value"])
write.csv(nd[, c("a", "b", "y")], "nested_data.csv", row.names = FALSE)

writeLines(out, "anova_ref.do")
