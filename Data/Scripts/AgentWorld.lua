--[[
Tendwell's default world: one agent looking after three needs on a 20 x 20
floor, with a fridge, a sink, a bed and whatever the user places.

Floor. Cells are centred on the whole numbers 1..20 on x and z. Every
placement function floors its two arguments to find the cell, so the host's
x + 0.5, z + 0.5 lands on the cell under the pointer.

Needs. hunger, thirst and tired run from 0 (satisfied) to 1 (critical) and
rise every second: thirst is full after 60 s, hunger after 90 s, tiredness
after 150 s. They live in the globals the host reads and are read back at the
start of every Update, so a wrapper script may set start values.

What helps (ADVERTS below). The fridge feeds, the sink gives drink and the
bed gives rest, each until the need is at 0. A food or water item holds a
portion of 0.5 that is used up; an interrupted meal leaves the rest on the
item. Caffeine takes 0.35 off tiredness at once, costs 0.1 thirst, slows the
rise of tiredness to 30 % for 40 s and ends with a crash of 0.08; it is only
sought at tiredness 0.5 or more and not again within 60 s. Effects apply over
the time of use (except caffeine's), and the need being served does not rise
meanwhile.

Choosing. Each reachable option scores the drop in urgency it brings, where
urgency is need^3 (convex, so an urgent need dominates), divided by
1 + steps / 8, steps being the walk along the shortest path. The agent acts
on a score of at least 0.02. It commits: a new choice must beat the current
one by 30 % plus 0.01. It chooses afresh when an action ends, when its target
goes or becomes unreachable, and when a need not being served turns critical
(0.85); it weighs a change at every cell it reaches and whenever the world
changes.

Moving. 2.5 cells a second, cell to cell on the 4-connected grid, along a
shortest path (breadth-first, neighbours in a fixed order) that avoids walls
and fixtures; fixtures are used from a free neighbouring cell, items from
their own cell. A step once begun is finished (or turned back when a new path
starts by going back), so the agent never stops between cells. One Update
simulates at most 0.25 s, in sub-steps of at most 1/30 s: a long frame, like
the first one that spans start-up, cannot carry the agent through a wall.

Placement. One thing per cell. Placing a kind where that kind already is
removes it. Anything else on an occupied cell is refused, and so is a wall
on the agent's cell (both cells while it steps) and any point off the floor.
Every refusal prints one line.

When nothing that helps can be reached the agent waits and tries again as the
world changes. At tiredness 1 it collapses where it stands and recovers
slowly to 0.5. Hunger and thirst stay at 1 and it keeps looking.

No randomness; lists are walked in order, so the same placements at the same
times give the same run.

playerState:
  0  idle: no need is worth a walk yet
  1  waiting: a need is at 0.5 or more but nothing that helps can be reached
  2  collapsed: asleep on the spot after tiredness reached 1
  5  food: walking to or eating at the fridge or a food item
  6  drink: walking to or drinking at the sink or a water item
  7  rest: walking to or sleeping in the bed, or walking to caffeine
]]

local floor = math.floor

local SIZE = 20

local RISE = { hunger = 1 / 90, thirst = 1 / 60, tired = 1 / 150 }
local NEED_NAMES = { "hunger", "thirst", "tired" }
local START_NEEDS = { hunger = 0.15, thirst = 0.2, tired = 0.1 }

local WALK_SPEED = 2.5          -- cells per second
local MAX_FRAME = 0.25          -- longest stretch one Update simulates
local MAX_STEP = 1 / 30         -- longest sub-step
local THINK_PERIOD = 0.25       -- how often an idle or waiting agent looks again
local DISTANCE_SCALE = 8        -- steps that halve an option's score
local MIN_SCORE = 0.02
local SWITCH_FACTOR = 1.3
local SWITCH_MARGIN = 0.01
local CRITICAL = 0.85
local WANT = 0.5                -- below this, having nothing to do is idleness
local COLLAPSE_RECOVERY = 0.03  -- per second
local COLLAPSE_WAKE = 0.5

-- What each fixture and item does for which need. Fixtures serve at `rate`
-- per second until the need is 0; items hold a `portion` used at `rate`.
local ADVERTS = {
  fridge = { need = "hunger", state = 5, rate = 0.2 },
  sink = { need = "thirst", state = 6, rate = 0.35 },
  bed = { need = "tired", state = 7, rate = 0.1 },
  food = { need = "hunger", state = 5, rate = 0.25, portion = 0.5 },
  water = { need = "thirst", state = 6, rate = 0.35, portion = 0.5 },
  caffeine = { need = "tired", state = 7, relief = 0.35, thirst = 0.1, minTired = 0.5,
               boost = 40, slowdown = 0.3, crash = 0.08, cooldown = 60 },
}

local STATE_CODES = { idle = 0, waiting = 1, collapsed = 2 }

-- Published world. The host reads these every frame; they stay tables.
foodPos = { size = 0 }
waterPos = { size = 0 }
caffeinePos = { size = 0 }
wallPos = { size = 0 }
fridgePos = { 3, 3 }
sinkPos = { 18, 3 }
bedPos = { 18, 18 }
playerPos = { 10, 10 }
hunger = START_NEEDS.hunger
thirst = START_NEEDS.thirst
tired = START_NEEDS.tired
playerState = 0

local LISTS = { food = foodPos, water = waterPos, caffeine = caffeinePos, wall = wallPos }
local PLACE_NAMES = { food = "AddFood", water = "AddWater", caffeine = "AddCaffeine", wall = "AddWall" }
local OCCUPANT_NAMES = { food = "food", water = "water", caffeine = "caffeine", wall = "a wall",
                         fridge = "the fridge", sink = "the sink", bed = "the bed" }

-- Grid --------------------------------------------------------------------

-- Cells are numbered on a grid one cell wider on every side, whose border is
-- permanently blocked, so the path search needs no bounds checks.
local ROW = SIZE + 2
local function Cell(x, z) return z * ROW + x + 1 end

local CELL_X, CELL_Z = {}, {}
for z = 0, SIZE + 1 do
  for x = 0, SIZE + 1 do
    CELL_X[Cell(x, z)], CELL_Z[Cell(x, z)] = x, z
  end
end

-- Fixed order (+x, -x, +z, -z) keeps paths deterministic.
local OFFSETS = { 1, -1, ROW, -ROW }

local occupant = {}  -- cell -> "wall", an item kind or a fixture name
local entryAt = {}   -- cell -> the list entry of the wall or item there

-- mark[c] is BLOCKED where the agent cannot walk. The path search gives
-- every cell it reaches base + distance, with a base above any mark of the
-- searches before, so one comparison tells a cell still to visit.
local BLOCKED = 1 / 0  -- infinity
local mark = {}
for c = 1, Cell(SIZE + 1, SIZE + 1) do
  local x, z = CELL_X[c], CELL_Z[c]
  mark[c] = (x < 1 or x > SIZE or z < 1 or z > SIZE) and BLOCKED or 0
end
local blockedVersion = 0

local function SetBlocked(c, blocked)
  mark[c] = blocked and BLOCKED or 0
  blockedVersion = blockedVersion + 1
end

local FIXTURES = {
  { kind = "fridge", pos = fridgePos },
  { kind = "sink", pos = sinkPos },
  { kind = "bed", pos = bedPos },
}
for _, fixture in ipairs(FIXTURES) do
  fixture.cell = Cell(fixture.pos[1], fixture.pos[2])
  occupant[fixture.cell] = fixture.kind
  SetBlocked(fixture.cell, true)
end

-- Distance field: breadth-first from one origin cell, redone only when the
-- origin or the walls change. queue[1..fieldSize] lists the reached cells in
-- order of distance.
local BASE_STEP = 1024  -- more than any distance on the floor
local queue = {}
local fieldBase, fieldOrigin, fieldVersion, fieldSize = 0, nil, -1, 0

local function RefreshField(origin)
  if origin == fieldOrigin and blockedVersion == fieldVersion then return end
  fieldBase = fieldBase + BASE_STEP
  fieldOrigin, fieldVersion = origin, blockedVersion
  local base, mark, queue = fieldBase, mark, queue
  local right, left, up, down = OFFSETS[1], OFFSETS[2], OFFSETS[3], OFFSETS[4]
  mark[origin] = base
  queue[1] = origin
  local head, tail = 1, 1
  while head <= tail do
    local c = queue[head]
    head = head + 1
    local m = mark[c] + 1
    local n = c + right
    if mark[n] < base then mark[n], tail = m, tail + 1; queue[tail] = n end
    n = c + left
    if mark[n] < base then mark[n], tail = m, tail + 1; queue[tail] = n end
    n = c + up
    if mark[n] < base then mark[n], tail = m, tail + 1; queue[tail] = n end
    n = c + down
    if mark[n] < base then mark[n], tail = m, tail + 1; queue[tail] = n end
  end
  fieldSize = tail
end

-- Steps from the origin to c, or nil when the search did not reach it.
local function Steps(c)
  local m = mark[c]
  if m < fieldBase or m == BLOCKED then return nil end
  return m - fieldBase
end

-- The first cell after origin on a shortest path to target (reached): walk
-- back from target, one step nearer at a time, neighbours in fixed order.
local function NextStep(target)
  local c, m = target, mark[target]
  while m > fieldBase + 1 do
    m = m - 1
    for _, offset in ipairs(OFFSETS) do
      if mark[c + offset] == m then
        c = c + offset
        break
      end
    end
  end
  return c
end

-- The nearest reachable free neighbour of a fixture, and its distance.
local function UseCell(fixture)
  local best, bestSteps = nil, nil
  for _, offset in ipairs(OFFSETS) do
    local n = fixture.cell + offset
    local steps = Steps(n)
    if steps and (bestSteps == nil or steps < bestSteps) then best, bestSteps = n, steps end
  end
  return best, bestSteps
end

-- Agent -------------------------------------------------------------------

local needs = { hunger = hunger, thirst = thirst, tired = tired }

local agent = {
  at = Cell(10, 10),   -- the cell it stands on or steps away from
  to = nil,            -- the cell it steps into, if stepping
  progress = 0,        -- 0..1 along the step
  mode = "idle",       -- idle, waiting, walking, using, collapsed
  goal = nil,          -- { kind, entry (items) or fixture, cell to use it from }
  collapsePending = false,
  boostLeft = 0,
  caffeineCooldown = 0,
  critical = { hunger = false, thirst = false, tired = false },
  thinkIn = 0,
  worldChanged = false,
  decideFree = false,
}

local function Origin() return agent.to or agent.at end

local function Clamp01(v)
  if v ~= v or v < 0 then return 0 end
  if v > 1 then return 1 end
  return v
end

local function Urgency(level) return level * level * level end

local function Relief(level, amount)
  local after = level - amount
  if after < 0 then after = 0 end
  return Urgency(level) - Urgency(after)
end

-- The drop in urgency an option brings once reached.
local function Benefit(kind, entry)
  local advert = ADVERTS[kind]
  local level = needs[advert.need]
  if advert.portion then return Relief(level, entry.left) end
  if kind == "caffeine" then
    if level < advert.minTired or agent.caffeineCooldown > 0 then return 0 end
    local before = needs.thirst
    local cost = Urgency(Clamp01(before + advert.thirst)) - Urgency(before)
    return Relief(level, advert.relief) - cost
  end
  return Urgency(level)
end

local function Score(kind, entry, steps)
  return Benefit(kind, entry) / (1 + steps / DISTANCE_SCALE)
end

-- The best option scoring above floorScore, from the current field:
-- score, kind, entry or fixture, cell to use it from. Cells are scanned in
-- order of distance, which stops the scan once no item could win.
local function BestOption(floorScore)
  local bestScore, bestKind, bestThing, bestCell = floorScore, nil, nil, nil
  for _, fixture in ipairs(FIXTURES) do
    local cell, steps = UseCell(fixture)
    if cell then
      local s = Score(fixture.kind, fixture, steps)
      if s > bestScore then bestScore, bestKind, bestThing, bestCell = s, fixture.kind, fixture, cell end
    end
  end
  local bound = 0
  for _, name in ipairs(NEED_NAMES) do
    local u = Urgency(needs[name])
    if u > bound then bound = u end
  end
  for i = 1, fieldSize do
    local c = queue[i]
    local divisor = 1 + (mark[c] - fieldBase) / DISTANCE_SCALE
    if bound / divisor <= bestScore then break end
    local entry = entryAt[c]
    if entry then  -- walls are never reached, so this is an item
      local kind = occupant[c]
      local s = Benefit(kind, entry) / divisor
      if s > bestScore then bestScore, bestKind, bestThing, bestCell = s, kind, entry, c end
    end
  end
  return bestScore, bestKind, bestThing, bestCell
end

-- The current goal's score, or nil when it is gone or out of reach.
local function GoalScore(goal)
  if goal.fixture then
    if agent.mode == "using" then return Benefit(goal.kind, goal.fixture) end
    local cell, steps = UseCell(goal.fixture)
    if not cell then return nil end
    goal.cell = cell
    return Score(goal.kind, goal.fixture, steps)
  end
  local entry = goal.entry
  local steps = not entry.removed and Steps(entry.cell)
  if not steps then return nil end
  return Score(goal.kind, entry, steps)
end

local function IsGoal(goal, thing)
  return goal ~= nil and (goal.fixture == thing or goal.entry == thing)
end

local function SetGoal(kind, thing, cell)
  if IsGoal(agent.goal, thing) then
    agent.goal.cell = cell
    return
  end
  if ADVERTS[kind].portion or kind == "caffeine" then
    agent.goal = { kind = kind, entry = thing, cell = cell }
  else
    agent.goal = { kind = kind, fixture = thing, cell = cell }
  end
  agent.mode = "walking"
end

local function MostPressingNeed()
  local top = 0
  for _, name in ipairs(NEED_NAMES) do
    local level = needs[name]
    if level > top then top = level end
  end
  return top
end

-- sticky: keep a valid goal unless another option clearly beats it.
local function Decide(sticky)
  agent.worldChanged = false
  RefreshField(Origin())
  local goal = agent.goal
  local current = goal and GoalScore(goal)
  if current and current > 0 and sticky then
    local bar = current * SWITCH_FACTOR + SWITCH_MARGIN
    if bar < MIN_SCORE then bar = MIN_SCORE end
    local _, kind, thing, cell = BestOption(bar)
    if kind then SetGoal(kind, thing, cell) end
    return
  end
  local _, kind, thing, cell = BestOption(MIN_SCORE)
  if kind then
    SetGoal(kind, thing, cell)
  else
    agent.goal = nil
    agent.mode = MostPressingNeed() >= WANT and "waiting" or "idle"
  end
end

local function RemoveEntry(kind, entry)
  local list = LISTS[kind]
  for i = 1, list.size do
    if list[i] == entry then
      table.remove(list, i)
      break
    end
  end
  list.size = list.size - 1
  entry.removed = true
  occupant[entry.cell], entryAt[entry.cell] = nil, nil
  if kind == "wall" then SetBlocked(entry.cell, false) end
end

local function Finish()
  agent.goal = nil
  agent.mode = "idle"
  agent.decideFree = true
end

local function TakeCaffeine(entry)
  local advert = ADVERTS.caffeine
  needs.tired = Clamp01(needs.tired - advert.relief)
  needs.thirst = Clamp01(needs.thirst + advert.thirst)
  agent.boostLeft = advert.boost
  agent.caffeineCooldown = advert.cooldown
  RemoveEntry("caffeine", entry)
  Finish()
end

-- Once a decision is made: start using, take the next step, or turn back.
local function Steer()
  if agent.mode ~= "walking" then return end
  local goal = agent.goal
  RefreshField(Origin())
  if agent.to then
    if goal.cell ~= agent.to and NextStep(goal.cell) == agent.at then
      agent.at, agent.to = agent.to, agent.at
      agent.progress = 1 - agent.progress
    end
  elseif agent.at == goal.cell then
    if goal.kind == "caffeine" then TakeCaffeine(goal.entry) else agent.mode = "using" end
  else
    agent.to = NextStep(goal.cell)
  end
end

local function Collapse()
  agent.mode = "collapsed"
  agent.goal = nil
  agent.collapsePending = false
end

local function Arrive()
  if agent.collapsePending then
    Collapse()
  elseif agent.mode == "walking" then
    Decide(true)
    Steer()
  end
end

local function Walk(h)
  agent.progress = agent.progress + WALK_SPEED * h
  if agent.progress < 1 then return end
  local leftover = agent.progress - 1
  agent.at, agent.to, agent.progress = agent.to, nil, 0
  Arrive()
  if agent.to then agent.progress = leftover end
end

local function Use(h)
  local goal = agent.goal
  local advert = ADVERTS[goal.kind]
  local need = advert.need
  local amount = advert.rate * h
  if advert.portion then
    local entry = goal.entry
    if amount > entry.left then amount = entry.left end
    entry.left = entry.left - amount
    needs[need] = Clamp01(needs[need] - amount)
    if entry.left <= 1e-9 then
      RemoveEntry(goal.kind, entry)
      Finish()
    end
  else
    needs[need] = Clamp01(needs[need] - amount)
    if needs[need] <= 0 then Finish() end
  end
end

local function ServedNeed()
  if agent.mode == "collapsed" then return "tired" end
  if agent.mode == "using" then return ADVERTS[agent.goal.kind].need end
  return nil
end

local function RiseNeeds(h)
  local served = ServedNeed()
  local tiredRise = RISE.tired
  if agent.boostLeft > 0 then
    tiredRise = tiredRise * ADVERTS.caffeine.slowdown
    agent.boostLeft = agent.boostLeft - h
    if agent.boostLeft <= 0 then
      agent.boostLeft = 0
      needs.tired = Clamp01(needs.tired + ADVERTS.caffeine.crash)
    end
  end
  if agent.caffeineCooldown > 0 then
    agent.caffeineCooldown = math.max(0, agent.caffeineCooldown - h)
  end
  if served ~= "hunger" then needs.hunger = Clamp01(needs.hunger + RISE.hunger * h) end
  if served ~= "thirst" then needs.thirst = Clamp01(needs.thirst + RISE.thirst * h) end
  if served ~= "tired" then needs.tired = Clamp01(needs.tired + tiredRise * h) end

  local pursued = agent.goal and ADVERTS[agent.goal.kind].need
  for _, name in ipairs(NEED_NAMES) do
    local critical = needs[name] >= CRITICAL
    if critical and not agent.critical[name] and name ~= pursued then agent.decideFree = true end
    agent.critical[name] = critical
  end
end

local function Advance(h)
  agent.thinkIn = agent.thinkIn - h
  RiseNeeds(h)
  if needs.tired >= 1 and agent.mode ~= "collapsed" then
    if agent.to then agent.collapsePending = true else Collapse() end
  end
  if agent.mode == "collapsed" then
    needs.tired = Clamp01(needs.tired - COLLAPSE_RECOVERY * h)
    if needs.tired <= COLLAPSE_WAKE then
      agent.mode = "idle"
      agent.decideFree = true
    end
  elseif agent.mode == "using" then
    Use(h)
  elseif agent.to then
    Walk(h)
  end
end

local function Think()
  if agent.mode == "collapsed" then
    agent.worldChanged, agent.decideFree = false, false
    return
  end
  if agent.decideFree then
    agent.decideFree = false
    Decide(false)
  elseif agent.worldChanged then
    Decide(true)
  elseif (agent.mode == "idle" or agent.mode == "waiting") and agent.thinkIn <= 0 then
    Decide(false)
  else
    return
  end
  agent.thinkIn = THINK_PERIOD
  Steer()
end

local function ReadNeeds()
  for _, name in ipairs(NEED_NAMES) do
    needs[name] = Clamp01(tonumber(_G[name]) or 0)
  end
end

local function Publish()
  hunger, thirst, tired = needs.hunger, needs.thirst, needs.tired
  local x, z = CELL_X[agent.at], CELL_Z[agent.at]
  if agent.to then
    local p = agent.progress
    x = x + (CELL_X[agent.to] - x) * p
    z = z + (CELL_Z[agent.to] - z) * p
  end
  playerPos[1], playerPos[2] = x, z
  if agent.mode == "walking" or agent.mode == "using" then
    playerState = ADVERTS[agent.goal.kind].state
  else
    playerState = STATE_CODES[agent.mode]
  end
end

function Update(dt)
  ReadNeeds()
  dt = tonumber(dt) or 0
  if dt ~= dt or dt < 0 then dt = 0 end
  if dt > MAX_FRAME then dt = MAX_FRAME end
  Think()
  local steps = math.ceil(dt / MAX_STEP)
  local h = steps > 0 and dt / steps or 0
  for _ = 1, steps do
    Advance(h)
    Think()
  end
  Publish()
end

-- Placement ----------------------------------------------------------------

local function Shown(v)
  return type(v) == "number" and string.format("%g", v) or tostring(v)
end

local function Refuse(kind, x, z, reason)
  print(string.format("%s(%s, %s) refused: %s", PLACE_NAMES[kind], Shown(x), Shown(z), reason))
end

local function Place(kind, x, z)
  local cx, cz = floor(tonumber(x) or 0 / 0), floor(tonumber(z) or 0 / 0)
  if not (cx >= 1 and cx <= SIZE and cz >= 1 and cz <= SIZE) then
    Refuse(kind, x, z, "off the floor")
    return
  end
  local c = Cell(cx, cz)
  local here = occupant[c]
  if here == kind then
    RemoveEntry(kind, entryAt[c])
    agent.worldChanged = true
    return
  end
  if here then
    Refuse(kind, x, z, OCCUPANT_NAMES[here] .. " is there")
    return
  end
  if kind == "wall" and (c == agent.at or c == agent.to) then
    Refuse(kind, x, z, "the agent is there")
    return
  end
  local entry = { cx, cz, cell = c, left = ADVERTS[kind] and ADVERTS[kind].portion }
  local list = LISTS[kind]
  list.size = list.size + 1
  list[list.size] = entry
  occupant[c], entryAt[c] = kind, entry
  if kind == "wall" then SetBlocked(c, true) end
  agent.worldChanged = true
end

function AddFood(x, z) Place("food", x, z) end
function AddWater(x, z) Place("water", x, z) end
function AddCaffeine(x, z) Place("caffeine", x, z) end
function AddWall(x, z) Place("wall", x, z) end
