program define inst
end
