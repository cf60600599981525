program hash
end
