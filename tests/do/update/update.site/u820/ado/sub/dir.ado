program climb
end
