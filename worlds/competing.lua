--[[
competing.lua: two needs, one fridge that serves them one at a time.

What it shows: dithering, and the commitment that cures it. The fridge is
the only source of food and drink (the sink is out of order), and it hands
out one thing at a time: changing over from food to drink or back takes
SETUP_SECONDS, during which neither need is served. Hunger and thirst rise at
much the same rate, so whichever is served, the other soon overtakes it. The
agent changes over when the other need is higher by more than SWITCH_MARGIN,
or when the served need is down to 0 and the other wants seeing to. With a
margin of 0 it keeps changing over, losing SETUP_SECONDS each time; with a
large one it finishes what it started. Tiredness rises slowly and is seen to
in the bed. playerState: 5 food and 6 drink (walking to the fridge, changing
over to, or taking it), 7 rest, 0 idle. Items are scenery here.

Try:
  make run WORLD=worlds/competing.lua and watch the labels of the heads-up
  display: "Hunger" and "Thirst" take turns turning green.
  build/tendwell-sim --script worlds/competing.lua --set SWITCH_MARGIN=0 --summary
  build/tendwell-sim --script worlds/competing.lua --set SWITCH_MARGIN=0.4 --summary
  tools/sweep.sh -y goal_switches_per_min worlds/competing.lua SWITCH_MARGIN 0 0.05 0.1 0.15 0.2 0.3 0.4 0.5 -- --seconds 600
  build/tendwell-sim --check --script worlds/competing.lua
]]

local here = debug.getinfo(1, "S").source:match("^@(.*[/\\])") or ""
local Grid = dofile(here .. "lib/grid.lua")

SWITCH_MARGIN = 0.15
SETUP_SECONDS = 2
SERVE_RATE = 0.2      -- per second off the need being served
HUNGER_RISE = 1 / 40
THIRST_RISE = 1 / 35
TIRED_RISE = 1 / 300
REST_RATE = 0.1
WANT = 0.4
WALK_SPEED = 2.5

local house = Grid.NewWorld({ fridge = { 6, 10 }, sink = { 3, 18 }, bed = { 16, 10 }, player = { 11, 10 } },
                            0.3, 0.35, 0.1)

local STATE = { hunger = 5, thirst = 6, tired = 7 }
stateNames = { [0] = "idle", [5] = "food", [6] = "drink", [7] = "rest" }
local OTHER = { hunger = "thirst", thirst = "hunger" }

local walker = Grid.NewWalker(playerPos[1], playerPos[2])
local mode = "idle"           -- idle, walking, fridge, bed
local goal = nil              -- the need being seen to
local target = nil            -- the cell walked to
local setupLeft = 0           -- seconds still to change over
local clock = Grid.NewClock(1 / 30)

local needs = {}

local function Clamp01(v)
  v = tonumber(v) or 0
  if v ~= v or v < 0 then return 0 end
  return v > 1 and 1 or v
end

-- Walks to the free cell beside a fixture that is nearest along the path.
local function Head(need, fixture)
  local search = Grid.Search(house, walker.at)
  target = Grid.Nearest(search, Grid.Beside(fixture[1], fixture[2]))
  goal = target and need or nil
  mode = target and "walking" or "idle"
end

local function Choose()
  local best, level = nil, WANT
  for _, name in ipairs({ "hunger", "thirst", "tired" }) do
    if needs[name] >= level then best, level = name, needs[name] end
  end
  if best == "tired" then
    Head("tired", bedPos)
  elseif best then
    Head(best, fridgePos)
    setupLeft = SETUP_SECONDS
  else
    mode, goal = "idle", nil
  end
end

-- At the fridge: change over, or serve, and decide whether to go on.
local function AtFridge(h)
  local other = OTHER[goal]
  if setupLeft > 0 then
    setupLeft = setupLeft - h
  else
    needs[goal] = Clamp01(needs[goal] - SERVE_RATE * h)
  end
  local done = needs[goal] <= 0
  if needs[other] > needs[goal] + SWITCH_MARGIN or (done and needs[other] >= WANT) then
    goal, setupLeft = other, SETUP_SECONDS
  elseif done then
    Choose()
  end
end

local function Advance(h)
  local served = (mode == "fridge" and setupLeft <= 0 or mode == "bed") and goal or nil
  if served ~= "hunger" then needs.hunger = Clamp01(needs.hunger + HUNGER_RISE * h) end
  if served ~= "thirst" then needs.thirst = Clamp01(needs.thirst + THIRST_RISE * h) end
  if served ~= "tired" then needs.tired = Clamp01(needs.tired + TIRED_RISE * h) end

  if mode == "fridge" then
    AtFridge(h)
  elseif mode == "bed" then
    needs.tired = Clamp01(needs.tired - REST_RATE * h)
    if needs.tired <= 0 then Choose() end
  elseif mode == "walking" then
    local result = Grid.WalkTo(house, walker, target, WALK_SPEED, h)
    if result == "there" then
      mode = goal == "tired" and "bed" or "fridge"
    elseif result == "stuck" then
      Choose()
    end
  elseif walker.to then
    Grid.WalkTo(house, walker, walker.to, WALK_SPEED, h)
  else
    Choose()
  end
end

function Update(dt)
  for _, name in ipairs({ "hunger", "thirst", "tired" }) do needs[name] = Clamp01(_G[name]) end
  local steps, h = Grid.Tick(clock, dt)
  for _ = 1, steps do Advance(h) end
  hunger, thirst, tired = needs.hunger, needs.thirst, needs.tired
  Grid.Publish(walker, playerPos)
  playerState = goal and STATE[goal] or 0
end

-- A changed floor may change the way: a walk under way looks for it again.
Grid.DefinePlacements(house, function(key) return Grid.Covers(walker, key) end, function()
  if mode == "walking" then Head(goal, goal == "tired" and bedPos or fridgePos) end
end)
