program define shared
end
