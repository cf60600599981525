# Reference values of the repeated-measures transcript, computed once with R
# (car) and written as a do-file of scalars (repeated_ref.do) beside the
# long-form data they were computed from (repeated_data.csv).
#   Rscript repeated_ref.R
suppressPackageStartupMessages(library(car))
options(digits = 17, contrasts = c("contr.sum", "contr.poly"))
out <- c("* written by repeated_ref.R")
sc <- function(name, v) out <<- c(out, sprintf("scalar %s = %.17g", name, v))

# Two groups of four subjects (numbered 1..4 within each group), four times.
set.seed(7)
g <- rep(1:2, each = 4); s <- rep(1:4, 2)
wide <- data.frame(group = factor(g), subject = s)
base <- rnorm(8, 10, 2)
Y <- sapply(1:4, function(t) round(base + t * c(0.5, 1, 1.5, 2)[t] + g * (t == 3) + rnorm(8, 0, 1 + t / 3), 2))
colnames(Y) <- paste0("t", 1:4)
long <- data.frame(group = rep(g, 4), subject = rep(s, 4), time = rep(1:4, each = 8), y = as.vector(Y))
write.csv(long, "repeated_data.csv", row.names = FALSE)
idata <- data.frame(time = factor(1:4))

# One group: car's Greenhouse-Geisser and Huynh-Feldt epsilons.
m1 <- lm(Y ~ 1)
a1 <- summary(Anova(m1, idata = idata, idesign = ~time, type = 3), multivariate = FALSE)
sc("gg1", a1$pval.adjustments["time", "GG eps"]); sc("hf1", a1$pval.adjustments["time", "HF eps"])

# Two groups: car's GG; the HF of the formula (m N GG - 2) / (m (df_bse - m GG)).
m2 <- lm(Y ~ group, data = wide)
a2 <- summary(Anova(m2, idata = idata, idesign = ~time, type = 3), multivariate = FALSE)
gg2 <- a2$pval.adjustments["time", "GG eps"]
sc("gg2", gg2)
N <- 8; dfb <- 6; mm <- 3
sc("hf2", (mm * N * gg2 - 2) / (mm * (dfb - mm * gg2)))
uni <- a2$univariate.tests
sc("F_time", uni["time", "F value"]); sc("F_gt", uni["group:time", "F value"])
sc("F_group", uni["group", "F value"])
writeLines(out, "repeated_ref.do")
