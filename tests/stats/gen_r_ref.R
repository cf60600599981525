# Reference values for the tests of tabulate and oneway, computed once with R
# and written to r_ref.inc beside this script:
#   Rscript tests/stats/gen_r_ref.R
# Two-way tables: Pearson chi2 (chisq.test without correction), the
# likelihood-ratio chi2 by its formula, Kendall's tau-b of the expanded data
# (cor), gamma by counting concordant and discordant pairs of the expanded
# data, Cramer's V; Fisher's exact p (fisher.test) of r x c tables; Bartlett's
# test (bartlett.test); pairwise comparisons of means with a pooled standard
# deviation (pairwise.t.test) and their Bonferroni, Sidak and Scheffe levels.
out <- c("// Written by gen_r_ref.R; do not edit.")
emit <- function(...) out <<- c(out, paste0(...))
num <- function(x) sprintf("%.17g", x)
ints <- function(v) paste(v, collapse = ", ")

set.seed(20240518)
random_table <- function(R, C, lambda) {
  repeat {
    m <- matrix(rpois(R * C, lambda), R, C)
    if (all(rowSums(m) > 0) && all(colSums(m) > 0)) return(m)
  }
}

# ---- measures of association ---------------------------------------------
emit("// rows, cols, cells (row by row), chi2, p, lr chi2, p, Cramer's V, gamma, tau-b")
emit("const assoc_ref assoc_refs[] = {")
for (k in 1:30) {
  R <- sample(2:6, 1); C <- sample(2:6, 1)
  m <- random_table(R, C, sample(c(1.5, 3, 6, 12), 1))
  if (k <= 6) m[1, 1] <- m[1, 1] + 40   # some strongly associated ones
  N <- sum(m)
  E <- outer(rowSums(m), colSums(m)) / N
  chi <- suppressWarnings(chisq.test(m, correct = FALSE))
  lr <- if (all(m > 0)) 2 * sum(m * log(m / E)) else NA
  plr <- if (is.na(lr)) NA else pchisq(lr, (R - 1) * (C - 1), lower.tail = FALSE)
  x <- rep(row(m), m); y <- rep(col(m), m)
  taub <- cor(x, y, method = "kendall")
  # concordant and discordant pairs, counted pair by pair
  dx <- outer(x, x, "-"); dy <- outer(y, y, "-")
  P <- sum(dx * dy > 0) / 2; Q <- sum(dx * dy < 0) / 2
  gam <- (P - Q) / (P + Q)
  V <- if (R == 2 && C == 2) (m[1,1]*m[2,2] - m[1,2]*m[2,1]) / sqrt(prod(rowSums(m)) * prod(colSums(m)))
       else sqrt(unname(chi$statistic) / N / (min(R, C) - 1))
  emit("    {", R, ", ", C, ", {", ints(t(m)), "}, ", num(unname(chi$statistic)), ", ", num(chi$p.value), ", ",
       if (is.na(lr)) "-1" else num(lr), ", ", if (is.na(plr)) "-1" else num(plr), ", ", num(V), ", ",
       num(gam), ", ", num(taub), "},")
}
emit("};")

# ---- Fisher's exact test ---------------------------------------------------
fisher_line <- function(m) {
  p <- fisher.test(m, workspace = 2e8)$p.value
  emit("    {", nrow(m), ", ", ncol(m), ", {", ints(t(m)), "}, ", num(p), "},")
}
emit("// rows, cols, cells (row by row), two-sided p")
emit("const fisher_ref fisher_refs[] = {")
for (k in 1:40) {
  R <- sample(2:5, 1); C <- sample(2:6, 1)
  fisher_line(random_table(R, C, sample(c(0.7, 1, 1.5, 2), 1)))
}
emit("};")
# The exact p of an r x 3 table summed over every table with its margins, row
# by row: a node is the column totals still to fill, holding the path values
# (rounded to 1e-8) that reach it with their numbers of tables.
exact_r3 <- function(m) {
  lf <- lfactorial
  cs <- colSums(m)
  K0 <- lf(sum(m)) - sum(lf(cs))
  Lobs <- sum(lf(rowSums(m))) - sum(lf(m))
  st <- list(list(s = cs, v = 0, n = 1))
  for (r in rowSums(m)) {
    ns <- list()
    for (node in st) {
      s <- node$s
      for (x0 in 0:min(s[1], r)) for (x1 in 0:min(s[2], r - x0)) {
        x2 <- r - x0 - x1
        if (x2 > s[3]) next
        s2 <- s - c(x0, x1, x2)
        key <- paste(s2, collapse = ",")
        if (is.null(ns[[key]])) ns[[key]] <- list(s = s2, v = numeric(), n = numeric())
        ns[[key]]$v <- c(ns[[key]]$v, round(node$v + lf(r) - lf(x0) - lf(x1) - lf(x2), 8))
        ns[[key]]$n <- c(ns[[key]]$n, node$n)
      }
    }
    st <- lapply(ns, function(nd) {
      a <- tapply(nd$n, nd$v, sum)
      list(s = nd$s, v = as.numeric(names(a)), n = as.numeric(a))
    })
  }
  sum(sapply(st, function(nd) { q <- nd$v <= Lobs + 1e-7; sum(nd$n[q] * exp(nd$v[q] - K0)) }))
}
# A 25 x 3 table (rows stay the larger dimension; its row totals are small
# enough for the node keys of 25 rows).  On it fisher.test returns about
# 0.0105, where its own simulated p gives 0.436, so the reference is the exact
# sum above, checked against the simulated p.
m25 <- random_table(25, 3, 0.5)
saved <- .Random.seed
p25 <- exact_r3(m25)
stopifnot(abs(fisher.test(m25, simulate.p.value = TRUE, B = 200000)$p.value - p25) < 0.01)
.Random.seed <- saved
emit("// a 25 x 3 table (rows stay the larger dimension): the exact sum over all tables")
emit("const fisher_ref fisher_25x3 = {25, 3, {", ints(t(m25)), "}, ", num(p25), "};")
emit("// a table too big for exact(1)")
mbig <- matrix(c(30, 34, 21, 40, 45, 24, 20, 19, 16, 40, 50, 33, 18, 29), 2, byrow = TRUE)
emit("const fisher_ref fisher_big = {2, 7, {", ints(t(mbig)), "}, ",
     num(fisher.test(mbig, workspace = 2e8)$p.value), "};")

