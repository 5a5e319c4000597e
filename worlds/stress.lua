--[[
stress.lua: the floor filled, for measuring.

What it shows: what a full floor costs the viewer and the runner. Every cell
but the fixtures' holds a food, a water and a caffeine item, each in a
quarter of the cell (1,191 items), and the lists churn: the agent walks the
whole floor row by row, and on every cell it reaches it takes the item for
its most pressing need and puts a fresh one back at the end of that list, so
the viewer reads long lists that change every second. Walls (key 4) can be
put on any free cell and the agent walks round them; the three item keys are
refused, since every cell already holds one of each. playerState is the code
of the most pressing need (5, 6 or 7).

Try:
  make run WORLD=worlds/stress.lua and read the frame rate at the top left.
  build/tendwell-sim --script worlds/stress.lua --seconds 600 --summary   (time it)
  build/tendwell-sim --check --script worlds/stress.lua
]]

local here = debug.getinfo(1, "S").source:match("^@(.*[/\\])") or ""
local Grid = dofile(here .. "lib/grid.lua")

WALK_SPEED = 4
HUNGER_RISE = 1 / 60
THIRST_RISE = 1 / 50
TIRED_RISE = 1 / 80
BITE = 0.015          -- taken off a need by the item eaten on a cell

local floorplan = Grid.NewWorld({ fridge = { 3, 3 }, sink = { 18, 3 }, bed = { 18, 18 }, player = { 1, 1 } },
                                0.5, 0.4, 0.3)

-- Each kind has its own quarter of a cell.
local KINDS = {
  { need = "hunger", list = foodPos, dx = -0.25, dz = -0.25 },
  { need = "thirst", list = waterPos, dx = 0.25, dz = -0.25 },
  { need = "tired", list = caffeinePos, dx = -0.25, dz = 0.25 },
}
local STATE = { hunger = 5, thirst = 6, tired = 7 }
stateNames = { [5] = "hungriest", [6] = "thirstiest", [7] = "tiredest" }

local function Append(list, x, z)
  list.size = list.size + 1
  list[list.size] = { x, z }
end

-- The tour: every cell, row by row, each row the other way.
local tour = {}
for z = 1, Grid.SIZE do
  for i = 1, Grid.SIZE do
    local x = z % 2 == 1 and i or Grid.SIZE + 1 - i
    if not Grid.Blocked(floorplan, x, z) then
      tour[#tour + 1] = Grid.Key(x, z)
      for _, kind in ipairs(KINDS) do Append(kind.list, x + kind.dx, z + kind.dz) end
    end
  end
end

local walker = Grid.NewWalker(playerPos[1], playerPos[2])
local nextStop = 1
local clock = Grid.NewClock(1 / 30)

local function MostPressing()
  local best = KINDS[1]
  for _, kind in ipairs(KINDS) do
    if _G[kind.need] > _G[best.need] then best = kind end
  end
  return best
end

-- The item of the most pressing need on the cell goes, and a fresh one goes
-- to the end of the list on the same spot: the list's order churns.
local function EatHere(x, z)
  local kind = MostPressing()
  local list = kind.list
  for i = 1, list.size do
    if list[i][1] == x + kind.dx and list[i][2] == z + kind.dz then
      table.remove(list, i)
      list.size = list.size - 1
      Append(list, x + kind.dx, z + kind.dz)
      _G[kind.need] = math.max(0, _G[kind.need] - BITE)
      return
    end
  end
end

local function Advance(h)
  hunger = math.min(1, hunger + HUNGER_RISE * h)
  thirst = math.min(1, thirst + THIRST_RISE * h)
  tired = math.min(1, tired + TIRED_RISE * h)
  local stop = tour[nextStop]
  local result = Grid.WalkTo(floorplan, walker, stop, WALK_SPEED, h)
  if result == "there" then EatHere(Grid.Cell(stop)) end
  if result ~= "walking" then nextStop = nextStop % #tour + 1 end  -- a walled-off stop is skipped
end

function Update(dt)
  local steps, h = Grid.Tick(clock, dt)
  for _ = 1, steps do Advance(h) end
  Grid.Publish(walker, playerPos)
  playerState = STATE[MostPressing().need]
end

local function Refuse(kind, x, z)
  print(string.format("%s at (%s, %s) refused: every cell already holds one", kind, tostring(x), tostring(z)))
end

function AddFood(x, z) Refuse("food", x, z) end
function AddWater(x, z) Refuse("water", x, z) end
function AddCaffeine(x, z) Refuse("caffeine", x, z) end
function AddWall(x, z) Grid.Place(floorplan, "wall", x, z, function(key) return Grid.Covers(walker, key) end) end
