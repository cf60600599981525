# Reference values of the logit and probit transcripts, computed once from
# MASS's birthwt data: glm(binomial) run to a tight epsilon, the observed
# information of the probit fit, and the robust and cluster sandwiches
# scaled by N/(N-1) and G/(G-1); written as scalars and matrices
# (logit_ref.do) beside the data (birthwt.csv).
#   Rscript logit_ref.R
suppressPackageStartupMessages(library(MASS))
out <- character()
sc <- function(name, v) out <<- c(out, sprintf("scalar %s = %.17g", name, v))
mt <- function(name, v) out <<- c(out, sprintf("matrix %s = (%s)", name, paste(sprintf("%.17g", v), collapse = ", ")))
d <- birthwt[, c("low", "age", "lwt", "race", "smoke", "ptl", "ht", "ui", "ftv")]
write.csv(d, "birthwt.csv", row.names = FALSE)
f <- low ~ age + lwt + smoke + ptl + ht + ui
X <- model.matrix(f, d)
X <- cbind(X[, -1], `_cons` = 1)          # constant last, as the fit orders it
y <- d$low
N <- nrow(d)
ctl <- glm.control(epsilon = 1e-15, maxit = 100)
sandwich <- function(V, s, g = NULL) {
    if (is.null(g)) {
        M <- crossprod(X * s)
        V %*% M %*% V * N / (N - 1)
    } else {
        S <- rowsum(X * s, g)
        G <- nrow(S)
        V %*% crossprod(S) %*% V * G / (G - 1)
    }
}
for (link in c("logit", "probit")) {
    m <- glm(f, family = binomial(link), data = d, control = ctl)
    b <- coef(m)[c(2:7, 1)]
    xb <- drop(X %*% b)
    if (link == "logit") {
        p <- plogis(xb)
        V <- solve(crossprod(X * sqrt(p * (1 - p))))
        s <- y - p
    } else {
        l1 <- dnorm(xb) / pnorm(xb)
        l0 <- dnorm(xb) / pnorm(-xb)
        h <- ifelse(y == 1, l1 * (l1 + xb), l0 * (l0 - xb))
        V <- solve(crossprod(X * sqrt(h)))
        s <- ifelse(y == 1, l1, -l0)
    }
    m0 <- glm(low ~ 1, family = binomial(link), data = d, control = ctl)
    tag <- substr(link, 1, 1)
    mt(paste0("r_", tag, "b"), b)
    mt(paste0("r_", tag, "se"), sqrt(diag(V)))
    sc(paste0("r_", tag, "ll"), logLik(m))
    sc(paste0("r_", tag, "ll0"), logLik(m0))
    mt(paste0("r_", tag, "rse"), sqrt(diag(sandwich(V, s))))
    mt(paste0("r_", tag, "cse"), sqrt(diag(sandwich(V, s, d$age))))
    mt(paste0("r_", tag, "score"), s[1:5])
}
# Frequency weights: the model on the data expanded by ftv + 1 copies.
w <- d$ftv + 1
m <- glm(f, family = binomial, data = d, weights = w, control = ctl)
mt("r_wb", coef(m)[c(2:7, 1)])
sc("r_wll", logLik(m))
writeLines(c("* written by logit_ref.R", out), "logit_ref.do")
