--[[
foraging.lua: food turns up at random places.

What it shows: a world with chance in it, and why its figures need repeats.
There is no fridge to eat from: every SPAWN_SECONDS a food item appears on a
free cell drawn with math.random, while fewer than STOCK_MAX lie on the
floor. The agent walks to the nearest item when hungry (PORTION off hunger,
and the item is gone); the sink and the bed work as usual. Where the food
falls decides how far the agent walks and how hungry it gets, so two runs
differ unless they start from the same seed (tendwell-sim --seed N).

It publishes two numbers of its own for the tools (metrics): food_spawned,
the items that turned up, and food_eaten, those the agent ate; each gets a
column in tendwell-sim's trace and summary and can be plotted or swept.

Try:
  make run WORLD=worlds/foraging.lua and watch the food appear; each start
  is different.
  build/tendwell-sim --script worlds/foraging.lua --summary --seed 3
  tools/experiment.sh worlds/experiments/foraging.lua   (docs/experiments.md)
  build/tendwell-sim --check --script worlds/foraging.lua
]]

local here = debug.getinfo(1, "S").source:match("^@(.*[/\\])") or ""
local Grid = dofile(here .. "lib/grid.lua")
local Agent = dofile(here .. "lib/agent.lua")(Grid)

SPAWN_SECONDS = 15
STOCK_MAX = 3
HUNGER_RISE = 1 / 50
THIRST_RISE = 1 / 70
TIRED_RISE = 1 / 150
WALK_SPEED = 2.5
WANT = 0.4
USE_RATE = 0.25
PORTION = 0.35

local house = Grid.NewWorld({ fridge = { 3, 3 }, sink = { 18, 3 }, bed = { 18, 18 }, player = { 10, 10 } },
                            0.3, 0.2, 0.1)
-- The fridge is empty: only the food that turns up feeds the agent. The
-- agent publishes the world's stateNames.
local agent = Agent.New(house, { sink = "thirst", bed = "tired" })
Agent.DefinePlacements(agent)

local clock = Grid.NewClock(1 / 30)
local sinceSpawn = 0

-- Every metric is set at load, so that every row of a run has its column.
metrics = { food_spawned = 0, food_eaten = 0 }

-- A free cell drawn at random: a few tries, then none this time.
local function Spawn()
  if foodPos.size >= STOCK_MAX then return end
  for _ = 1, 20 do
    local x, z = math.random(1, Grid.SIZE), math.random(1, Grid.SIZE)
    if not Grid.ThingAt(house, x, z) and not Agent.Covers(agent, Grid.Key(x, z)) then
      Grid.Put(house, "food", x, z)
      Agent.FloorChanged(agent)
      metrics.food_spawned = metrics.food_spawned + 1
      return
    end
  end
end

Spawn()

function Update(dt)
  -- The food keeps the agent's time: a slow frame's seconds are run over
  -- this Update and the next ones, as the agent runs them.
  local steps, h = Grid.Tick(clock, dt)
  sinceSpawn = sinceSpawn + steps * h
  while sinceSpawn >= SPAWN_SECONDS do
    sinceSpawn = sinceSpawn - SPAWN_SECONDS
    Spawn()
  end
  Agent.Update(agent, dt)
  -- What turned up and is no longer on the floor was eaten (the user can
  -- also take an item away in the viewer, which counts here too).
  metrics.food_eaten = metrics.food_spawned - foodPos.size
end
