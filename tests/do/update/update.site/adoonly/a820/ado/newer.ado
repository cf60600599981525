program newer
end
