* input: new variables, new observations, new variables of the observations
input x y
1 2
3 4
end
list
input z
5
end
list
input
7 8 9
-1.5 1e+5 3
end
list
* value labels: label looks texts up, automatic adds them
drop _all
label define sex 1 male 2 female
input byte s:sex str8 name, label
male Ann
female Bob
end
list
input byte s2:sex2, automatic
north
south
list
label list sex2
* a bad value is asked for again
drop _all
input x y
1
1 2
abc 3
3 4
end
list
* lines running out: r(612), the observations typed stay
drop _all
program define typein
    input x y
    1 2
    3 4
end
capture noisily typein
di _rc
list
