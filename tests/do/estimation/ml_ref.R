# Reference values for ml.do.
# 1. A logit fitted by R's glm on the data that ml.do generates.
i <- 1:40
x1 <- ((i*7) %% 11)/3
x2 <- ((i*5) %% 7) - 3
y <- as.numeric(((i*13) %% 7) + ((i*3) %% 5) > 5)
m <- glm(y ~ x1 + x2, family=binomial, control=glm.control(epsilon=1e-15, maxit=100))
print(coef(m), digits=17)
print(as.numeric(logLik(m)), digits=17)
# 2. The grouped block of mlmatbysum: groups g, weights 1, a, b and x = (x1, 1)
g <- c(1, 1, 2, 2, 2, 3)
a <- c(1, 2, 0.5, 1, 2, 3)
b <- c(2, 1, 1, 3, 0.5, 2)
x <- cbind(c(1, 2, 3, 4, 5, 6), 1)
H <- matrix(0, 2, 2)
for (k in unique(g)) {
  s <- sum(a[g == k]); u <- colSums(b[g == k] * x[g == k, , drop=FALSE])
  H <- H + s * u %*% t(u)
}
print(H, digits=17)
