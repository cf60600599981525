program define p3
end
