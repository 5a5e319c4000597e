-- The default world's planning functions, called as plain Lua functions on
-- states made by hand: what a plan is worth, the slack to the bed's
-- deadline, when a far bed is due and what the agent sets out on for it,
-- what a dose of caffeine is worth, and which of two water items is nearer
-- the way the agent walks.
--   lua5.1 tests/world/planning_test.lua Data/Scripts/AgentWorld.lua
-- Each case loads a fresh world; the numbers it expects are worked out here
-- from the world's tuning globals, not read from the functions it checks.

local WORLD = assert(arg[1], "usage: planning_test.lua AGENT_WORLD.lua")

local function Fail(fmt, ...) error(string.format(fmt, ...), 0) end

local function Near(got, want, what)
  if type(got) ~= "number" or math.abs(got - want) > 1e-9 then
    Fail("%s: got %s, want %.10g", what, tostring(got), want)
  end
end

local function Urgency(n) return URGENCY_LINEAR * n + (1 - URGENCY_LINEAR) * n * n * n end

-- The plan whose stops are these cells (an item's) or kinds (a fixture).
local function Find(W, plans, first, second)
  local function Is(leg, want)
    if want == nil then return leg == nil end
    return leg ~= nil and (leg.cell == want or leg.kind == want)
  end
  for _, plan in ipairs(plans) do
    if Is(plan[1], first) and Is(plan[2], second) then return plan end
  end
  Fail("no plan %s -> %s", tostring(first), tostring(second))
end

local function Place(add, x, z) add(x + 0.5, z + 0.5) end

-- The far-bed maze: corridors one cell wide between the agent and the bed.
local function FarBedMaze()
  for _, row in ipairs({ { 9, 2, 20 }, { 11, 1, 19 }, { 13, 2, 20 }, { 15, 1, 19 }, { 17, 2, 20 } }) do
    for x = row[2], row[3] do Place(AddWall, x, row[1]) end
  end
end

local function WallTheBedIn()
  for _, side in ipairs({ { 17, 18 }, { 19, 18 }, { 18, 17 }, { 18, 19 } }) do Place(AddWall, side[1], side[2]) end
end

local cases = {}
local function Case(name, run) cases[#cases + 1] = { name = name, run = run } end

Case("a meal at the fridge is worth the urgency it saves per second of walk, use and overhead", function(W)
  local s = W.NewState(0.8, 0.1, 0.1, W.Cell(10, 10))
  W.Searched(s)
  local plan = Find(W, W.Plans(s), "fridge")
  -- From (10, 10) to the fridge's side at (4, 3): six diagonal steps and one
  -- straight, 9.4 cells (thirteen in grid steps).
  Near(plan[1].steps, 9.4, "cells to the fridge")
  local walk = 9.4 / WALK_SPEED
  local atFridge = 0.8 + HUNGER_RISE * walk
  local time = walk + atFridge / FRIDGE_RATE
  -- Thirst and tiredness rise alike with and without the plan: only hunger
  -- counts, all of it saved.
  Near(plan.rate, Urgency(0.8 + HUNGER_RISE * time) / (time + PLAN_OVERHEAD), "worth of the meal")
  if not plan.fits then Fail("a meal with tiredness at 0.1 should fit") end
end)

Case("of two water items it takes the one three diagonal steps away over the one five cells straight ahead", function(W)
  Place(AddWater, 15, 10)
  Place(AddWater, 13, 13)
  local s = W.NewState(0, 0.6, 0, W.Cell(10, 10))
  W.Searched(s)
  local plans = W.Plans(s)
  local straight, diagonal = Find(W, plans, W.Cell(15, 10)), Find(W, plans, W.Cell(13, 13))
  Near(straight[1].steps, 5, "cells to the water straight ahead")
  Near(diagonal[1].steps, 4.2, "cells to the water on the diagonal")
  if not (diagonal.rate > straight.rate) then Fail("the diagonal water should be worth more") end
  local best = W.BestPlan(plans)
  if best ~= diagonal then Fail("best plan: %s, want the water at (13, 13)", W.PlanName(best)) end
end)

Case("the slack to the bed's deadline is the time to a collapse less the walk, its share and the safety", function(W)
  -- (10, 10) to the bed's side at (17, 18): seven diagonal steps and one
  -- straight.
  local walk = (7 * 1.4 + 1) / WALK_SPEED
  local margin = walk * (1 + SAFETY_SHARE) + SAFETY_SECONDS
  local slowRise = TIRED_RISE * CAFFEINE_SLOWDOWN
  local rows = {
    { what = "no boost", tired = 0.5, boost = 0, delay = 0, collapse = 0.5 / TIRED_RISE },
    { what = "half-way into a step", tired = 0.5, boost = 0, delay = 0.2, collapse = 0.5 / TIRED_RISE - 0.2 },
    { what = "a boost that ends before the collapse, and its crash", tired = 0.5, boost = CAFFEINE_BOOST,
      delay = 0, collapse = CAFFEINE_BOOST + (0.5 - slowRise * CAFFEINE_BOOST - CAFFEINE_CRASH) / TIRED_RISE },
    { what = "a boost that outlasts the tiredness left", tired = 0.99, boost = CAFFEINE_BOOST, delay = 0,
      collapse = 0.01 / slowRise },
  }
  for _, row in ipairs(rows) do
    local s = W.NewState(0, 0, row.tired, W.Cell(10, 10))
    s.boost, s.delay = row.boost, row.delay
    W.Searched(s)
    Near(W.DeadlineSlack(s, W.BedSteps(s)), row.collapse - margin, row.what)
  end
end)

Case("a far bed is due while going now still arrives before thirst fills, and a near one is not", function()
  local rows = {
    { what = "open floor", maze = false, thirst = 0.3, tired = 0.1, due = false, bedLast = false },
    { what = "open floor, tiredness high", maze = false, thirst = 0.3, tired = 0.9, due = true, bedLast = false },
    { what = "far bed", maze = true, thirst = 0.3, tired = 0.1, due = true, bedLast = true },
    { what = "far bed, too thirsty to arrive short of 1", maze = true, thirst = 0.5, tired = 0.1, due = false,
      bedLast = false },
  }
  for _, row in ipairs(rows) do
    local W = dofile(WORLD)
    if row.maze then FarBedMaze() end
    local s = W.NewState(0, row.thirst, row.tired, W.Cell(10, 10))
    W.Searched(s)
    if row.maze and not (W.BedSteps(s) / WALK_SPEED * THIRST_RISE >= FAR_BED_SHARE) then
      Fail("%s: the maze should make the bed far (%s cells)", row.what, tostring(W.BedSteps(s)))
    end
    local due, bedLast = W.Due(s)
    if due ~= row.due or bedLast ~= row.bedLast then
      Fail("%s: Due gave %s, %s; want %s, %s", row.what, tostring(due), tostring(bedLast), tostring(row.due),
           tostring(row.bedLast))
    end
  end
end)

Case("a set-out for the far bed tops up hunger and thirst both, but makes no detour for a need already met", function()
  -- At the sink in the far-bed maze, with the bed due. Thirst and hunger
  -- both part-way up: drink, eat, then the long walk. Thirst at 0 already:
  -- the meal and the bed; going back to the sink after the meal would lose
  -- more in all, though less a second, being longer.
  local rows = {
    { hunger = 0.3, thirst = 0.3, tired = 0.3, want = "sink->fridge->bed" },
    { hunger = 0.1, thirst = 0, tired = 0.38, want = "fridge->bed" },
  }
  for _, row in ipairs(rows) do
    local W = dofile(WORLD)
    FarBedMaze()
    local s = W.NewState(row.hunger, row.thirst, row.tired, W.Cell(17, 3))
    W.Searched(s)
    local plans = W.Plans(s, RISE_SHARE)
    local due, bedLast = W.Due(s)
    if not (due and bedLast) then Fail("%.2f/%.2f: the far bed should be due", row.hunger, row.thirst) end
    local best = W.BestPlan(plans, due, bedLast)
    if W.PlanName(best) ~= row.want then
      Fail("%.2f/%.2f: set out on %s, want %s", row.hunger, row.thirst, W.PlanName(best), row.want)
    end
  end
end)

Case("a dose is worth the collapse time its relief buys, weighed by the bed's distance and the last dose", function(W)
  WallTheBedIn()
  Place(AddCaffeine, 11, 10)
  local s = W.NewState(0, 0, 0.6, W.Cell(10, 10))
  W.Searched(s)
  if W.BedSteps(s) then Fail("the bed should be out of reach") end
  -- No bed: a dose counts in full; a recent one counts for less.
  Near(W.CaffeineWeight(s, 0, 0, W.Cell(11, 10)), 1, "weight with no bed")
  s.cooldown = CAFFEINE_COOLDOWN / 2
  Near(W.CaffeineWeight(s, 0, 0, W.Cell(11, 10)), 0.25, "weight half-way through the cool-down")
  s.cooldown = 0
  -- Its gain is the urgency of the tiredness it takes off, with what the
  -- boost saves less the crash.
  local plan = Find(W, W.Plans(s), W.Cell(11, 10))
  local time = 1 / WALK_SPEED
  local dose = 0.6 + TIRED_RISE * time
  local boostWorth = (1 - CAFFEINE_SLOWDOWN) * TIRED_RISE * CAFFEINE_BOOST - CAFFEINE_CRASH
  local thirstThen = THIRST_RISE * time
  local gain = Urgency(dose) - Urgency(math.max(0, dose - CAFFEINE_RELIEF - boostWorth)) +
               Urgency(thirstThen) - Urgency(thirstThen + CAFFEINE_THIRST)
  Near(plan.rate, gain / (time + PLAN_OVERHEAD), "worth of the dose")
  if not plan.fits then Fail("a dose at tiredness 0.6 should fit") end
  -- Under its relief part of a dose would be lost at 0: it is not planned.
  local early = W.NewState(0, 0, CAFFEINE_RELIEF - 0.05, W.Cell(10, 10))
  if Find(W, W.Plans(early), W.Cell(11, 10)).fits then Fail("a dose under its relief should not fit") end
end)

local failed = 0
for _, case in ipairs(cases) do
  local W = dofile(WORLD)
  local ok, message = pcall(case.run, W)
  if ok then
    print("ok     " .. case.name)
  else
    failed = failed + 1
    print("FAILED " .. case.name .. ": " .. tostring(message))
  end
end
print(string.format("%d of %d cases failed", failed, #cases))
os.exit(failed == 0 and 0 or 1)
