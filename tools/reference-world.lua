--[[
The reference planner: the default world (Data/Scripts/AgentWorld.lua) with
its decisions replaced by a deep search, as a floor to measure the agent
against. Everything else is the default world's own: the needs and their
rates, walking, using, caffeine, collapses, the walls and the walks around
them. Only what the agent chooses differs. It is far too slow for a frame
and meant for tendwell-sim:

  tools/world-figures.sh --urgency --script tools/reference-world.lua open maze line

At every stop (and after a wait, a collapse or a change of the world) it
searches sequences of stops up to REFERENCE_HORIZON seconds ahead: the
fridge, the sink, the bed, the nearest items of each kind, or a short wait
where it stands. Each stop is walked to as the agent walks (its distance
fields) and used as the world uses it (until the need is at 0 or the item
is empty; caffeine at once). A sequence costs what the runner's fair measure
charges over the horizon: the discomfort of the three needs (the mean of
their urgency 0.25 n + 0.75 n^3 above that of the comfort level WANT)
integrated, plus REFERENCE_EFFORT for each second walked; a sequence in
which tiredness reaches 1 before the bed costs more than any that does not. It takes the first stop of the cheapest
sequence, walks there and uses it to the end, and searches again.

The search is a beam over time: partial sequences are kept by where they
stand and in time slots of REFERENCE_SLOT seconds, at most REFERENCE_BEAM in
each, the best by cost so far plus their urgency carried over to the slot's
end and a further REFERENCE_LOOK seconds.

The default world is found from this file's own path, or from the working
directory; AGENT_WORLD names it otherwise.
]]

-- Globals, for --set, or for a script that sets them before it loads this one.
REFERENCE_HORIZON = REFERENCE_HORIZON or 300  -- seconds searched ahead
REFERENCE_BEAM = REFERENCE_BEAM or 6          -- partial sequences kept per place and slot
REFERENCE_SLOT = REFERENCE_SLOT or 1          -- seconds a slot spans
REFERENCE_LOOK = REFERENCE_LOOK or 20         -- seconds a partial sequence's urgency is carried on
REFERENCE_ITEMS = REFERENCE_ITEMS or 3        -- nearest items of each kind searched
REFERENCE_EFFORT = REFERENCE_EFFORT or 0.01   -- cost of a second's walk, as the fair measure charges it

local source = debug.getinfo(1, "S").source
local here = source:match("^@(.*)[/\\][^/\\]*$") or "tools"
local world = dofile(dofile(here .. "/lib/default_world.lua")(source))
local agent, needs, adverts, caffeine = world.agent, world.needs, world.adverts, world.caffeine
local Steps, StartFill, Fill = world.Steps, world.StartFill, world.Fill
local floor, min, max = math.floor, math.min, math.max

local NEED_INDEX = { hunger = 1, thirst = 2, tired = 3 }
local KINDS = { "food", "water", "caffeine" }
local WAITS = { 3, 10, 30 }  -- seconds of standing still the search may choose
local MIN_USE = 0.02      -- a stop whose need is under this is not worth a stop
local COLLAPSE_COST = 1e6 -- above any sequence without a collapse

-- The rules as the world reads them now.
local RISE = { 0, 0, 0 }
local LINEAR, CUBIC, SPEED, COMFORT, FLOOR, EFFORT = 0, 0, 0, 0, 0, 0

local function Urgency(n) return LINEAR * n + CUBIC * n * n * n end
local function Discomfort(n) return n > COMFORT and Urgency(n) - FLOOR or 0 end

-- Discomfort integrated over T seconds of a need moving linearly from n0 to
-- n1: the urgency above the comfort level's, over the part spent above it.
local function Area(n0, n1, T)
  local d = n1 - n0
  if d < 1e-12 and d > -1e-12 then return T * Discomfort(n0) end
  local lo, hi = min(n0, n1), max(n0, n1)
  if hi <= COMFORT then return 0 end
  if lo < COMFORT then lo = COMFORT end
  local time = T * (hi - lo) / math.abs(d)
  return time * (LINEAR * (lo + hi) / 2 + CUBIC * (hi ^ 4 - lo ^ 4) / (4 * (hi - lo)) - FLOOR)
