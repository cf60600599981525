program define reghelp
end
