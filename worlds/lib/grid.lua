--[[
The floor that the example worlds share: cells, the things on them and the
lists the viewer reads, the placement rules, shortest paths and an agent that
walks them. A world loads it from the folder beside itself:

  local here = debug.getinfo(1, "S").source:match("^@(.*[/\\])") or ""
  local Grid = dofile(here .. "lib/grid.lua")

(tools/run-world.sh stages lib/ next to the world, so this works in the
viewer as well as in tendwell-sim.)

Cells are the whole numbers 1..20 on x and z. A cell's key is z * 32 + x.
]]

local floor = math.floor

local Grid = { SIZE = 20 }

local SIZE = Grid.SIZE
local ROW = 32

-- Fixed order (+x, -x, +z, -z): the same world always takes the same path.
local NEIGHBOURS = { { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 } }

function Grid.Key(x, z) return z * ROW + x end
function Grid.Cell(key) return key % ROW, floor(key / ROW) end
function Grid.OnFloor(x, z) return x >= 1 and x <= SIZE and z >= 1 and z <= SIZE end

-- The cell under a placement's arguments (the viewer passes the picked point
-- + 0.5, so flooring gives the cell), or nil off the floor. NaN fails every
-- comparison and lands here too.
function Grid.CellAt(x, z)
  x, z = tonumber(x), tonumber(z)
  if not x or not z then return nil end
  local cx, cz = floor(x), floor(z)
  if Grid.OnFloor(cx, cz) then return cx, cz end
  return nil
end

-- A floor: lists maps each kind (food, water, caffeine, wall) to the global
-- list the viewer reads; things maps a cell's key to what stands there.
-- version counts the changes to what blocks the way; distance fields are
-- cached per floor until it changes (see Grid.Search).
function Grid.NewFloor(lists)
  return { lists = lists, things = {}, version = 0, fields = {}, cached = 0 }
end

local function Blocking(f)
  f.version = f.version + 1
  f.fields, f.cached = {}, 0
end

-- Searches kept at most: an agent that walks far keeps searching from new
-- cells, and each search holds a few kilobytes.
local MAX_CACHED = 32

-- The contract's globals for a world: empty lists, the fixtures and the
-- agent where places says ({ fridge = { x, z }, sink = .., bed = ..,
-- player = .. }), the needs as given and playerState 0. Returns the floor over
-- the lists, with the fixtures on it (fixtures: their pairs by name).
function Grid.NewWorld(places, startHunger, startThirst, startTired)
  foodPos, waterPos, caffeinePos, wallPos = { size = 0 }, { size = 0 }, { size = 0 }, { size = 0 }
  fridgePos, sinkPos, bedPos, playerPos = places.fridge, places.sink, places.bed, places.player
  hunger, thirst, tired, playerState = startHunger, startThirst, startTired, 0
  local f = Grid.NewFloor({ food = foodPos, water = waterPos, caffeine = caffeinePos, wall = wallPos })
  f.fixtures = { fridge = fridgePos, sink = sinkPos, bed = bedPos }
  for name, pos in pairs(f.fixtures) do Grid.AddFixture(f, name, pos) end
  return f
end

-- A fixture (fridge, sink, bed) stands on its pair's cell and blocks it.
function Grid.AddFixture(f, name, pos)
  f.things[Grid.Key(pos[1], pos[2])] = { kind = name, fixture = true }
  Blocking(f)
end

function Grid.Blocked(f, x, z)
  if not Grid.OnFloor(x, z) then return true end
  local thing = f.things[Grid.Key(x, z)]
  return thing ~= nil and (thing.kind == "wall" or thing.fixture == true)
end

function Grid.ThingAt(f, x, z) return f.things[Grid.Key(x, z)] end

-- Appends a thing to its list, keeping size equal to the entries.
function Grid.Put(f, kind, x, z)
  local list = f.lists[kind]
  local entry = { x, z }
  list.size = list.size + 1
  list[list.size] = entry
  f.things[Grid.Key(x, z)] = { kind = kind, entry = entry }
  if kind == "wall" then Blocking(f) end
  return entry
end

-- Takes the item or wall off a cell; table.remove closes the gap, so the
-- entries stay 1..size with nothing above. An empty cell (taken already)
-- gives nil and changes nothing.
function Grid.Take(f, x, z)
  local key = Grid.Key(x, z)
  local thing = f.things[key]
  if not thing or thing.fixture then return nil end
  local list = f.lists[thing.kind]
  for i = 1, list.size do
    if list[i] == thing.entry then
      table.remove(list, i)
      list.size = list.size - 1
      break
    end
  end
  f.things[key] = nil
  if thing.kind == "wall" then Blocking(f) end
  return thing.kind
end

local function Refuse(kind, x, z, reason)
  print(string.format("placing %s at (%s, %s) refused: %s", kind, tostring(x), tostring(z), reason))
  return false
end

-- What the placement functions do: one thing per cell, the same kind again
-- takes it away, no wall on a cell the agent is on (agentAt, agentTo: keys).
-- True when the floor changed.
function Grid.Place(f, kind, x, z, agentAt, agentTo)
  local cx, cz = Grid.CellAt(x, z)
  if not cx then return Refuse(kind, x, z, "off the floor") end
  local thing = Grid.ThingAt(f, cx, cz)
  if thing and thing.kind == kind then
    Grid.Take(f, cx, cz)
    return true
  end
  if thing then return Refuse(kind, x, z, thing.kind .. " is there") end
  local key = Grid.Key(cx, cz)
  if kind == "wall" and (key == agentAt or key == agentTo) then
    return Refuse(kind, x, z, "the agent is there")
  end
  Grid.Put(f, kind, cx, cz)
  return true
