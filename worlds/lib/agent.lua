--[[
The agent of the example worlds that need nothing special from it: three
needs that rise, and a walk along a shortest path (grid and diagonal steps,
no corner cut, as lib/grid.lua walks) to whatever helps the most pressing
one. Loaded like grid.lua:

  local Agent = dofile(here .. "lib/agent.lua")(Grid)

Needs run from 0 (satisfied) to 1 and live in the globals hunger, thirst and
tired, which are read back at every Update (so --set hunger=0.9 starts the
world hungry). At WANT or more the most pressing need is looked after: by a
fixture that serves it (from a free cell beside it, at USE_RATE a second
until the need is 0) or by an item of its kind (food for hunger, water for
thirst, caffeine for tiredness: PORTION off the need at once, and the item is
gone), whichever is nearer along the path. The world's tuning numbers are
globals, read at every Update, so tendwell-sim --set can vary them:

  HUNGER_RISE, THIRST_RISE, TIRED_RISE  per second
  WALK_SPEED                            cells per second
  WANT, USE_RATE, PORTION

playerState: 0 idle, 1 waiting (a need is at WANT or more and nothing that
helps it can be reached), 5 food, 6 drink, 7 rest: walking to or using what
helps that need. Agent.New publishes these labels as stateNames.
]]

return function(Grid)

local Agent = {}

local NEEDS = { "hunger", "thirst", "tired" }
local STATE = { hunger = 5, thirst = 6, tired = 7, idle = 0, waiting = 1 }
local ITEM_FOR = { hunger = "food", thirst = "water", tired = "caffeine" }
local FIXTURES = { "fridge", "sink", "bed" }
local STEP = 1 / 30
local THINK_PERIOD = 0.25

local function Clamp01(v)
  v = tonumber(v) or 0
  if v ~= v or v < 0 then return 0 end
  if v > 1 then return 1 end
  return v
end

-- An agent on a floor of Grid.NewWorld, standing at playerPos. serves: which
-- fixture looks after which need, e.g. { fridge = "hunger" } (a fixture left
-- out helps nothing).
function Agent.New(f, serves)
  stateNames = { [0] = "idle", [1] = "waiting", [5] = "food", [6] = "drink", [7] = "rest" }
  return {
    floor = f, pos = playerPos, serves = serves, fixtures = f.fixtures,
    walker = Grid.NewWalker(playerPos[1], playerPos[2]),
    mode = "idle", goal = nil, thinkIn = 0, changed = false, clock = Grid.NewClock(STEP),
  }
end

-- Whether the agent covers the cell at key, for the placement rule on walls.
function Agent.Covers(a, key) return Grid.Covers(a.walker, key) end

-- Call after the floor has changed: the agent looks again at its next cell.
function Agent.FloorChanged(a) a.changed = true end

-- The four placement functions by the floor's rules, the agent told of every
-- change.
function Agent.DefinePlacements(a)
  Grid.DefinePlacements(a.floor, function(key) return Agent.Covers(a, key) end, function() Agent.FloorChanged(a) end)
end

-- Options for a need: { cell = key to stand on, fixture = name } or
-- { cell = key, item = true }.
local function Options(a, need)
  local options = {}
  for _, name in ipairs(FIXTURES) do
    if a.serves[name] == need then
      local p = a.fixtures[name]
      for _, cell in ipairs(Grid.Beside(p[1], p[2])) do options[#options + 1] = { cell = cell, fixture = name } end
    end
  end
  local list = a.floor.lists[ITEM_FOR[need]]
  for i = 1, list.size do
    options[#options + 1] = { cell = list[i].cell, item = true }
  end
  return options
end

-- The nearest option for need along the path, or nil.
local function NearestOption(a, search, need)
  local best, steps = nil, nil
  for _, option in ipairs(Options(a, need)) do
    local d = Grid.Steps(search, option.cell)
    if d and (steps == nil or d < steps) then best, steps = option, d end
  end
  if best then best.need = need end
  return best
end

-- Chooses what to do: for the need `keep` if given, else for the most
-- pressing need at WANT or more that something within reach helps (the next
-- one when nothing helps the first). A need once chosen is kept until it is
-- seen to, so two needs close to each other never make the agent turn back
-- and forth.
local function Plan(a, needs, keep)
  a.changed = false
  a.thinkIn = THINK_PERIOD
  local search = Grid.Search(a.floor, a.walker.to or a.walker.at)
  local wanting = {}
  for _, name in ipairs(NEEDS) do
    if needs[name] >= WANT then wanting[#wanting + 1] = name end
  end
  table.sort(wanting, function(p, q) return needs[p] > needs[q] end)
  for _, need in ipairs(keep and { keep } or wanting) do
    local option = NearestOption(a, search, need)
    if option then
      a.mode, a.goal = "walking", option
      return
    end
  end
  a.mode, a.goal = #wanting > 0 and "waiting" or "idle", nil
end

local function Arrive(a, needs)
  local goal = a.goal
  if goal.fixture then
    a.mode = "using"
    return
  end
  local x, z = Grid.Cell(goal.cell)
  if Grid.ThingAt(a.floor, x, z) == ITEM_FOR[goal.need] then
    Grid.Take(a.floor, x, z)
    needs[goal.need] = Clamp01(needs[goal.need] - PORTION)
  end
  a.mode, a.goal = "idle", nil
  a.thinkIn = 0
end

local function Advance(a, needs, h)
  local served = a.mode == "using" and a.goal.need or nil
  needs.hunger = Clamp01(needs.hunger + (served == "hunger" and 0 or HUNGER_RISE * h))
  needs.thirst = Clamp01(needs.thirst + (served == "thirst" and 0 or THIRST_RISE * h))
  needs.tired = Clamp01(needs.tired + (served == "tired" and 0 or TIRED_RISE * h))
  a.thinkIn = a.thinkIn - h

  if a.mode == "using" then
    needs[served] = Clamp01(needs[served] - USE_RATE * h)
    if needs[served] <= 0 then a.mode, a.goal, a.thinkIn = "idle", nil, 0 end
  elseif a.mode == "walking" or a.walker.to then
    -- Between cells the agent finishes its step; at a cell it may think again.
    local goal = a.goal and a.goal.cell or a.walker.to
    local result = Grid.WalkTo(a.floor, a.walker, goal, WALK_SPEED, h)
    if result == "there" and a.goal then
      Arrive(a, needs)
    elseif result == "stuck" then
      a.changed = true
    end
  end

  if a.walker.to or a.mode == "using" then return end
  if a.mode == "walking" then
    -- The floor changed: a nearer option, or the chosen one gone or cut off.
    if a.changed then Plan(a, needs, a.goal.need) end
  elseif a.changed or a.thinkIn <= 0 then
    Plan(a, needs)
  end
end

function Agent.Update(a, dt)
  local needs = {}
  for _, name in ipairs(NEEDS) do needs[name] = Clamp01(_G[name]) end
  local steps, h = Grid.Tick(a.clock, dt)
  for _ = 1, steps do Advance(a, needs, h) end
  hunger, thirst, tired = needs.hunger, needs.thirst, needs.tired
  Grid.Publish(a.walker, a.pos)
  playerState = a.goal and STATE[a.goal.need] or STATE[a.mode]
end

return Agent

end
