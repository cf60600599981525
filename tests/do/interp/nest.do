noisily display `1'
run nest `=`1'+1'
