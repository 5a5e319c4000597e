--[[
house.lua: a house of four rooms, and an agent that finds the doors.

What it shows: a layout built by the script at start. The walls are ordinary
wallPos entries that the main chunk lays out, so the viewer and tendwell-sim
see the same house, and the agent's shortest paths (lib/grid.lua) lead
through the doorways. The kitchen (fridge) is at the top left, the bathroom
(sink) at the top right, the bedroom (bed) at the bottom right; the agent
starts in the living room at the bottom left, so every trip crosses a door.

        x 1..9         x 11..20
  z 1..9   kitchen   |  bathroom        doors: (10, 5) kitchen-bathroom
           ---  ---     ---  ---               (5, 10) kitchen-living room
  z 11..20 living    |  bedroom                (15, 10) bathroom-bedroom
                                               (10, 15) living room-bedroom

Try:
  make run WORLD=worlds/house.lua, and close a door with a wall (key 4 over
  the gap): the agent goes round by the other rooms; close both doors of a
  room and it waits (playerState 1) until you open one again (key 4 on the
  wall takes it away).
  build/tendwell-sim --script worlds/house.lua --place wall@10.5,5.5 --summary
  build/tendwell-sim --check --script worlds/house.lua
]]

local here = debug.getinfo(1, "S").source:match("^@(.*[/\\])") or ""
local Grid = dofile(here .. "lib/grid.lua")
local Agent = dofile(here .. "lib/agent.lua")(Grid)

HUNGER_RISE = 1 / 90
THIRST_RISE = 1 / 60
TIRED_RISE = 1 / 150
WALK_SPEED = 2.5
WANT = 0.5
USE_RATE = 0.25
PORTION = 0.4

local house = Grid.NewWorld({ fridge = { 3, 3 }, sink = { 18, 3 }, bed = { 18, 18 }, player = { 5, 15 } },
                            0.3, 0.45, 0.2)

-- The two walls that cross the floor, each with a doorway in either half.
local DOORS = { [Grid.Key(10, 5)] = true, [Grid.Key(5, 10)] = true, [Grid.Key(15, 10)] = true,
                [Grid.Key(10, 15)] = true }
for i = 1, Grid.SIZE do
  for _, cell in ipairs({ { 10, i }, { i, 10 } }) do
    local key = Grid.Key(cell[1], cell[2])
    if not DOORS[key] and not Grid.ThingAt(house, cell[1], cell[2]) then Grid.Put(house, "wall", cell[1], cell[2]) end
  end
end

local agent = Agent.New(house, { fridge = "hunger", sink = "thirst", bed = "tired" })
Agent.DefinePlacements(agent)

function Update(dt) Agent.Update(agent, dt) end
