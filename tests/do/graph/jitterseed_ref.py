#!/usr/bin/env python3
"""Reference values of jitterseed.do: the first seeds drawn from the graph
jitter generator (state 1001 at start-up; next state 68969 s mod 2^31; a seed
is 2 (B + 5 A) - 1 with A from the first and B from the second new state)."""
import math

state = 1001
def draw():
    global state
    state = (68969 * state) % 2**31
    return state / 2147483646

for _ in range(4):
    u, v = draw(), draw()
    a = math.trunc(u * 98999 + 0.5) + 1000
    b = math.trunc(v * 4 + 0.5) + 1
    print(2 * (b + 5 * a) - 1)