end

-- Defines AddFood, AddWater, AddCaffeine and AddWall by the rules of
-- Grid.Place. agentCells() gives the keys the agent covers; changed(), if
-- given, hears of every change to the floor.
function Grid.DefinePlacements(f, agentCells, changed)
  local function Placer(kind)
    return function(x, z)
      if Grid.Place(f, kind, x, z, agentCells()) and changed then changed() end
    end
  end
  AddFood, AddWater, AddCaffeine, AddWall = Placer("food"), Placer("water"), Placer("caffeine"), Placer("wall")
end

-- Breadth-first from the cell at key over free cells: dist[k] steps to each
-- cell reached, prev[k] the cell before it on a shortest path. Steps run
-- both ways, so the same search gives the steps from key and to key. The
-- result is cached on the floor until something that blocks the way is put
-- or taken: treat it as read-only.
function Grid.Search(f, key)
  local cached = f.fields[key]
  if cached then return cached end
  local dist, prev, queue = { [key] = 0 }, {}, { key }
  local head, tail = 1, 1
  while head <= tail do
    local c = queue[head]
    head = head + 1
    local cx, cz = Grid.Cell(c)
    for _, d in ipairs(NEIGHBOURS) do
      local nx, nz = cx + d[1], cz + d[2]
      local n = Grid.Key(nx, nz)
      if dist[n] == nil and not Grid.Blocked(f, nx, nz) then
        dist[n], prev[n] = dist[c] + 1, c
        tail = tail + 1
        queue[tail] = n
      end
    end
  end
  local search = { start = key, dist = dist, prev = prev }
  if f.cached >= MAX_CACHED then f.fields, f.cached = {}, 0 end
  f.fields[key], f.cached = search, f.cached + 1
  return search
end

-- The free cells beside a fixture or any cell, as keys.
function Grid.Beside(x, z)
  local cells = {}
  for _, d in ipairs(NEIGHBOURS) do
    if Grid.OnFloor(x + d[1], z + d[2]) then cells[#cells + 1] = Grid.Key(x + d[1], z + d[2]) end
  end
  return cells
end

-- The nearest of the keys that the search reached, and its steps; nil when
-- none was reached.
function Grid.Nearest(search, keys)
  local best, steps = nil, nil
  for _, k in ipairs(keys) do
    local d = search.dist[k]
    if d and (steps == nil or d < steps) then best, steps = k, d end
  end
  return best, steps
end

-- An agent that walks cell to cell: at the cell it stands on or leaves, to
-- the cell it steps into, progress 0..1 along the step. A step once begun is
-- finished, so the agent never stops between cells.
function Grid.NewWalker(x, z)
  return { at = Grid.Key(x, z), to = nil, progress = 0 }
end

-- The neighbour of the cell at key one step nearer to the search's start,
-- in the fixed order, or nil.
local function StepDown(search, key)
  local d = search.dist[key]
  if not d then return nil end
  local x, z = Grid.Cell(key)
  for _, n in ipairs(NEIGHBOURS) do
    local next = Grid.Key(x + n[1], z + n[2])
    if search.dist[next] == d - 1 then return next end
  end
  return nil
end

-- Walks toward the cell goal (a key) for h seconds at speed cells a second,
-- down the goal's distance field (searched once and kept until the walls
-- change, so it follows walls placed meanwhile). "there" once it stands on
-- goal, "walking", or "stuck" when no path leads there.
function Grid.WalkTo(f, w, goal, speed, h)
  while true do
    if w.to then
      w.progress = w.progress + speed * h
      if w.progress < 1 then return "walking" end
      h = (w.progress - 1) / speed
      w.at, w.to, w.progress = w.to, nil, 0
    end
    if w.at == goal then return "there" end
    local gx, gz = Grid.Cell(goal)
    local ax, az = Grid.Cell(w.at)
    if Grid.Blocked(f, gx, gz) then return "stuck" end
    if math.abs(gx - ax) + math.abs(gz - az) == 1 then
      w.to = goal  -- next door: no search
    else
      w.to = StepDown(Grid.Search(f, goal), w.at)
      if not w.to then return "stuck" end
    end
    if h <= 0 then return "walking" end
  end
end

-- Writes the walker's place, between two cells while it steps, into pos.
function Grid.Publish(w, pos)
  local x, z = Grid.Cell(w.at)
  if w.to then
    local tx, tz = Grid.Cell(w.to)
    x, z = x + (tx - x) * w.progress, z + (tz - z) * w.progress
  end
  pos[1], pos[2] = x, z
end

-- A world's clock, which runs each Update's dt in sub-steps of at most
-- `step` seconds. One Update runs at most CATCH_UP simulated seconds and
-- carries the rest over to the next, so slow frames (and the first, which
-- spans start-up) cost the world no time and no frame costs more than
-- CATCH_UP seconds of work; a frame longer than PAUSE is a pause.
local CATCH_UP, PAUSE = 10, 60

function Grid.NewClock(step) return { step = step, backlog = 0 } end

-- The sub-steps to run for a frame of dt seconds, and their length.
function Grid.Tick(clock, dt)
  dt = tonumber(dt) or 0
  if dt ~= dt or dt < 0 then dt = 0 end
  clock.backlog = math.min(clock.backlog + math.min(dt, PAUSE), PAUSE)
  local run = math.min(clock.backlog, CATCH_UP)
  clock.backlog = clock.backlog - run
  local n = math.ceil(run / clock.step - 1e-9)
  return n, n > 0 and run / n or 0
end

return Grid
