* probability distributions
display reldif(chi2tail(2,3), exp(-1.5)) < 1e-15
display chi2(3,-1)
display chi2tail(3,-1)
display chi2(0,1)
display %9.4f invchi2tail(1,0.05)
display %9.4f invttail(10,0.025)
display invttail(10,0.5)
display ttail(5,0)
display tprob(5,0)
display Ftail(2,2,3)
display F(.,2,3)
display invFtail(3,4,1)
display invF(3,4,1)
display Fden(1,5,0)
display Fden(2,5,0)
display invbinomial(10,10,0.3) - 0.3^0.1
display Binomial(5,6,0.5)
display Binomial(5,2,1.2)
display gammaden(1,2,0,0)
display betaden(0.5,1,0)
display nchi2(201,1,1)
display nibeta(2,3,4,1)
display invnchi2(200,1000,0.9999)
display _Eabsk(1,2,0)
set obs 3
generate double x = _n - 1
generate double p = chi2tail(2, x)
generate double q = Ftail(2, 2, x - 1)
list
