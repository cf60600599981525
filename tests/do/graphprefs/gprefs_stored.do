* the graph preferences stored by an earlier session are loaded at start-up:
* custom1 has a stored red list of three values (pens 0-2 change), the window
* a stored scheme of 9 (ignored), a size and the thick-lines switch
gprefs query custom1
gprefs query window