# 2 x 2 tables: two-sided p and both tails
emit("// n11 n12 n21 n22, two-sided p, P(N11 <= n11), P(N11 >= n11)")
emit("const fisher2_ref fisher2_refs[] = {")
for (m in list(c(3, 1, 1, 3), c(1, 9, 11, 3), c(10, 2, 3, 15), c(5, 5, 5, 5), c(0, 7, 8, 2), c(12, 30, 25, 9))) {
  t2 <- matrix(m, 2, byrow = TRUE)
  emit("    {{", ints(m), "}, ", num(fisher.test(t2)$p.value), ", ",
       num(fisher.test(t2, alternative = "less")$p.value), ", ",
       num(fisher.test(t2, alternative = "greater")$p.value), "},")
}
emit("};")

# ---- one-way analysis of variance -------------------------------------------
groups_data <- function(k, sizes, sds) {
  g <- rep(seq_len(k), sizes)
  y <- round(rnorm(length(g), mean = g * 0.7, sd = sds[g]), 2)
  list(g = g, y = y)
}
emit("// groups, values; Bartlett chi2, df, p")
emit("const bartlett_ref bartlett_refs[] = {")
for (k in 1:5) {
  ng <- sample(3:6, 1)
  d <- groups_data(ng, sample(3:12, ng, replace = TRUE), runif(ng, 0.5, 3))
  b <- bartlett.test(d$y, factor(d$g))
  emit("    {{", ints(d$g), "}, {", ints(sprintf("%.2f", d$y)), "}, ", num(unname(b$statistic)), ", ",
       unname(b$parameter), ", ", num(b$p.value), "},")
}
emit("};")

emit("// groups, values; then per pair (i > j, by columns): raw t probability, Bonferroni, Sidak, Scheffe")
emit("const compare_ref compare_refs[] = {")
for (k in 1:4) {
  ng <- c(2, 3, 5, 8)[k]
  d <- groups_data(ng, sample(4:10, ng, replace = TRUE), rep(1, ng))
  raw <- pairwise.t.test(d$y, factor(d$g), pool.sd = TRUE, p.adjust.method = "none")$p.value
  bon <- pairwise.t.test(d$y, factor(d$g), pool.sd = TRUE, p.adjust.method = "bonferroni")$p.value
  fit <- lm(d$y ~ factor(d$g))
  s2 <- sum(residuals(fit)^2) / fit$df.residual
  means <- tapply(d$y, d$g, mean); n <- tapply(d$y, d$g, length)
  cmp <- ng * (ng - 1) / 2
  vals <- character()
  for (j in 1:(ng - 1)) for (i in (j + 1):ng) {
    tt <- abs(means[i] - means[j]) / sqrt(s2 * (1 / n[i] + 1 / n[j]))
    sch <- min(1, pf(tt^2 / (ng - 1), ng - 1, fit$df.residual, lower.tail = FALSE))
    sid <- min(1, 1 - (1 - raw[i - 1, j])^cmp)
    vals <- c(vals, num(raw[i - 1, j]), num(bon[i - 1, j]), num(sid), num(sch))
  }
  emit("    {{", ints(d$g), "}, {", ints(sprintf("%.2f", d$y)), "}, {", paste(vals, collapse = ", "), "}},")
}
emit("};")

writeLines(out, file.path(dirname(sub("--file=", "", grep("--file=", commandArgs(FALSE), value = TRUE))), "r_ref.inc"))
