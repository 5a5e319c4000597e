--[[
template.lua: the smallest complete world. Copy this file to start your own.

What it shows: every global the viewer reads and every function it calls,
each with a comment on what the viewer does with it. The agent's needs rise;
at 0.5 it walks to the fixture for the most pressing one (fridge: hunger,
sink: thirst, bed: tiredness) and uses it until the need is 0. It steps
greedily, one cell at a time, around nothing: a wall in its way stops it.
Items are scenery, except that the agent eats, drinks or takes whatever it
steps on.

Try:
  make run WORLD=worlds/template.lua, and put a wall (key 4) in the agent's
  way: it stops behind it. worlds/house.lua shows the way round.
  build/tendwell-sim --script worlds/template.lua --summary
  build/tendwell-sim --script worlds/template.lua --set THIRST_RISE=0.05 --summary
  build/tendwell-sim --check --script worlds/template.lua
]]

-- Tuning numbers. Globals, not locals, so that tendwell-sim --set NAME=VALUE
-- can vary them; they are read when used, not copied at load.
HUNGER_RISE = 1 / 90   -- per second
THIRST_RISE = 1 / 60
TIRED_RISE = 1 / 150
USE_RATE = 0.25        -- a fixture takes this much off its need per second
WALK_SPEED = 2         -- cells per second

-- Lists: a table with `size` and the entries 1..size, each a pair { x, z }.
-- The viewer draws exactly `size` entries: keep it equal to the entries.
foodPos = { size = 0 }      -- food items
waterPos = { size = 0 }     -- water items
caffeinePos = { size = 0 }  -- caffeine items
wallPos = { size = 0 }      -- wall blocks

-- Pairs: { x, z }. Cells are centred on the whole numbers 1..20.
fridgePos = { 3, 3 }
sinkPos = { 18, 3 }
bedPos = { 18, 18 }
playerPos = { 10, 10 }      -- the agent; fractions put it between cells

-- Numbers: the heads-up display's bars (1 is a full bar) and the agent's
-- state: 5 lights the "Hunger" label, 6 "Thirst", 7 "Tired".
hunger = 0.2
thirst = 0.3
tired = 0.1
playerState = 0

-- Optional: a label for each playerState code. The viewer ignores it;
-- tendwell-sim's tools use it in traces, summaries and plots.
stateNames = { [0] = "idle", [5] = "food", [6] = "drink", [7] = "rest" }

-- Optional: why the agent does what it does, one line, changed when its
-- choice changes. The viewer ignores it; tendwell-sim --explain prints it.
explain = "idle: no need at 0.5 or more"

-- The world's own state: locals, which the viewer never sees.
local FIXTURE_FOR = { hunger = fridgePos, thirst = sinkPos, tired = bedPos }
local STATE_FOR = { hunger = 5, thirst = 6, tired = 7 }
local ITEM_NEED = { food = "hunger", water = "thirst", caffeine = "tired" }
local LISTS = { food = foodPos, water = waterPos, caffeine = caffeinePos, wall = wallPos }

local goal = nil              -- the need being looked after
local x, z = 10, 10           -- the cell the agent stands on or leaves
local toX, toZ = nil, nil     -- the cell it steps into
local progress = 0            -- 0..1 along the step

local function Clamp01(v)
  if v ~= v or v < 0 then return 0 end
  return v > 1 and 1 or v
end

-- The entry of a list on a cell, and its index.
local function Find(list, cx, cz)
  for i = 1, list.size do
    if list[i][1] == cx and list[i][2] == cz then return list[i], i end
  end
  return nil
end

-- Off the floor, a fixture or a wall. Written so that NaN, which fails every
-- comparison, counts as off the floor.
local function Blocked(cx, cz)
  if not (cx >= 1 and cx <= 20 and cz >= 1 and cz <= 20) then return true end
  for _, p in ipairs({ fridgePos, sinkPos, bedPos }) do
    if p[1] == cx and p[2] == cz then return true end
  end
  return Find(wallPos, cx, cz) ~= nil
end

-- Removing an entry: table.remove closes the gap, and size follows.
local function Remove(list, index)
  table.remove(list, index)
  list.size = list.size - 1
end

-- Whatever item the agent stands on helps its need at once and is gone.
local function TakeItemsHere()
  for kind, need in pairs(ITEM_NEED) do
    local entry, index = Find(LISTS[kind], x, z)
    if entry then
      Remove(LISTS[kind], index)
      _G[need] = Clamp01(_G[need] - 0.4)
    end
  end
