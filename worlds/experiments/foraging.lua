-- How often must food turn up, and how fast must the agent walk, to keep it
-- fed, with the floor open and with a wall across it?
--   tools/experiment.sh worlds/experiments/foraging.lua   (docs/experiments.md)

-- A wall along z = 11 from x = 2 to 19: the way from the top half to the
-- bottom half goes round either end.
local wall = {}
for x = 2, 19 do wall[#wall + 1] = string.format("wall@%d.5,11.5", x) end

return {
  world = "../foraging.lua",
  parameters = {
    { "SPAWN_SECONDS", 10, 20, 40 },
    { "WALK_SPEED", from = 1.5, to = 3.5, step = 1 },
  },
  repeats = 5,
  seconds = 600,
  scenarios = { open = {}, walled = wall },
  samples = 30,
  plot = { "hunger_mean", "cells_walked", "food_eaten" },
}
