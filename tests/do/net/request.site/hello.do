display "hello from the site"
local answer = 6 * 7
display `answer'
