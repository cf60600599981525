program define p1
end
