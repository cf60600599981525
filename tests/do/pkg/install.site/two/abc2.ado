program define abc2
end
