program harmless
end
