--[[
The floor that every world here shares (the default world beside it, and the
example worlds of worlds/, whose lib/grid.lua is a link to this file): cells,
the things on them and the lists the viewer reads, the placement rules,
distance fields searched the way an agent walks, and an agent's step along
them. A world loads it from the lib/ folder beside itself:

  local here = debug.getinfo(1, "S").source:match("^@(.*[/\\])") or ""
  local Grid = dofile(here .. "lib/grid.lua")

Cells. The floor's cells are the whole numbers 1..20 on x and z. They are
numbered on a grid one cell wider on every side, whose border is always
blocked, so that a search needs no bounds checks: Grid.Key(x, z) is a cell's
number, Grid.Cell(key) its x and z.

Walks. A grid step is 1 cell and a diagonal step 1.4 (standing for the
square root of 2), and a diagonal is taken only where both side cells are
free, so a walk never cuts a wall's or a fixture's corner.

No randomness: neighbours are visited in a fixed order, so the same floor
gives the same paths.
]]

local floor, sqrt, min, ceil = math.floor, math.sqrt, math.min, math.ceil

local Grid = { SIZE = 20 }

local SIZE = Grid.SIZE
local ROW = SIZE + 2
local CELLS = ROW * ROW
Grid.CELLS = CELLS

local function Key(x, z) return z * ROW + x + 1 end
Grid.Key = Key

local CELL_X, CELL_Z = {}, {}
for z = 0, SIZE + 1 do
  for x = 0, SIZE + 1 do
    CELL_X[Key(x, z)], CELL_Z[Key(x, z)] = x, z
  end
end
Grid.cellX, Grid.cellZ = CELL_X, CELL_Z

function Grid.Cell(key) return CELL_X[key], CELL_Z[key] end
function Grid.OnFloor(x, z) return x >= 1 and x <= SIZE and z >= 1 and z <= SIZE end

-- Fixed order (+x, -x, +z, -z) keeps paths deterministic.
local OFFSETS = { 1, -1, ROW, -ROW }
Grid.OFFSETS = OFFSETS

local SIDES = { { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 } }  -- OFFSETS as (x, z)

