* The data, the fits and the checks of byvars.do (run from there).
* The data of byvars_ref.R; "(e)" from a fit, then the analysed copies, whose
* group 2 is missing (empty) or has too little to fit (fail).
program define mkdata
    args kind when
    drop _all
    quietly set obs 60
    gen i = _n
    if "`when'" == "before" {
        gen g = ceil(i/20)
    }
    gen x = mod(i*7, 11)/2 + mod(i,3)
    gen y = 2 + 0.5*x + mod(i*13, 17)/4
    gen yb = mod(i*5 + floor(i/3), 7) < 3
    gen yo = 1 + mod(i*3 + floor(i/4), 3)
    gen cns = cond(y<4,-1,cond(y>6.5,1,0))
    gen s = ceil(i/4)
    gen t = 1 + mod(i*7, 13) + x/10
    gen d = mod(i,4) != 0
    gen a = 1 + mod(i,3)
    gen y2 = x + mod(i*11,7)/2
    gen z = mod(i*17,23)/3
    quietly regress y x
    if "`when'" == "after" {
        gen g = ceil(i/20)
    }
    gen xc = x
    gen yc = y
    gen ybc = yb
    gen yoc = yo
    gen yom = yo
    gen ytc = max(y, 4)
    gen ycc = min(max(y,4),6.5)
    gen tc = t
    gen dc = d
    gen y2c = y2
    gen zc = z
    if "`kind'" == "empty" {
        foreach v in yc ybc yoc yom ytc ycc tc {
            quietly replace `v' = . if inrange(i,21,40)
        }
    }
    else {
        * one observation left, or an outcome that does not vary
        foreach v in yc yoc ytc ycc tc {
            quietly replace `v' = . if inrange(i,22,40)
        }
        quietly replace ybc = 0 if inrange(i,21,40)
        quietly replace yom = 2 if inrange(i,21,40)
    }
    sort g
end

* The fits: the command's variables and options.
global V_regress "yc xc"
global V_logit "ybc xc"
global V_probit "ybc xc"
global V_ologit "yoc xc"
global V_oprobit "yoc xc"
global V_mlogit "yom xc"
global V_tobit "ytc xc"
global O_tobit ", ll(4)"
global V_cnreg "ycc xc"
global O_cnreg ", censored(cns)"
global V__clogit "ybc xc"
global O__clogit ", group(s)"
global V_cox "tc xc"
global O_cox ", dead(dc)"
global V_anova "yc a"
global V_manova "yc y2c = a"
global V_factor "xc yc y2c zc"
global ESTS "regress logit probit ologit oprobit mlogit tobit cnreg _clogit cox anova manova factor"

* The fit of by-group `grp' against the reference, and its sample.
program define chkfit
    args est grp
    if "`est'" == "anova" {
        matrix r = (e(mss), e(rss))
    }
    else if "`est'" == "manova" {
        matrix r = vec(e(E))'
    }
    else if "`est'" == "factor" {
        matrix r = (r(lambda1), r(lambda2), r(lambda3), r(lambda4))
    }
    else {
        matrix r = e(b)
    }
    local N = cond("`est'" == "factor", r(N), e(N))
    if mreldif(r, ref_`est'_`grp') > 1e-5 | `N' != refN_`est'_`grp' {
        display as error "`est' group `grp' differs from R"
        matrix list r
        matrix list ref_`est'_`grp'
        exit 9
    }
    quietly count if e(sample)
    assert r(N) == refN_`est'_`grp'
end

* The dataset after the loop: the variables, in order, and their count.
program define chkvars
    args when
    local all
    foreach v of varlist _all {
        local all `all' `v'
    }
    if "`when'" == "before" {
        local want "i g x y yb yo cns s t d a y2 z xc yc ybc yoc yom ytc ycc tc dc y2c zc"
    }
    else {
        local want "i x y yb yo cns s t d a y2 z g xc yc ybc yoc yom ytc ycc tc dc y2c zc"
    }
    if "`all'" != "`want'" {
        display as error "variables: `all'"
        exit 9
    }
    quietly describe
    assert r(k) == 24
end

* A byable(recall) program fitting its group: groups 1 and 3 against R;
* group 2 must fail.
program define rfit, byable(recall)
    args est
    local grp = _byindex()
    local v ${V_`est'}
    capture quietly `est' `v' if `_byindex' == `grp' ${O_`est'}
    if `grp' == 2 {
        assert _rc != 0
    }
    else {
        assert _rc == 0
        chkfit `est' `grp'
    }
end
