program define evil
end