end

-- Beside a fixture: one step from it along x or z.
local function Beside(p)
  return toX == nil and math.abs(p[1] - x) + math.abs(p[2] - z) == 1
end

-- One greedy step toward a fixture, along its longer axis first; none when
-- both ways are blocked.
local function StepToward(p)
  local dx, dz = p[1] - x, p[2] - z
  local alongX = { dx > 0 and 1 or dx < 0 and -1 or 0, 0 }
  local alongZ = { 0, dz > 0 and 1 or dz < 0 and -1 or 0 }
  local first, second = alongX, alongZ
  if math.abs(dz) > math.abs(dx) then first, second = alongZ, alongX end
  for _, d in ipairs({ first, second }) do
    if (d[1] ~= 0 or d[2] ~= 0) and not Blocked(x + d[1], z + d[2]) then
      toX, toZ = x + d[1], z + d[2]
      return
    end
  end
end

-- The most pressing need at 0.5 or more, or nil.
local function MostPressing()
  local need, top = nil, 0.5
  for _, name in ipairs({ "hunger", "thirst", "tired" }) do
    if _G[name] >= top then need, top = name, _G[name] end  -- _G[name]: the global of that name
  end
  return need
end

local function Advance(h)
  local using = goal ~= nil and Beside(FIXTURE_FOR[goal]) and goal or nil
  if using ~= "hunger" then hunger = Clamp01(hunger + HUNGER_RISE * h) end
  if using ~= "thirst" then thirst = Clamp01(thirst + THIRST_RISE * h) end
  if using ~= "tired" then tired = Clamp01(tired + TIRED_RISE * h) end
  if using then
    _G[using] = Clamp01(_G[using] - USE_RATE * h)
    if _G[using] <= 0 then
      goal = nil
      explain = "idle: no need at 0.5 or more"
    end
    return
  end
  if toX then  -- a step once begun is finished
    progress = progress + WALK_SPEED * h
    if progress < 1 then return end
    x, z, toX, toZ, progress = toX, toZ, nil, nil, 0
    TakeItemsHere()
  end
  if not goal then
    goal = MostPressing()
    if goal then explain = string.format("%s: the most pressing need at 0.5 or more (%.2f)", goal, _G[goal]) end
  end
  if goal and not Beside(FIXTURE_FOR[goal]) then StepToward(FIXTURE_FOR[goal]) end
end

-- Called once a frame with the seconds since the last frame, and 0. The
-- first frame's dt spans the viewer's whole start-up and can be seconds, so
-- dt is cut to a quarter of a second and run in short steps: nothing jumps.
function Update(dt, zero)
  dt = math.min(tonumber(dt) or 0, 0.25)
  if not (dt > 0) then return end
  local steps = math.ceil(dt / (1 / 30))
  for _ = 1, steps do Advance(dt / steps) end
  playerPos[1] = x + ((toX or x) - x) * progress
  playerPos[2] = z + ((toZ or z) - z) * progress
  playerState = goal and STATE_FOR[goal] or 0
end

-- Called for the keys 1..4 and the menu with the point under the pointer +
-- 0.5: math.floor of each gives the cell. One thing per cell; placing a kind
-- where it already is takes it away; a point off the floor is refused.
local function Place(kind, px, pz)
  local cx, cz = math.floor(tonumber(px) or -1), math.floor(tonumber(pz) or -1)
  local list = LISTS[kind]
  local entry, index = Find(list, cx, cz)
  if entry then
    Remove(list, index)
    return
  end
  local taken = Blocked(cx, cz) or (kind == "wall" and (cx == x and cz == z or cx == toX and cz == toZ))
  for _, other in pairs(LISTS) do taken = taken or Find(other, cx, cz) ~= nil end
  if taken then
    print(string.format("%s at (%s, %s): the cell is taken or off the floor", kind, tostring(px), tostring(pz)))
    return
  end
  list.size = list.size + 1
  list[list.size] = { cx, cz }
end

function AddFood(px, pz) Place("food", px, pz) end
function AddWater(px, pz) Place("water", px, pz) end
function AddCaffeine(px, pz) Place("caffeine", px, pz) end
function AddWall(px, pz) Place("wall", px, pz) end
