# Reference values of predict_names.do, computed once with R and written
# beside the data they were computed from (predict_names.csv): the
# predictions of lm() for a two-way design with its interaction and a
# continuous covariate, for one dependent variable (after anova) and for
# two (after manova, where each equation is the same least-squares fit).
#   Rscript predict_names_ref.R
set.seed(20261216)
d <- expand.grid(r = 1:5, h = 1:2, g = 1:3)[, c("g", "h")]
n <- nrow(d)
d$x <- round(runif(n, 0, 10), 2)
d$y1 <- round(3 + d$g - 0.8 * d$h + 0.5 * d$g * d$h + 0.3 * d$x + rnorm(n), 3)
d$y2 <- round(1 - 0.5 * d$g + d$h + 0.2 * d$x + 0.6 * rnorm(n), 3)
d$fg <- factor(d$g)
d$fh <- factor(d$h)

# One dependent variable: every statistic of _predict after anova.
f1 <- lm(y1 ~ fg * fh + x, data = d)
h <- hatvalues(f1)
s <- summary(f1)$sigma
d$a_xb <- fitted(f1)
d$a_resid <- residuals(f1)
d$a_stdp <- predict(f1, se.fit = TRUE)$se.fit
d$a_stdr <- s * sqrt(1 - h)
d$a_hat <- h
d$a_rstandard <- rstandard(f1)
d$a_cooksd <- cooks.distance(f1)
d$a_rstudent <- rstudent(f1)
d$a_stdf <- s * sqrt(1 + h)

# Two dependent variables: the linear prediction, residual and its
# standard error of each equation, and the standard error of the
# difference of the two equations' predictions.
f2 <- lm(y2 ~ fg * fh + x, data = d)
d$m1_xb <- fitted(f1)
d$m1_resid <- residuals(f1)
d$m1_stdp <- predict(f1, se.fit = TRUE)$se.fit
d$m2_xb <- fitted(f2)
d$m2_resid <- residuals(f2)
d$m2_stdp <- predict(f2, se.fit = TRUE)$se.fit
E <- crossprod(cbind(residuals(f1), residuals(f2))) / f1$df.residual
d$m_stddp <- sqrt(h * (E[1, 1] + E[2, 2] - 2 * E[1, 2]))

# Frequency weights: the fit of the expanded data, one row per unit.
d$fw <- 1 + seq_len(n) %% 3
e <- d[rep(seq_len(n), d$fw), ]
fe <- lm(y1 ~ fg * fh + x, data = e)
first <- !duplicated(rep(seq_len(n), d$fw))
he <- hatvalues(fe)[first]
se <- summary(fe)$sigma
d$f_xb <- fitted(fe)[first]
d$f_resid <- residuals(fe)[first]
d$f_stdp <- predict(fe, se.fit = TRUE)$se.fit[first]
d$f_stdr <- se * sqrt(1 - he)
d$f_hat <- he
d$f_rstandard <- rstandard(fe)[first]
d$f_cooksd <- cooks.distance(fe)[first]
d$f_rstudent <- rstudent(fe)[first]
d$f_stdf <- se * sqrt(1 + he)

# Analytic weights, which the fit scales to a mean of 1: the standard
# error of the prediction, and the leverage x'(X'WX)^-1 x without the
# observation's own weight.
d$aw <- 1 + (seq_len(n) %% 4) / 2
fa <- lm(y1 ~ fg * fh + x, data = d, weights = aw)
d$w_xb <- fitted(fa)
d$w_stdp <- predict(fa, se.fit = TRUE)$se.fit
d$w_hat <- hatvalues(fa) / (d$aw / mean(d$aw))

d$fg <- NULL
d$fh <- NULL
out <- as.data.frame(lapply(d, function(v) sprintf("%.17g", v)))
write.csv(out, "predict_names.csv", row.names = FALSE, quote = FALSE)