end

-- A need rising at slope for T seconds, held at 1: its level after, the
-- urgency integrated, and the seconds until it reached 1 (nil if it did not).
local function RiseOf(n, slope, T)
  if T <= 0 then return n, 0, nil end
  local n1 = n + slope * T
  if n1 <= 1 then return n1, Area(n, n1, T), nil end
  local reach = slope > 0 and max(0, (1 - n) / slope) or 0
  return 1, Area(n, 1, reach) + (T - reach), reach
end

-- Tiredness and boost T seconds on, not served: the level, the boost left,
-- the urgency integrated and the seconds until it reached 1, if it did.
local function TiredOn(tr, boost, T)
  if boost <= 0 then
    local n, a, reach = RiseOf(tr, RISE[3], T)
    return n, 0, a, reach
  end
  local slow = RISE[3] * caffeine.slowdown
  if T < boost then
    local n, a, reach = RiseOf(tr, slow, T)
    return n, boost - T, a, reach
  end
  local n, a, reach = RiseOf(tr, slow, boost)
  if reach then return 1, 0, a + (T - boost), reach end
  n = min(1, n + caffeine.crash)
  local n2, a2, reach2 = RiseOf(n, RISE[3], T - boost)
  if n >= 1 then reach2 = 0 end
  return n2, 0, a + a2, reach2 and boost + reach2
end

