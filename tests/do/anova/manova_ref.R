# Reference values of the manova transcripts, computed once with R (stats
# and car) and written as a do-file of scalars and matrices (manova_ref.do)
# beside the data they were computed from (iris.csv).
#   Rscript manova_ref.R
suppressPackageStartupMessages(library(car))
options(digits = 17)
out <- c("* written by manova_ref.R")
sc <- function(name, v) out <<- c(out, sprintf("scalar %s = %.17g", name, v))
mt <- function(name, m) {
  m <- as.matrix(m)
  rows <- apply(m, 1, function(r) paste(sprintf("%.17g", r), collapse = ", "))
  out <<- c(out, sprintf("matrix %s = (%s)", name, paste(rows, collapse = " \\ ")))
}
d <- data.frame(sl = iris$Sepal.Length, sw = iris$Sepal.Width, pl = iris$Petal.Length,
                pw = iris$Petal.Width, species = as.integer(iris$Species))
write.csv(d, "iris.csv", row.names = FALSE)
d$f <- factor(d$species)
Y <- cbind(d$sl, d$sw, d$pl, d$pw)
fit <- manova(Y ~ f, data = d)
for (t in c("Wilks", "Pillai", "Hotelling-Lawley", "Roy")) {
  s <- summary(fit, test = t)$stats["f", ]
  k <- substr(t, 1, 1)
  sc(paste0("stat_", k), s[2]); sc(paste0("F_", k), s[3]); sc(paste0("df1_", k), s[4])
  sc(paste0("df2_", k), s[5]); sc(paste0("p_", k), s[6])
}
mt("E", crossprod(residuals(fit)))
# Intercepts of separate regressions with the last species as the base.
d$f3 <- relevel(d$f, ref = "3")
sc("b0_sl", coef(lm(sl ~ f3, data = d))[1]); sc("b0_pw", coef(lm(pw ~ f3, data = d))[1])
sc("b2_sl", coef(lm(sl ~ f3, data = d))["f32"])
# One dependent variable: the univariate F.
sc("F_uni", anova(lm(sl ~ f, data = d))["f", "F value"])
# A linear hypothesis on the coefficients (constant, species 1, 2, 3):
# species 1 equals species 2.
mlm <- lm(Y ~ f3, data = d)
C <- matrix(c(0, 1, -1), 1, 3)
lh <- linearHypothesis(mlm, C)
mt("H_lh", lh$SSPH)
pl <- car:::Pillai(Re(eigen(solve(lh$SSPE) %*% lh$SSPH)$values), 1, lh$df.residual)
sc("pillai_lh", pl[1]); sc("F_lh", pl[2])
writeLines(out, "manova_ref.do")