-- The cells beside (x, z) on the floor, in the fixed order, as keys.
function Grid.Beside(x, z)
  local cells = {}
  for _, d in ipairs(SIDES) do
    if Grid.OnFloor(x + d[1], z + d[2]) then cells[#cells + 1] = Key(x + d[1], z + d[2]) end
  end
  return cells
end

-- Floors -------------------------------------------------------------------

-- A floor: lists maps each kind (food, water, caffeine, wall) to the global
-- list the viewer reads; occupant[c] is what stands on cell c (a kind or a
-- fixture's name) and entryAt[c] the list entry there. blocked[c] is true
-- where an agent cannot walk, and version counts its changes. fields are the
-- floor's distance fields, which it keeps in step with blocked.
function Grid.NewFloor(lists)
  local f = { lists = lists, occupant = {}, entryAt = {}, blocked = {}, version = 0, fields = {},
              searchesLeft = 0, searches = {}, searchPool = {}, searchNext = 1 }
  for c = 1, CELLS do f.blocked[c] = not Grid.OnFloor(CELL_X[c], CELL_Z[c]) end
  return f
end

local BLOCKED = 1 / 0  -- a field's mark where no walk goes

local function SetBlocked(f, c, blocked)
  f.blocked[c] = blocked
  local m = blocked and BLOCKED or 0
  local fields = f.fields
  for i = 1, #fields do fields[i].mark[c] = m end
  f.version = f.version + 1
end

-- The contract's globals for a world: empty lists, the fixtures and the
-- agent where places says ({ fridge = { x, z }, sink = .., bed = ..,
-- player = .. }), the needs as given and playerState 0. Returns the floor
-- over the lists, with the fixtures on it (fixtures: their pairs by name).
function Grid.NewWorld(places, startHunger, startThirst, startTired)
  foodPos, waterPos, caffeinePos, wallPos = { size = 0 }, { size = 0 }, { size = 0 }, { size = 0 }
  fridgePos, sinkPos, bedPos, playerPos = places.fridge, places.sink, places.bed, places.player
  hunger, thirst, tired, playerState = startHunger, startThirst, startTired, 0
  local f = Grid.NewFloor({ food = foodPos, water = waterPos, caffeine = caffeinePos, wall = wallPos })
  f.fixtures = { fridge = fridgePos, sink = sinkPos, bed = bedPos }
  for _, name in ipairs({ "fridge", "sink", "bed" }) do Grid.AddFixture(f, name, f.fixtures[name]) end
  return f
end

-- A fixture (fridge, sink, bed) stands on its pair's cell and blocks it.
-- Returns the cell.
function Grid.AddFixture(f, name, pos)
  local c = Key(pos[1], pos[2])
  f.occupant[c] = name
  SetBlocked(f, c, true)
  return c
end

function Grid.Blocked(f, x, z)
  if not Grid.OnFloor(x, z) then return true end
  return f.blocked[Key(x, z)]
end

-- What stands on (x, z): a kind, a fixture's name or nil; and its entry.
function Grid.ThingAt(f, x, z)
  local c = Key(x, z)
  return f.occupant[c], f.entryAt[c]
end

-- Appends an item or a wall to its list, keeping size equal to the entries,
-- and returns the entry: { x, z, cell = key, left = left }, left being what
-- an item holds for a world that uses items up bit by bit.
function Grid.Put(f, kind, x, z, left)
  local c = Key(x, z)
  local entry = { x, z, cell = c, left = left }
  local list = f.lists[kind]
  list.size = list.size + 1
  list[list.size] = entry
  f.occupant[c], f.entryAt[c] = kind, entry
  if kind == "wall" then SetBlocked(f, c, true) end
  return entry
end

-- Takes an entry off its list and its cell; table.remove closes the gap, so
-- the entries stay 1..size. Safe to call again for an entry already gone:
-- the list and the cell are only touched while the entry is still on them.
function Grid.Remove(f, kind, entry)
  if entry.removed then return end
  entry.removed = true
  local list = f.lists[kind]
  for i = 1, list.size do
    if list[i] == entry then
      table.remove(list, i)
      list.size = list.size - 1
      break
    end
  end
  if f.entryAt[entry.cell] == entry then
    f.occupant[entry.cell], f.entryAt[entry.cell] = nil, nil
    if kind == "wall" then SetBlocked(f, entry.cell, false) end
  end
end

-- Takes the item or wall off (x, z): its kind, or nil when there is none.
function Grid.Take(f, x, z)
  local kind, entry = Grid.ThingAt(f, x, z)
  if not entry then return nil end
  Grid.Remove(f, kind, entry)
  return kind
end

local PLACE_NAMES = { food = "AddFood", water = "AddWater", caffeine = "AddCaffeine", wall = "AddWall" }
local OCCUPANT_NAMES = { food = "food", water = "water", caffeine = "caffeine", wall = "a wall",
                         fridge = "the fridge", sink = "the sink", bed = "the bed" }

local function Shown(v)
  return type(v) == "number" and string.format("%g", v) or tostring(v)
end

local function Refuse(kind, x, z, reason)
  print(string.format("%s(%s, %s) refused: %s", PLACE_NAMES[kind], Shown(x), Shown(z), reason))
end

-- What the placement functions do: the cell under (x, z) (the host passes
-- the picked point + 0.5, so flooring gives the cell; NaN fails every
-- comparison and is off the floor), one thing per cell, the same kind again
-- takes it away, and no wall on a cell the agent covers (covers(key), if
-- given). Every refusal prints one line. Returns the new entry (holding
-- left, see Grid.Put), true when an entry was taken away, or nil when
-- refused.
function Grid.Place(f, kind, x, z, covers, left)
  local cx, cz = floor(tonumber(x) or 0 / 0), floor(tonumber(z) or 0 / 0)
  if not (cx >= 1 and cx <= SIZE and cz >= 1 and cz <= SIZE) then
    Refuse(kind, x, z, "off the floor")
    return nil
  end
  local c = Key(cx, cz)
  local here = f.occupant[c]
  if here == kind then
    Grid.Remove(f, kind, f.entryAt[c])
    return true
  end
  if here then
    Refuse(kind, x, z, OCCUPANT_NAMES[here] .. " is there")
    return nil
  end
  if kind == "wall" and covers and covers(c) then
    Refuse(kind, x, z, "the agent is there")
    return nil
  end
  return Grid.Put(f, kind, cx, cz, left)
end

-- Defines AddFood, AddWater, AddCaffeine and AddWall by the rules of
-- Grid.Place. covers(key) says whether the agent covers a cell; changed(),
-- if given, hears of every change to the floor.
function Grid.DefinePlacements(f, covers, changed)
  local function Placer(kind)
    return function(x, z)
      if Grid.Place(f, kind, x, z, covers) and changed then changed() end
    end
  end
  AddFood, AddWater, AddCaffeine, AddWall = Placer("food"), Placer("water"), Placer("caffeine"), Placer("wall")
end

-- Distance fields ----------------------------------------------------------

-- A distance field: the walk from its source cells to every cell. A grid
-- step costs STRAIGHT, a diagonal one DIAGONAL; 7 / 5 = 1.4 stands for the
-- square root of 2 (1.414): integer costs let the search keep its open cells
-- in buckets by distance (Dial's method, a ring of DIAGONAL + 1 buckets)
-- instead of a heap.
-- mark[c] is BLOCKED where the agent cannot walk; a search gives every cell
-- it reaches base + distance, with a base above any mark of the searches
-- before, so one comparison tells a cell not reached yet. Every field keeps
-- its own marks; order lists the cells reached, nearest first, size of them.
local STRAIGHT, DIAGONAL = 5, 7
local RING = DIAGONAL + 1
local BASE_STEP = 8192 -- more than any distance on the floor

-- A field of floor f. Its arrays are sized here, so that no search has to
-- grow them (and makes no garbage), unless `small`: then its buckets grow
-- as a search needs them, for the many fields of Grid.Search.
function Grid.NewField(f, small)
  local field = { floor = f, mark = {}, order = {}, ring = {}, counts = {}, base = 0, size = 0,
                  fillKey = nil, fillVersion = -1, open = 0, distance = 0 }
  for c = 1, CELLS do field.mark[c], field.order[c] = f.blocked[c] and BLOCKED or 0, 0 end
  for r = 1, RING do
    field.ring[r], field.counts[r] = {}, 0
    if not small then
      for i = 1, CELLS do field.ring[r][i] = 0 end
    end
  end
  f.fields[#f.fields + 1] = field
  return field
end

-- Begins a search from sources (keys); Fill carries it on. key names the
-- search, so that Grid.Ready knows when it is the one asked for.
local function StartFill(field, key, sources)
  field.base = field.base + BASE_STEP
  field.fillKey, field.fillVersion = key, field.floor.version
  local base, mark, ring, counts = field.base, field.mark, field.ring, field.counts
  for r = 1, RING do counts[r] = 0 end  -- an abandoned search may leave some
  local open = 0
  for i = 1, #sources do
    local s = sources[i]
    if mark[s] < base then
      mark[s], open = base, open + 1
      counts[1] = counts[1] + 1
      ring[1][counts[1]] = s
    end
  end
  field.open, field.size, field.distance = open, 0, 0
end
Grid.StartFill = StartFill

-- Whether the search has settled c: every cell nearer than the distance it
-- has reached is settled.
local function Settled(field, c)
  local m = field.mark[c]
  return m >= field.base and m < field.base + field.distance
end

-- Whether the search is complete, or has settled the cells stop and stop2
-- (an agent's), which is all that a walk to the sources needs.
local function Done(field, stop, stop2)
  if field.open == 0 then return true end
  return stop ~= nil and Settled(field, stop) and (stop2 == nil or Settled(field, stop2))
end

-- Settles cells by distance, bucket by bucket, until budget cells are
-- settled or the search is Done. A local, called as Fill below, so that a
-- benchmark's watch on upvalues counts the searches.
local function Fill(field, budget, stop, stop2)
  local base, mark, order, ring, counts = field.base, field.mark, field.order, field.ring, field.counts
  local open, settled, d = field.open, field.size, field.distance
  local limit = settled + budget
  while open > 0 and settled < limit do
    if stop and mark[stop] < base + d and mark[stop] >= base and
       (stop2 == nil or (mark[stop2] < base + d and mark[stop2] >= base)) then
      break
    end
    local slot = d % RING + 1
    local count = counts[slot]
    if count > 0 then
      local bucket = ring[slot]
      counts[slot] = 0
      open = open - count
      local here = base + d
      local straight, diagonal = here + STRAIGHT, here + DIAGONAL
      -- Pushes go to two other buckets only: their counts stay local.
      local sSlot, dSlot = (d + STRAIGHT) % RING + 1, (d + DIAGONAL) % RING + 1
      local sBucket, dBucket = ring[sSlot], ring[dSlot]
      local sCount, dCount = counts[sSlot], counts[dSlot]
      for i = 1, count do
        local c = bucket[i]
        if mark[c] == here then  -- else reached again more cheaply since
          settled = settled + 1
          order[settled] = c
          local e, w, n, s = c + 1, c - 1, c + ROW, c - ROW
          local me, mw, mn, ms = mark[e], mark[w], mark[n], mark[s]
          if me ~= BLOCKED then
            if me < base or me > straight then mark[e], sCount = straight, sCount + 1; sBucket[sCount] = e end
            if mn ~= BLOCKED then
              local m = mark[n + 1]
              if m ~= BLOCKED and (m < base or m > diagonal) then
                mark[n + 1], dCount = diagonal, dCount + 1; dBucket[dCount] = n + 1
              end
            end
            if ms ~= BLOCKED then
              local m = mark[s + 1]
              if m ~= BLOCKED and (m < base or m > diagonal) then
                mark[s + 1], dCount = diagonal, dCount + 1; dBucket[dCount] = s + 1
              end
            end
          end
          if mw ~= BLOCKED then
            if mw < base or mw > straight then mark[w], sCount = straight, sCount + 1; sBucket[sCount] = w end
            if mn ~= BLOCKED then
              local m = mark[n - 1]
              if m ~= BLOCKED and (m < base or m > diagonal) then
                mark[n - 1], dCount = diagonal, dCount + 1; dBucket[dCount] = n - 1
              end
            end
            if ms ~= BLOCKED then
              local m = mark[s - 1]
              if m ~= BLOCKED and (m < base or m > diagonal) then
                mark[s - 1], dCount = diagonal, dCount + 1; dBucket[dCount] = s - 1
              end
            end
          end
          if mn ~= BLOCKED and (mn < base or mn > straight) then
            mark[n], sCount = straight, sCount + 1; sBucket[sCount] = n
          end
          if ms ~= BLOCKED and (ms < base or ms > straight) then
            mark[s], sCount = straight, sCount + 1; sBucket[sCount] = s
          end
        end
      end
      open = open + (sCount - counts[sSlot]) + (dCount - counts[dSlot])
      counts[sSlot], counts[dSlot] = sCount, dCount
    end
    d = d + 1
  end
  field.open, field.size, field.distance = open, settled, d
end
Grid.Fill = Fill

-- Cells walked from the field's sources to c, a diagonal step counting 1.4,
-- or nil when the search did not reach it.
function Grid.Steps(field, c)
  local m = field.mark[c]
  if m < field.base or m == BLOCKED then return nil end
  return (m - field.base) / STRAIGHT
end
local Steps = Grid.Steps

-- Cells a budgeted search settles at a time: a search of the whole floor
-- spreads over four of them, which bounds the cost of a frame.
local FILL_BUDGET = 120

-- Whether field is up to date for key (searched from sources since the
-- floor last changed, and far enough to settle stop and stop2 if given),
-- searching on if it is not and the floor's searchesLeft allows: each call
-- that searches spends one, for FILL_BUDGET cells. A world sets
-- searchesLeft to bound the searches of a frame.
function Grid.Ready(field, key, sources, stop, stop2)
  local f = field.floor
  if field.fillVersion ~= f.version or field.fillKey ~= key then
    if f.searchesLeft <= 0 then return false end
    StartFill(field, key, sources)
  elseif Done(field, stop, stop2) then
    return true
  elseif f.searchesLeft <= 0 then
    return false
  end
  f.searchesLeft = f.searchesLeft - 1
  Fill(field, FILL_BUDGET, stop, stop2)
  return Done(field, stop, stop2)
end

-- Fields Grid.Search keeps: an agent that walks far keeps searching to new
-- cells, and each field holds a few kilobytes.
local MAX_SEARCHES = 32
local ONE = {}

-- The field of the walks to the cell at key, searched whole (or, given
-- stop, until it has settled that cell) and kept until the floor changes;
-- the oldest kept gives way to a new one. Read it with Grid.Steps (a search
-- cut at stop knows only the cells up to its distance); treat it as
-- read-only.
function Grid.Search(f, key, stop)
  local field = f.searches[key]
  if not field then
    local pool = f.searchPool
    if #pool < MAX_SEARCHES then
      field = Grid.NewField(f, true)
      pool[#pool + 1] = field
    else
      field = pool[f.searchNext]
      f.searchNext = f.searchNext % MAX_SEARCHES + 1
      f.searches[field.fillKey] = nil
    end
    f.searches[key] = field
  end
  if field.fillVersion ~= f.version or field.fillKey ~= key then
    ONE[1] = key
    StartFill(field, key, ONE)
  end
  if not Done(field, stop) then Fill(field, CELLS, stop) end
  return field
end

-- The nearest of the keys that the field reached, and its steps; nil when
-- none was reached.
function Grid.Nearest(field, keys)
  local best, steps = nil, nil
  for _, k in ipairs(keys) do
    local d = Steps(field, k)
    if d and (steps == nil or d < steps) then best, steps = k, d end
  end
  return best, steps
end

-- Walkers -------------------------------------------------------------------

-- How well a move of (mx, mz) points at (tx, tz) from cell c.
local function Aim(c, mx, mz, tx, tz)
  local dx, dz = tx - CELL_X[c], tz - CELL_Z[c]
  return (mx * dx + mz * dz) / sqrt(mx * mx + mz * mz)
end

local DIAGONALS = { { 1, ROW }, { 1, -ROW }, { -1, ROW }, { -1, -ROW } }

-- The next cell from c down the field towards its sources, and the step's
-- length: of the steps that lie on a shortest walk (a diagonal only with
-- both side cells free), the one that points most nearly at (tx, tz), so a
-- walk runs straight instead of in an L. nil at a source or off the field.
function Grid.NextCell(field, c, tx, tz)
  local mark, blocked = field.mark, field.floor.blocked
  local m = mark[c]
  local best, bestAim, length = nil, nil, 1
  for _, d in ipairs(DIAGONALS) do
    local a, b = d[1], d[2]
    if mark[c + a + b] == m - DIAGONAL and not blocked[c + a] and not blocked[c + b] then
      local aim = Aim(c, a, b / ROW, tx, tz)
      if best == nil or aim > bestAim then best, bestAim, length = c + a + b, aim, sqrt(2) end
    end
  end
  for _, offset in ipairs(OFFSETS) do
    if mark[c + offset] == m - STRAIGHT then
      local a = (offset == 1 or offset == -1) and offset or 0
      local aim = Aim(c, a, (offset - a) / ROW, tx, tz)
      if best == nil or aim > bestAim then best, bestAim, length = c + offset, aim, 1 end
    end
  end
  return best, length
end

-- An agent that walks cell to cell: at the cell it stands on or leaves, to
-- the cell it steps into, progress 0..1 along a step of stepLength cells (1,
-- or the square root of 2 on a diagonal). A step once begun is finished.
function Grid.NewWalker(x, z)
  return { at = Key(x, z), to = nil, stepLength = 1, progress = 0 }
end

-- Whether the walker's box covers c: its cell, and while it steps the cell
-- ahead and, on a diagonal, the two side cells.
function Grid.Covers(w, c)
  local at, to = w.at, w.to
  if c == at or c == to then return true end
  if not to or w.stepLength == 1 then return false end
  local dx = CELL_X[to] - CELL_X[at]
  return c == at + dx or c == to - dx
end

-- Walks toward the cell goal (a key) for h seconds at speed cells a second,
-- down the goal's field (kept until the floor changes, so it follows walls
-- placed meanwhile). "there" once it stands on goal, "walking", or "stuck"
-- when no walk leads there.
function Grid.WalkTo(f, w, goal, speed, h)
  while true do
    if w.to then
      w.progress = w.progress + speed * h / w.stepLength
      if w.progress < 1 then return "walking" end
      h = (w.progress - 1) * w.stepLength / speed
      w.at, w.to, w.progress = w.to, nil, 0
    end
    if w.at == goal then return "there" end
    if f.blocked[goal] then return "stuck" end
    local field = Grid.Search(f, goal, w.at)
    if not Steps(field, w.at) then return "stuck" end
    w.to, w.stepLength = Grid.NextCell(field, w.at, CELL_X[goal], CELL_Z[goal])
    if not w.to then return "stuck" end
    if h <= 0 then return "walking" end
  end
end

-- Writes the walker's place, between two cells while it steps, into pos.
function Grid.Publish(w, pos)
  local x, z = CELL_X[w.at], CELL_Z[w.at]
  if w.to then
    local p = w.progress
    x = x + (CELL_X[w.to] - x) * p
    z = z + (CELL_Z[w.to] - z) * p
  end
  pos[1], pos[2] = x, z
end

-- Clocks --------------------------------------------------------------------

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
  if not (dt >= 0) then dt = 0 end  -- also NaN
  local backlog = min(clock.backlog + min(dt, PAUSE), PAUSE)
  local run = min(backlog, CATCH_UP)
  clock.backlog = backlog - run
  local n = ceil(run / clock.step - 1e-9)
  return n, n > 0 and run / n or 0
end

return Grid