-- A node: where the sequence stands (a stop's index, 0 for the start), its
-- time, the needs and boost then, the urgency integrated so far (the mean
-- of the three needs), the items it has used up and its first move.
local function Node(from)
  return { loc = from.loc, t = from.t, h = from.h, th = from.th, tr = from.tr, boost = from.boost,
           cost = from.cost, used = from.used, first = from.first, collapsed = false }
end

-- A need served at rate for T seconds: where it ends, and its area.
local function FallOf(need, rate, T)
  local after = max(0, need - rate * T)
  return after, Area(need, after, T)
end

-- Plays a node T seconds on, clipped at the horizon, with the stop's need
-- (1..3, or nil) served at rate meanwhile. A collapse ends the sequence.
local function Play(node, T, served, rate, horizon)
  if node.t + T > horizon then T = horizon - node.t end
  if T <= 0 then return end
  local h, th, tr, boost = node.h, node.th, node.tr, node.boost
  local ah, at, ar, reach
  if served == 1 then h, ah = FallOf(h, rate, T) else h, ah = RiseOf(h, RISE[1], T) end
  if served == 2 then th, at = FallOf(th, rate, T) else th, at = RiseOf(th, RISE[2], T) end
  if served == 3 then
    tr, ar = FallOf(tr, rate, T)
    boost = max(0, boost - T)
  else
    tr, boost, ar, reach = TiredOn(tr, boost, T)
  end
  local area = (ah + at + ar) / 3
  node.h, node.th, node.tr, node.boost = h, th, tr, boost
  if reach then
    -- Collapsed: the rest of the horizon counts at the worst, and more.
    node.collapsed = true
    node.cost = node.cost + area + COLLAPSE_COST + (horizon - node.t - reach)
    node.t = horizon
    return
  end
  node.cost, node.t = node.cost + area, node.t + T
end

-- Distance fields of items' cells, searched whole and kept until the walls
-- change.
local itemFields, fieldPool, poolNext = {}, {}, 1
local ONE = {}

local function Complete(field, key, sources)
  if field.fillVersion ~= world.BlockedVersion() or field.fillKey ~= key then StartFill(field, key, sources) end
  Fill(field, world.cells)
  return field
end

local function ItemField(cell)
  local field = itemFields[cell]
  if not field then
    if #fieldPool < 24 then
      field = world.NewField()
      fieldPool[#fieldPool + 1] = field
    else
      field = fieldPool[poolNext]
      poolNext = poolNext % #fieldPool + 1
      for c, f in pairs(itemFields) do
        if f == field then itemFields[c] = nil end
      end
    end
    itemFields[cell] = field
  end
  ONE[1] = cell
  return Complete(field, cell, ONE)
end

-- The stops a search weighs: the fixtures and the nearest items of each
-- kind from where the agent stands, with their walks between each other.
local function Stops(origin)
  local stops = {}
  for _, fixture in ipairs(world.fixtures) do
    stops[#stops + 1] = { kind = fixture.kind, thing = fixture, need = NEED_INDEX[fixture.need],
                          rate = adverts[fixture.kind].rate,
                          field = Complete(fixture.field, "sides", fixture.sides), sides = fixture.sides }
  end
  for _, kind in ipairs(KINDS) do
    local list, found = world.lists[kind], {}
    for i = 1, list.size do
      local entry = list[i]
      local d = Steps(ItemField(entry.cell), origin)
      if d then found[#found + 1] = { entry = entry, d = d } end
    end
    table.sort(found, function(a, b) return a.d < b.d or (a.d == b.d and a.entry.cell < b.entry.cell) end)
    for i = 1, min(REFERENCE_ITEMS, #found) do
      local entry = found[i].entry
      stops[#stops + 1] = { kind = kind, thing = entry, cell = entry.cell, need = NEED_INDEX[adverts[kind].need],
                            rate = adverts[kind].rate, field = ItemField(entry.cell), bit = 2 ^ (#stops) }
    end
  end
  -- walk[i][j]: cells from stop i (0: the origin) to stop j, or false.
  local walk = { [0] = {} }
  for j, stop in ipairs(stops) do walk[0][j] = Steps(stop.field, origin) or false end
  for i, from in ipairs(stops) do
    walk[i] = {}
    for j, to in ipairs(stops) do
      local best = false
      if i == j then
        best = 0
      elseif from.cell then
        best = Steps(to.field, from.cell) or false
      else
        for _, side in ipairs(from.sides) do
          local d = Steps(to.field, side)
          if d and (not best or d < best) then best = d end
        end
      end
      walk[i][j] = best
    end
  end
  return stops, walk
end

local function Used(node, stop)
  return stop.bit and floor(node.used / stop.bit) % 2 == 1
end

local function MeanDiscomfort(node) return (Discomfort(node.h) + Discomfort(node.th) + Discomfort(node.tr)) / 3 end

-- The cheapest sequence's first move and cost: a stop's index, or a wait
-- (negative: minus its seconds); nil when nothing can be done at all.
local function Search()
  local G = _G
  RISE[1], RISE[2], RISE[3] = G.HUNGER_RISE, G.THIRST_RISE, G.TIRED_RISE
  LINEAR, SPEED, COMFORT, EFFORT = G.URGENCY_LINEAR, G.WALK_SPEED, G.WANT, REFERENCE_EFFORT
  CUBIC = 1 - LINEAR
  FLOOR = Urgency(COMFORT)
  local horizon, beam, slot, look = REFERENCE_HORIZON, REFERENCE_BEAM, REFERENCE_SLOT, REFERENCE_LOOK
  local origin = world.Origin()
  local stops, walk = Stops(origin)
  local root = { loc = 0, t = 0, h = needs.hunger, th = needs.thirst, tr = needs.tired, boost = agent.boostLeft,
                 cost = 0, used = 0, first = false, collapsed = false }
  -- The step under way is finished first.
  Play(root, world.OriginDelay(), nil, 0, horizon)
  local slots = {}
  local best

  local function Leaf(node)
    if node.first and (best == nil or node.cost < best.cost) then best = node end
  end

  local function Insert(node, after)
    if node.t >= horizon then return Leaf(node) end
    local index = max(floor(node.t / slot), after + 1)
    local row = slots[index]
    if not row then
      row = {}
      slots[index] = row
    end
    local kept = row[node.loc]
    if not kept then
      kept = {}
      row[node.loc] = kept
    end
    node.score = node.cost + MeanDiscomfort(node) * ((index + 1) * slot - node.t + look)
    local worst
    for i = 1, #kept do
      local other = kept[i]
      -- The same state reached another way: keep the cheaper.
      if other.used == node.used and math.abs(other.t - node.t) < 0.25 and math.abs(other.h - node.h) < 0.01 and
         math.abs(other.th - node.th) < 0.01 and math.abs(other.tr - node.tr) < 0.01 then
        if node.score < other.score then kept[i] = node end
        return
      end
      if worst == nil or other.score > kept[worst].score then worst = i end
    end
    if #kept < beam then
      kept[#kept + 1] = node
    elseif node.score < kept[worst].score then
      kept[worst] = node
    end
  end

  local function Expand(node, index)
    local levels = { node.h, node.th, node.tr }
    for j, stop in ipairs(stops) do
      local steps = walk[node.loc][j]
      local usable = steps and not Used(node, stop)
      if usable and steps == 0 and stop.kind ~= "caffeine" and levels[stop.need] < MIN_USE then usable = false end
      if usable then
        local child = Node(node)
        child.loc, child.first = j, node.first or j
        Play(child, steps / SPEED, nil, 0, horizon)
        child.cost = child.cost + EFFORT * steps / SPEED
        if not child.collapsed and child.t < horizon then
          if stop.kind == "caffeine" then
            child.th = min(1, child.th + caffeine.thirst)
            child.tr, child.boost = max(0, child.tr - caffeine.relief), caffeine.boost
            child.used = child.used + stop.bit
          else
            local amount = stop.need == 1 and child.h or stop.need == 2 and child.th or child.tr
            -- An item is searched once per sequence, as it stands now.
            if stop.bit then
              amount = min(amount, stop.thing.left)
              child.used = child.used + stop.bit
            end
            Play(child, amount / stop.rate, stop.need, stop.rate, horizon)
          end
        end
        Insert(child, index)
      end
    end
    for _, seconds in ipairs(WAITS) do
      local child = Node(node)
      child.first = node.first or -seconds
      Play(child, seconds, nil, 0, horizon)
      Insert(child, index)
    end
  end

  Expand(root, -1)
  local last = floor(horizon / slot)
  for index = 0, last do
    local row = slots[index]
    if row then
      for loc = 0, #stops do
        local kept = row[loc]
        if kept then
          for i = 1, #kept do Expand(kept[i], index) end
        end
      end
      slots[index] = nil
    end
  end
  if not best then return nil end
  return best.first, best.cost, stops
end

-- The world's own decisions, replaced -----------------------------------------

local clock, waitUntil = 0, -1

local function Describe(first, stops)
  if first < 0 then return string.format("wait %g s", -first) end
  return stops[first].kind
end

local function Plan()
  local first, cost, stops = Search()
  if first == nil then
    agent.goal, agent.mode = nil, "waiting"
    explain = "reference: nothing can be done"
    return true
  end
  local text = string.format("reference: %s, mean urgency %.4f over the next %g s", Describe(first, stops),
                             cost / REFERENCE_HORIZON, REFERENCE_HORIZON)
  if cost >= COLLAPSE_COST then text = text .. " (a collapse cannot be avoided)" end
  explain = text
  if first < 0 then
    agent.goal = nil
    agent.mode = max(needs.hunger, needs.thirst, needs.tired) < _G.WANT and "idle" or "deferring"
    waitUntil = clock - first
    return true
  end
  local stop = stops[first]
  agent.goal = { kind = stop.kind, thing = stop.thing, cell = stop.cell, state = adverts[stop.kind].state }
  agent.mode = "walking"
  return true
end

-- A goal is walked to and used to the end; between goals, a wait runs out
-- unless the world changes.
world.decider.Decide = function(sticky)
  if sticky and agent.goal then return true end
  if not agent.worldChanged and clock < waitUntil then return true end
  waitUntil = -1
  return Plan()
end

world.decider.Reconsider = function() return true end

local WorldUpdate = Update
function Update(dt)
  local seconds = tonumber(dt)
  if seconds and seconds > 0 then clock = clock + min(seconds, 60) end
  WorldUpdate(dt)
end
