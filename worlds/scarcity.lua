--[[
scarcity.lua: food runs out, and the fridge restocks slowly.

What it shows: a world that makes things on its own and a resource that is
used up. The fridge feeds nobody directly: every RESTOCK_SECONDS it puts one
food item on a free cell beside itself, while fewer than STOCK_MAX stand
there. An item the agent eats is gone (PORTION off hunger). Hunger rises
faster than a restock every 20 s can keep up with, so the agent eats
whatever appears, and when there is nothing it looks after its other needs
or waits (playerState 1). The sink and the bed work as usual.

Try:
  make run WORLD=worlds/scarcity.lua and watch the items beside the fridge
  (top left) come and go; place food (key 1) and see it eaten.
  How scarce is too scarce? Sweep the restock time:
    tools/sweep.sh -y hunger_mean worlds/scarcity.lua RESTOCK_SECONDS 5 10 15 20 30 40 -- --seconds 600
  build/tendwell-sim --script worlds/scarcity.lua --set RESTOCK_SECONDS=60 --summary
  build/tendwell-sim --check --script worlds/scarcity.lua
]]

local here = debug.getinfo(1, "S").source:match("^@(.*[/\\])") or ""
local Grid = dofile(here .. "lib/grid.lua")
local Agent = dofile(here .. "lib/agent.lua")(Grid)

RESTOCK_SECONDS = 20
STOCK_MAX = 2
HUNGER_RISE = 1 / 50
THIRST_RISE = 1 / 70
TIRED_RISE = 1 / 150
WALK_SPEED = 2.5
WANT = 0.4
USE_RATE = 0.25
PORTION = 0.35

local house = Grid.NewWorld({ fridge = { 3, 3 }, sink = { 18, 3 }, bed = { 18, 18 }, player = { 10, 10 } },
                            0.3, 0.2, 0.1)
-- No fridge among what serves: only the items it makes feed the agent.
local agent = Agent.New(house, { sink = "thirst", bed = "tired" })
Agent.DefinePlacements(agent)

local SHELF = Grid.Beside(fridgePos[1], fridgePos[2])  -- where the fridge puts its food
local sinceRestock = 0
local clock = Grid.NewClock(1 / 30)

local function Restock()
  local stocked, free = 0, nil
  for _, key in ipairs(SHELF) do
    local thing = Grid.ThingAt(house, Grid.Cell(key))
    if thing == "food" then
      stocked = stocked + 1
    elseif not thing and not free and not Agent.Covers(agent, key) then
      free = key
    end
  end
  if stocked < STOCK_MAX and free then
    Grid.Put(house, "food", Grid.Cell(free))
    Agent.FloorChanged(agent)
  end
end

Grid.Put(house, "food", Grid.Cell(SHELF[1]))

function Update(dt)
  -- The restocking keeps the agent's time: a slow frame's seconds are run
  -- over this Update and the next ones, as the agent runs them.
  local steps, h = Grid.Tick(clock, dt)
  sinceRestock = sinceRestock + steps * h
  while sinceRestock >= RESTOCK_SECONDS do
    sinceRestock = sinceRestock - RESTOCK_SECONDS
    Restock()
  end
  Agent.Update(agent, dt)
end
