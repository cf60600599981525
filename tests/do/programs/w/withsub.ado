* an ado-file in a letter subfolder, with a subprogram
program define withsub
    version 8.2
    display "withsub: `0'"
    helper `1'
end
program define helper
    display "subprogram helper got `1'"
end
