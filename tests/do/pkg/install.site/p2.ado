program define p2
end
