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
portion of 0.5; the agent stops when the need is at 0 and leaves the rest on
the item for later (a crumb under CRUMB it finishes off). Caffeine takes 0.35 off tiredness at once, costs 0.1
thirst, slows the rise of tiredness to 30 % for 40 s and ends with a crash of
0.08. Effects apply over the time of use (except caffeine's), and the need
being served does not rise meanwhile.

Valuing. Urgency is 0.25 need + 0.75 need^3: convex, so an urgent need
dominates, with a linear part so that the last of a need still counts. A
plan is one option, or two in a row (a drink before the walk to the bed,
the sink then the fridge), or a meal and a drink and then the bed, so that
both are topped up before a long walk to it and the sleep. It is played
forward in time: the needs rise on the walk, the served one falls while in
use. Its worth is the urgency it saves by the plan's end against doing
nothing, per second of walk and use (plus 2 s, so that a trifle next door
is no bargain). Doing nothing is
charged with 30 % of the rise the needs would make meanwhile (RISE_SHARE;
all of it while a use is weighed against going on): charged in full, a
long round trip earns most for the thirst that rose on its own walk and
wins over short errands that keep every need low. Walks are reckoned as
they are walked: a grid step is 1 cell, a diagonal step 1.4.

Caffeine is not rest: its relief counts in proportion to how far the bed is
from it (its walk against 30 s) and to how pressing hunger and thirst are,
so it is taken when the bed is far or there is eating or drinking to do
first. A second dose soon after the first counts for less, smoothly. A dose
buys time until a collapse by the tiredness it takes off, so none is taken
while tiredness is under its relief, where part of it would be lost.

Deadlines. Tiredness at 1 is a collapse. The slack is the time until then,
less the walk to the bed and a safety of 12 s plus 15 % of that walk. A plan
that would leave no slack after any of its stops, or reach the bed or
caffeine without the safety, is not considered. When 10 s more of doing
nothing would leave no slack, the agent must go now: it takes the best plan
that rests on the way and still fits, which may be a drink first, so a far
bed is set out for early instead of late. When nothing fits, it makes for
the nearest rest. A bed so far that the walk alone adds FAR_BED_SHARE to
hunger or thirst is set out for sooner: as soon as waiting for the deadline
would see that need reach 1 on the way and going now would not, on a plan
that ends in the bed, so the meal or drink before it is the last thing done.
When every plan that rests would lose urgency, the one that loses least is
taken: judged per second, a loss spread over a longer plan looks smaller,
and a detour would win for its length.

Choosing. A need under WANT (0.5) costs nothing, so the agent rests until
one is about to pass it: a plan's margin is how long it could wait before a
need would reach WANT on it (at the stop that serves it, or at the plan's
end), and the agent stays put while some plan could wait more than
COMFORT_LEAD. Then it takes the best plan that keeps every need under WANT;
when none can, the one that passes WANT least, if some pass it by under
NEAR_SECONDS of rise (a bed behind a long wall: any visit leaves thirst a
little over on the way back, and the plans that put the bed off only add
walks); otherwise the best plan. A need nothing in reach serves sets no
margin. It also sets out when a rest deadline is due, or for a critical need
(0.85). No plan worth under GAIN_FLOOR (or ACT_RATE) is taken, and no spell
of rest shorter than HOLD_SECONDS is begun.

Keeping to a plan. While it walks it weighs its plan again every 0.5 s and
when the world changes. A chain's second stop, once the first is used, and a
plan taken because rest is due are committed: kept unless the world changes
or the plan stops fitting the bed's deadline. Any plan is kept HOLD_SECONDS
unless the world changes; then a rival must beat it by 30 % plus 0.005. A
stop of walk and use under HOLD_SECONDS is not planned alone, only as a
top-up before a chain's next stop. While it uses something it weighs going
on against the best rival on the same schedule: it stops early only to
escape a collapse, or for a critical need whose plan beats going on by 60 %
(a plan serves a need at either of its stops). So a placement far off does
not cut a drink short, and the first stop of a chain is not cut short for
the need of the stop that the chain has next. playerState shows the need of
the stop walked to (of a chain that begins with a brief top-up, the next
stop's), and between one goal and the next decision it stays that goal's.

Items. Of each kind the ITEMS_PER_KIND worth most for a quick look are
weighed: what the item would serve on arrival, a second of walk and use. An
item holding under CRUMB is not walked to, and one that would be left with
under CRUMB is finished off.

Moving. 2.5 cells a second along a shortest walk around walls and fixtures,
in grid steps and diagonal steps; a diagonal step only where both side cells
are free, so it never cuts a wall's or a fixture's corner. Of the steps that
lie on a shortest walk it takes the one that points most nearly at the
target, so paths run straight instead of in an L. Fixtures are used
from a free neighbouring cell, items from their own cell. A step once begun
is finished (or turned back when a new path starts by going back). The
floor, its placement rules, the walk searches and the steps are lib/grid.lua's,
the engine the example worlds of worlds/ walk on too; this file loads it from
beside itself.

Time. Every frame's dt is simulated in sub-steps of at most 1/30 s; one
Update runs at most 10 s of it and carries the rest to the next, so slow
frames do not slow the world. A frame is counted at most a minute (a longer
one is a pause). A sub-step makes at most one path search, so a frame stays
cheap; a decision that needs a fresh search waits a sub-step for it.

Placement. One thing per cell. Placing a kind where that kind already is
removes it. Anything else on an occupied cell is refused, and so is a wall
on a cell the agent covers (up to four while it steps diagonally) and any
point off the floor. Every refusal prints one line.

At tiredness 1 it collapses where it stands and recovers slowly to 0.5.
Hunger and thirst stay at 1 and it keeps looking. With no rest in reach
the collapse is a deadline: a use that a collapse would cut short is not
planned, and a need that would be wanted on waking is seen to in the last
plan that still ends before the collapse.

No randomness; lists are walked in order, so the same placements at the same
times give the same run.

playerState:
  0  idle: every need is under 0.5 and none is due for a walk yet
  1  waiting: the most pressing need is 0.5 or more and nothing that helps
     it can be reached
  2  collapsed: asleep on the spot after tiredness reached 1
  3  deferring: a need is 0.5 or more and something that helps it can be
     reached, but it is not worth the walk yet
  5  food: walking to or eating at the fridge or a food item
  6  drink: walking to or drinking at the sink or a water item
  7  rest: walking to or sleeping in the bed, or walking to caffeine
]]

local min, max = math.min, math.max

local NEED_NAMES = { "hunger", "thirst", "tired" }
local START_NEEDS = { hunger = 0.15, thirst = 0.2, tired = 0.1 }

local MAX_STEP = 1 / 30         -- longest sub-step

-- Tuning. Globals, so that tendwell-sim --set NAME=VALUE and tools/sweep.sh
-- can vary them; Update reads them again once a simulated second (ReadTuning).
HUNGER_RISE = 1 / 90            -- per second; full after 90 s
THIRST_RISE = 1 / 60
TIRED_RISE = 1 / 150
WALK_SPEED = 2.5                -- cells per second
FRIDGE_RATE = 0.2               -- hunger off per second at the fridge
SINK_RATE = 0.35                -- thirst off per second at the sink
BED_RATE = 0.1                  -- tiredness off per second in the bed
FOOD_RATE = 0.25                -- hunger off per second from a food item
WATER_RATE = 0.35               -- thirst off per second from a water item
PORTION = 0.5                   -- what a food or water item holds (items placed from then on)
CAFFEINE_RELIEF = 0.35          -- tiredness off at once
CAFFEINE_THIRST = 0.1           -- thirst added at once
CAFFEINE_BOOST = 40             -- seconds of slower tiredness
CAFFEINE_SLOWDOWN = 0.3         -- share of the usual rise during the boost
CAFFEINE_CRASH = 0.08           -- tiredness added when the boost ends
CAFFEINE_COOLDOWN = 60          -- seconds in which a second dose counts for less
COLLAPSE_RECOVERY = 0.03        -- tiredness off per second while collapsed
COLLAPSE_WAKE = 0.5             -- tiredness at which a collapse ends
URGENCY_LINEAR = 0.25           -- linear share of urgency
PLAN_OVERHEAD = 2               -- seconds added to every plan's time
ACT_RATE = 0                    -- urgency a second worth setting out for
GAIN_FLOOR = 0.0005             -- no plan worth less than this is taken, whatever is due
NEAR_SECONDS = 10               -- seconds a need may pass WANT on a plan that is nearly safe
OVERSHOOT_SECONDS = 3.5         -- seconds a need may pass WANT on a plan still counted as keeping under it
COMFORT_LEAD = 1                -- seconds a plan could still wait when the agent sets out on it
HOLD_SECONDS = 1                -- a plan is not changed sooner, unless the world is
SWITCH_FACTOR = 1.3             -- how much a rival must beat the plan walked
SWITCH_MARGIN = 0.005           -- and by how much more, in urgency a second
STAY_FACTOR = 1.6               -- how much a rival must beat going on with a use
CRITICAL = 0.85                 -- a need worth any walk
WANT = 0.5                      -- below this, having nothing to do is idleness
SAFETY_SECONDS = 12             -- tiredness kept in hand on the way to the bed
SAFETY_SHARE = 0.15             -- and this share of the walk
DUE_LEAD = 10                   -- seconds of slack at which the agent sets out
FAR_BED_SHARE = 0.5             -- hunger or thirst a walk to the bed adds that makes the bed far
CAFFEINE_BED_WALK = 30          -- seconds of walk to the bed that make caffeine half worth it
THINK_PERIOD = 0.25             -- how often an agent with nothing to do looks again
JUDGE_PERIOD = 0.5              -- how often a walk or a use is weighed again
RISE_SHARE = 0.3                -- share of the needs' rise over a plan's time that its worth is reckoned from
ITEMS_PER_KIND = 2              -- items of a kind weighed: the best by what they hold and their walk
CRUMB = 0.05                    -- an item holding less is finished off at once, or not walked to
ITEMS_LOOKED = 6                -- nearest items of a kind looked at for the best

-- Why the agent does what it does, a line of text that changes when its
-- choice does (tendwell-sim --explain prints it). The viewer ignores it.
explain = "idle: no need worth a walk"

-- The labels of playerState's codes, for the tools' traces and summaries.
stateNames = { [0] = "idle", [1] = "waiting", [2] = "collapsed", [3] = "deferring",
               [5] = "food", [6] = "drink", [7] = "rest" }

-- The tuning as the code uses it, filled from the globals by ReadTuning.
local RISE = { hunger = 0, thirst = 0, tired = 0 }
local WALK_SPEED, THINK_PERIOD, JUDGE_PERIOD, LINEAR, PLAN_OVERHEAD, ACT_RATE
local SWITCH_FACTOR, SWITCH_MARGIN, STAY_FACTOR, CRITICAL, WANT, RISE_SHARE
local SAFETY_SECONDS, SAFETY_SHARE, DUE_LEAD, FAR_BED_SHARE, COLLAPSE_RECOVERY, COLLAPSE_WAKE
local CAFFEINE_BED_WALK, ITEMS_PER_KIND, ITEMS_LOOKED, CRUMB, GAIN_FLOOR, COMFORT_LEAD, HOLD_SECONDS
local NEAR_SECONDS, OVERSHOOT_SECONDS

-- What each fixture and item does for which need. Fixtures serve at `rate`
-- per second until the need is 0; items hold a `portion` used at `rate`.
local ADVERTS = {
  fridge = { need = "hunger", state = 5, rate = 0 },
  sink = { need = "thirst", state = 6, rate = 0 },
  bed = { need = "tired", state = 7, rate = 0 },
  food = { need = "hunger", state = 5, rate = 0, portion = 0 },
  water = { need = "thirst", state = 6, rate = 0, portion = 0 },
  caffeine = { need = "tired", state = 7, relief = 0, thirst = 0,
               boost = 0, slowdown = 0, crash = 0, cooldown = 0 },
}
local CAFFEINE = ADVERTS.caffeine
-- Tiredness a dose saves over its boost, on top of its relief.
local BOOST_WORTH = 0

local STATE_CODES = { idle = 0, waiting = 1, collapsed = 2, deferring = 3 }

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

-- The floor, its distance fields and the agent's steps: the engine that
-- the example worlds share too, in lib/ beside this file.
local here = debug.getinfo(1, "S").source:match("^@(.*[/\\])") or ""
local Grid = dofile(here .. "lib/grid.lua")

local LISTS = { food = foodPos, water = waterPos, caffeine = caffeinePos, wall = wallPos }
local ITEM_KINDS = { "food", "water", "caffeine" }

local Key, Steps, Ready = Grid.Key, Grid.Steps, Grid.Ready
local CELLS, CELL_X, CELL_Z, OFFSETS = Grid.CELLS, Grid.cellX, Grid.cellZ, Grid.OFFSETS
local floorplan = Grid.NewFloor(LISTS)
local occupant, entryAt = floorplan.occupant, floorplan.entryAt

local FIXTURES = {
  { kind = "fridge", pos = fridgePos },
  { kind = "sink", pos = sinkPos },
  { kind = "bed", pos = bedPos },
}
local BED = FIXTURES[3]
-- Steps between two fixtures, side to side (0 from a fixture to itself),
-- by their index; worked out once per change of the walls when their fields
-- are fresh. Rows are made here so that working them out allocates nothing.
local gaps, gapsVersion = {}, -1
for index, fixture in ipairs(FIXTURES) do
  fixture.index = index
  fixture.cell = Grid.AddFixture(floorplan, fixture.kind, fixture.pos)
  fixture.need = ADVERTS[fixture.kind].need
  -- Distances to the nearest free side: the walk to it from anywhere.
  fixture.field = Grid.NewField(floorplan)
  fixture.sides = {}
  for i, offset in ipairs(OFFSETS) do fixture.sides[i] = fixture.cell + offset end
  gaps[index] = { 0, 0, 0 }
end

local function FixtureGap(from, to)
  if gapsVersion ~= floorplan.version then
    for i = 1, #FIXTURES do
      local sides, row = FIXTURES[i].sides, gaps[i]
      for j = 1, #FIXTURES do
        local best = 0  -- from a fixture to itself
        if i ~= j then
          best = nil
          local field = FIXTURES[j].field
          for k = 1, #sides do
            local steps = Steps(field, sides[k])  -- nil for a blocked side
            if steps and (best == nil or steps < best) then best = steps end
          end
        end
        row[j] = best
      end
    end
    gapsVersion = floorplan.version
  end
  return gaps[from.index][to.index]
end

local function FixturesReady()
  for _, fixture in ipairs(FIXTURES) do
    if not Ready(fixture.field, "sides", fixture.sides) then return false end
  end
  return true
end

-- At load a search costs no frame: the fixtures' fields start out complete.
for _, fixture in ipairs(FIXTURES) do
  Grid.StartFill(fixture.field, "sides", fixture.sides)
  Grid.Fill(fixture.field, CELLS)
end

-- Agent -------------------------------------------------------------------

local needs = { hunger = hunger, thirst = thirst, tired = tired }

local agent = {
  at = Key(10, 10),      -- the cell it stands on or steps away from
  to = nil,            -- the cell it steps into, if stepping
  stepLength = 1,      -- 1, or the square root of 2 for a diagonal
  progress = 0,        -- 0..1 along the step
  mode = "idle",       -- idle, deferring, waiting, walking, using, collapsed
  goal = nil,          -- see SetGoal
  collapsePending = false,
  collapsedNow = false,  -- a collapse began in this Update
  boostLeft = 0,
  caffeineCooldown = 0,
  thinkIn = 0,         -- seconds to the next scheduled look
  worldChanged = false,
  decideFree = false,
  clock = Grid.NewClock(MAX_STEP),  -- simulated seconds not yet run, carried over
  time = 0,            -- simulated seconds run
  quiet = 0,           -- seconds until a need is due, when idle
  shown = 0,           -- the state shown between a goal's end and the next decision
}

local agentField = Grid.NewField(floorplan)  -- distances from the agent, for items
local itemField = Grid.NewField(floorplan)   -- distances to the item the agent walks to
local ONE = {}                 -- a source list of one cell

local function Origin() return agent.to or agent.at end

-- Seconds until the agent stands on Origin().
local function OriginDelay()
  if not agent.to then return 0 end
  return (1 - agent.progress) * agent.stepLength / WALK_SPEED
end

local function Clamp01(v)
  if v ~= v or v < 0 then return 0 end
  if v > 1 then return 1 end
  return v
end

local function Urgency(level) return LINEAR * level + (1 - LINEAR) * level * level * level end

local function HasItems()
  return foodPos.size + waterPos.size + caffeinePos.size > 0
end

-- Fields a decision from state s reads: the fixtures', and the agent's when
-- items lie about. A sub-step that searched leaves the decision to the next
-- one, and one that decides leaves any further search to the next, so no
-- sub-step pays for both.
local function PlanningReady(s)
  if not FixturesReady() then return false end
  ONE[1] = s.origin
  if HasItems() and not Ready(agentField, ONE[1], ONE) then return false end
  if floorplan.searchesLeft <= 0 then return false end
  floorplan.searchesLeft = 0
  return true
end

-- The fields a decision from state s reads, searched whole at once: for
-- tools and tests, which call the planning functions outside a frame.
local function Searched(s)
  for _, fixture in ipairs(FIXTURES) do
    if fixture.field.fillVersion ~= floorplan.version then Grid.StartFill(fixture.field, "sides", fixture.sides) end
    Grid.Fill(fixture.field, CELLS)
  end
  ONE[1] = s.origin
  Grid.StartFill(agentField, s.origin, ONE)
  Grid.Fill(agentField, CELLS)
end

-- Plans --------------------------------------------------------------------

-- Weighing plans is most of a decision's cost, so the needs are played
-- forward on plain numbers, with the rates at hand and without library calls
-- in Rise.
local RISE_HUNGER, RISE_THIRST, RISE_TIRED = 0, 0, 0
local SLOW_RISE, SLOWDOWN, CRASH = 0, 0, 0
local CUBIC = 0  -- Urgency's cubic share

-- Hunger, thirst, tiredness and seconds of boost left, t seconds on, with
-- the served need (if any) not rising.
local function Rise(hn, th, tr, boost, t, served)
  if t <= 0 then return hn, th, tr, boost end
  if served ~= "hunger" then
    hn = hn + RISE_HUNGER * t
    if hn > 1 then hn = 1 end
  end
  if served ~= "thirst" then
    th = th + RISE_THIRST * t
    if th > 1 then th = 1 end
  end
  local rise
  if boost <= 0 then
    rise = RISE_TIRED * t
  elseif t < boost then
    rise, boost = SLOW_RISE * t, boost - t
  else
    rise, boost = RISE_TIRED * (SLOWDOWN * boost + t - boost) + CRASH, 0
  end
  if served ~= "tired" then
    tr = tr + rise
    if tr > 1 then tr = 1 end
  end
  return hn, th, tr, boost
end

-- Slack at a cell (steps to the bed known) with the given tiredness and
-- boost; huge without a bed. It starts from the time until tiredness
-- reaches 1.
local function Slack(tr, boost, bedSteps)
  if not bedSteps then return 1 / 0 end
  local room = 1 - tr
  local collapse
  if boost <= 0 then
    collapse = room / RISE_TIRED
  elseif room <= SLOW_RISE * boost then
    collapse = room / SLOW_RISE
  else
    room = room - SLOW_RISE * boost - CRASH
    collapse = room <= 0 and boost or boost + room / RISE_TIRED
  end
  local walk = bedSteps / WALK_SPEED
  return collapse - walk * (1 + SAFETY_SHARE) - SAFETY_SECONDS
end

-- The state a decision starts from, which the functions below take as
-- their first argument: the needs and the seconds of boost left, the cell
-- the agent stands on or steps into (origin) and the seconds until it
-- stands there (delay), and the seconds of the last dose's cool-down left
-- (cooldown). start, kept on it, is where every plan begins: the needs at
-- the origin, with the same fields a played leg keeps (see PlayLeg), and
-- the share of the needs' rise that plans are judged against (see Judge).
-- ReadNow fills one from the agent.
local function NewState(hunger, thirst, tired, origin)
  return { hunger = hunger, thirst = thirst, tired = tired, boost = 0, cooldown = 0, origin = origin, delay = 0,
           start = { hunger = 0, thirst = 0, tired = 0, boost = 0, time = 0, fits = true, share = 1 } }
end
local now = NewState(0, 0, 0, agent.at)

-- Steps from the origin to the bed, or nil out of reach.
local function BedSteps(s) return Steps(BED.field, s.origin) end

-- The slack to the bed's deadline as the agent stands now.
local function DeadlineSlack(s, bedSteps)
  return Slack(s.tired, s.boost, bedSteps) - s.delay
end

-- How much a dose at a cell counts (0..1): more with the bed far from it
-- and with hunger or thirst pressing, less while the last one is recent.
local function CaffeineWeight(s, hn, th, cell)
  local bedSteps = Steps(BED.field, cell)
  local far = 1
  if bedSteps then
    local walk = bedSteps / WALK_SPEED
    far = walk / (walk + CAFFEINE_BED_WALK)
  end
  local pressing = max(Urgency(hn), Urgency(th))
  local recent = s.cooldown / CAFFEINE.cooldown
  return min(1, far + pressing) * (1 - recent) * (1 - recent)
end

-- Plays a leg on from `from` (the start or the leg before) and keeps on it
-- the needs at its end, the time since now, whether it and every stop
-- before fit (no collapse on the way, rest reached with the safety kept,
-- slack left after the stop), and the tiredness before the plan's dose of
-- caffeine with the dose's weight. Chains share their first leg, played once.
local function PlayLeg(s, leg, from)
  local hn, th, tr, boost = from.hunger, from.thirst, from.tired, from.boost
  local fits = from.fits
  local steps, kind, need = leg.steps, leg.kind, leg.need
  local walk = steps / WALK_SPEED
  -- Rest must be reached with the safety kept, like the bed after a stop.
  if steps > 0 and need == "tired" and Slack(tr, boost, steps) < 0 then fits = false end
  hn, th, tr, boost = Rise(hn, th, tr, boost, walk)
  local time = from.time + walk
  leg.arrival = need == "hunger" and hn or need == "thirst" and th or tr
  if tr >= 1 then fits = false end
  local dose, weight = from.dose, from.weight
  if kind == "caffeine" then
    dose, weight = tr, CaffeineWeight(s, hn, th, leg.cell)
    -- A dose buys collapse time by the tiredness it takes off: relief lost
    -- to the floor at 0 buys none, so a dose waits until it would all count.
    if tr < CAFFEINE.relief then fits = false end
    th = th + CAFFEINE.thirst
    if th > 1 then th = 1 end
    tr, boost = max(0, tr - CAFFEINE.relief), CAFFEINE.boost
  else
    -- Served until the need is at 0 or the item is used up.
    local advert = ADVERTS[kind]
    local amount = need == "hunger" and hn or need == "thirst" and th or tr
    if advert.portion and leg.thing.left < amount then amount = leg.thing.left end
    local use = amount / advert.rate
    hn, th, tr, boost = Rise(hn, th, tr, boost, use, need)
    if need == "hunger" then
      hn = hn - amount
    elseif need == "thirst" then
      th = th - amount
    else
      tr = tr - amount
    end
    time = time + use
  end
  if tr >= 1 or Slack(tr, boost, leg.bedSteps) < 0 then fits = false end  -- a use cut by a collapse
  leg.hunger, leg.thirst, leg.tired, leg.boost, leg.time, leg.fits = hn, th, tr, boost, time, fits
  leg.dose, leg.weight = dose, weight
  -- A stop of walk and use under a second would only flicker past.
  leg.brief = kind ~= "caffeine" and time - from.time < HOLD_SECONDS
end

-- Seconds of need n's margin: how long the plan could wait before n reached
-- WANT on it. A need is at its highest on arriving where it is served, or
-- at the plan's end if nothing serves it; after it is served, waiting
-- changes nothing, but a need still at WANT or over by the end counts.
-- The needs some plan serves, of the last Plans(): one that nothing in reach
-- serves cannot be helped by waiting or by going, and sets no margin.
local servable = { hunger = false, thirst = false, tired = false }

-- The fixture that serves each need, for the walk back to it.
local SERVER = {}
for _, fixture in ipairs(FIXTURES) do SERVER[fixture.need] = fixture end

-- How long the plan could wait before a need would reach WANT on it, in
-- seconds (negative: too late already). Each need counts where it is
-- served, and, served or not, by the time the agent could walk from the
-- plan's end to the fixture that serves it; waiting does not change a level
-- after it is served. A need nothing in reach serves does not count.
local function Margin(plan)
  local first, second, third = plan[1], plan[2], plan[3]
  local last = third or second or first
  local margin = 1 / 0
  for i = 1, #NEED_NAMES do
    local need = NEED_NAMES[i]
    if servable[need] then
      local rise = RISE[need]
      local back = 0
      if last.need ~= need then
        local fixture = SERVER[need]
        local steps
        -- gaps is fresh: every decision's fixture legs read it first.
        if last.cell then steps = Steps(fixture.field, last.cell) else steps = gaps[last.thing.index][fixture.index] end
        back = (steps or 0) / WALK_SPEED
      end
      local m = (WANT - last[need] - rise * back) / rise
      local served = first.need == need and first or second and second.need == need and second or
                     third and third.need == need and third
      if served then
        local at = (WANT - served.arrival) / rise
        if at < m then m = at end
      end
      if m < margin then margin = m end
    end
  end
  return margin
end

-- A plan is legs played by PlayLeg. Its rate is the urgency it saves by
-- its end against doing nothing, per second of it and its overhead. Doing
-- nothing is charged with only start.share of the rise the needs would
-- make meanwhile: charged in full, a long round trip earns the most for
-- the thirst that rose on its own walk, and wins over short errands that
-- keep every need low.
local function Judge(s, plan)
  local last = plan[3] or plan[2] or plan[1]
  local time = last.time
  local hn, th, tr = Rise(s.hunger, s.thirst, s.tired, s.boost, time * s.start.share)
  local hp, tp = last.hunger, last.thirst
  -- Urgency written out: this runs for every plan.
  local gain = LINEAR * hn + CUBIC * hn * hn * hn - (LINEAR * hp + CUBIC * hp * hp * hp) +
               (LINEAR * th + CUBIC * th * th * th) - (LINEAR * tp + CUBIC * tp * tp * tp)
  local dose = last.dose
  if dose then
    gain = gain + last.weight * (Urgency(dose) - Urgency(max(0, dose - CAFFEINE.relief - BOOST_WORTH)))
  else
    local rp = last.tired
    gain = gain + (LINEAR * tr + CUBIC * tr * tr * tr) - (LINEAR * rp + CUBIC * rp * rp * rp)
  end
  plan.rate = gain / (time + plan.overhead)
  plan.gain = gain
  plan.fits = last.fits
  plan.legsFit = last.fits
  return plan
end

-- Plans and legs are drawn from pools that every decision starts again, so
-- weighing makes no garbage. A decision uses at most 24 of each; making them
-- at load with every field they take keeps the first decision as cheap as
-- the others.
local function NewLeg()
  return { kind = false, need = false, thing = false, steps = 0, cell = false, bedSteps = false,
           hunger = 0, thirst = 0, tired = 0, boost = 0, time = 0, fits = true, dose = false, weight = 0,
           brief = false, arrival = 0 }
end
local function NewPlan()
  return { false, false, false, overhead = 0, rate = 0, gain = 0, fits = true, legsFit = true }
end
local legPool, planPool, planList = {}, {}, {}
local legCount, planCount = 0, 0
-- The list's array part grows here once too; Plans() empties it first.
for i = 1, 32 do legPool[i], planPool[i], planList[i] = NewLeg(), NewPlan(), true end

-- A leg of { kind, need, thing, steps (walk to it), cell (an item's, where
-- it ends), bedSteps (from there) }, played on from `from`.
local function Leg(s, kind, thing, steps, cell, bedSteps, from)
  legCount = legCount + 1
  local leg = legPool[legCount]
  if not leg then
    leg = NewLeg()
    legPool[legCount] = leg
  end
  leg.kind, leg.need, leg.thing = kind, ADVERTS[kind].need, thing
  leg.steps, leg.cell, leg.bedSteps = steps, cell, bedSteps
  PlayLeg(s, leg, from)
  return leg
end

local function FixtureLeg(s, fixture, steps, from)
  return Leg(s, fixture.kind, fixture, steps, nil, FixtureGap(fixture, BED), from or s.start)
end

local function ItemLeg(s, kind, entry, steps)
  return Leg(s, kind, entry, steps, entry.cell, Steps(BED.field, entry.cell), s.start)
end

local function Plan(s, first, second, overhead, third)
  planCount = planCount + 1
  local plan = planPool[planCount]
  if not plan then
    plan = NewPlan()
    planPool[planCount] = plan
  end
  plan[1], plan[2], plan[3] = first, second, third
  plan.overhead = overhead or PLAN_OVERHEAD
  return Judge(s, plan)
end

-- A plan with a stop under a second is not taken, though a goal that
-- became one is walked on (legsFit); but a brief top-up before a longer
-- stop is, and shows that stop's need throughout (see SetGoal).
local function AddPlan(s, first, second, third)
  local plan = Plan(s, first, second, nil, third)
  if (first.brief and not second) or (second and second.brief) or (third and third.brief) then
    plan.fits = false
  end
  planList[#planList + 1] = plan
end

-- Each option followed by each fixture that serves another need; and when
-- neither of the two rests, by the bed after them: hunger and thirst topped
-- up both before the walk to the bed, which a chain of two cannot do.
local function AddChains(s, first)
  for i = 1, #FIXTURES do
    local fixture = FIXTURES[i]
    if fixture.need ~= first.need then
      local steps
      if first.cell then steps = Steps(fixture.field, first.cell) else steps = FixtureGap(first.thing, fixture) end
      if steps then
        local second = FixtureLeg(s, fixture, steps, first)
        AddPlan(s, first, second)
        local toBed = first.need ~= "tired" and fixture ~= BED and FixtureGap(fixture, BED)
        if toBed then AddPlan(s, first, second, FixtureLeg(s, BED, toBed, second)) end
      end
    end
  end
end

-- The items PickItems chose of each kind, best first, with their walks and
-- scores; made at load, so that choosing allocates nothing.
local picks = {}
for _, kind in ipairs(ITEM_KINDS) do picks[kind] = { n = 0, seen = 0, open = true, entry = {}, steps = {}, score = {} } end

-- Keeps entry among the ITEMS_PER_KIND best of its kind; ties keep the
-- nearer.
local function Keep(pick, entry, steps, score)
  local n = pick.n
  if n == ITEMS_PER_KIND and score <= pick.score[n] then return end
  local k = n < ITEMS_PER_KIND and n + 1 or n
  local kept, walks, scores = pick.entry, pick.steps, pick.score
  while k > 1 and scores[k - 1] < score do
    kept[k], walks[k], scores[k] = kept[k - 1], walks[k - 1], scores[k - 1]
    k = k - 1
  end
  kept[k], walks[k], scores[k] = entry, steps, score
  if n < ITEMS_PER_KIND then pick.n = n + 1 end
end

-- Chooses the ITEMS_PER_KIND items of each kind in reach that are worth
-- most for a quick look: a food or water item by what it would serve on
-- arrival a second of its walk and use, so that a crumb beside the agent
-- does not hide a full item a little further; caffeine by its walk. Items
-- under CRUMB are left alone. Cells are taken nearest first, and a kind is
-- done once no item further off could beat the ones it keeps, or after the
-- ITEMS_LOOKED nearest, so a floor full of items costs a few of them.
local function PickItems(s)
  local open = 0
  for i = 1, #ITEM_KINDS do
    local kind = ITEM_KINDS[i]
    local pick = picks[kind]
    pick.n, pick.seen = 0, 0
    pick.open = LISTS[kind].size > 0
    if pick.open then open = open + 1 end
  end
  local order, start = agentField.order, s.start
  for i = 1, agentField.size do
    if open == 0 then break end
    local c = order[i]
    local entry = entryAt[c]
    local kind = entry and occupant[c]
    local pick = kind and picks[kind]
    if pick and pick.open then
      local steps = Steps(agentField, c)
      local walk = steps / WALK_SPEED
      local advert = ADVERTS[kind]
      pick.seen = pick.seen + 1
      if advert.portion then
        local rate, rise = advert.rate, RISE[advert.need]
        local most = min(start[advert.need] + rise * walk, 1)
        -- The best any item from here on could score: a need rising on a
        -- longer walk scores more, but never more than the limit of
        -- rise * rate / (rise + rate) that a walk without end would reach.
        local bound = max(most / (walk + most / rate + PLAN_OVERHEAD), rise * rate / (rise + rate))
        if pick.n == ITEMS_PER_KIND and (bound <= pick.score[pick.n] or pick.seen > ITEMS_LOOKED) then
          pick.open = false
        elseif entry.left >= CRUMB then
          local amount = min(entry.left, most)
          Keep(pick, entry, steps, amount / (walk + amount / rate + PLAN_OVERHEAD))
        end
      else
        Keep(pick, entry, steps, -walk)
        if pick.n == ITEMS_PER_KIND then pick.open = false end
      end
      if pick.open and pick.seen == LISTS[kind].size then pick.open = false end
      if not pick.open then open = open - 1 end
    end
  end
end

-- The needs at the start of every plan: s's, played on to its origin.
-- share: see Judge.
local function SetStart(s, share)
  local start = s.start
  start.hunger, start.thirst, start.tired, start.boost = Rise(s.hunger, s.thirst, s.tired, s.boost, s.delay)
  start.time = s.delay
  start.share = share
end

-- The plans of the best few items of each kind (see PickItems), and chains
-- from the best food and water.
local function AddItemPlans(s)
  PickItems(s)
  for i = 1, #ITEM_KINDS do
    local kind = ITEM_KINDS[i]
    local pick = picks[kind]
    for k = 1, pick.n do
      local first = ItemLeg(s, kind, pick.entry[k], pick.steps[k])
      AddPlan(s, first)
      if k == 1 and kind ~= "caffeine" then AddChains(s, first) end
    end
  end
end

-- Every plan worth weighing, judged: each
-- fixture in reach and the best items of each kind, and chains of two (or
-- of three that end in the bed) that start at a fixture or at the best food
-- or water. share: the share of the
-- needs' rise they are judged against (see Judge), the whole of it unless
-- given.
local function Plans(s, share)
  legCount, planCount = 0, 0
  for i = #planList, 1, -1 do planList[i] = nil end
  SetStart(s, share or 1)
  local origin = s.origin
  for i = 1, #FIXTURES do
    local fixture = FIXTURES[i]
    local steps = Steps(fixture.field, origin)
    if steps then
      local first = FixtureLeg(s, fixture, steps)
      AddPlan(s, first)
      AddChains(s, first)
    end
  end
  if HasItems() then AddItemPlans(s) end
  servable.hunger, servable.thirst, servable.tired = false, false, false
  for i = 1, #planList do
    local plan = planList[i]
    servable[plan[1].need] = true
  end
  return planList
end

-- Whether doing nothing much longer would leave no slack: then the agent
-- must go, while there is still time for a stop on the way.
-- The second result says the bed is far and the agent goes now so as to
-- arrive before hunger or thirst reaches 1 on the way, which it would
-- not if it waited for the deadline: then the plan must end in the bed, so
-- that a meal or a drink is had last thing before the long walk instead of
-- well before it.
local function Due(s)
  local bedSteps = BedSteps(s)
  local slack = DeadlineSlack(s, bedSteps)
  if slack < DUE_LEAD then return true, false end
  if not bedSteps then return false, false end
  local walk = s.delay + bedSteps / WALK_SPEED
  for i = 1, 2 do
    local need = NEED_NAMES[i]
    local rise = RISE[need]
    if rise * walk >= FAR_BED_SHARE and s[need] + rise * walk < 1 and
       s[need] + rise * (walk + slack - DUE_LEAD) >= 1 then
      return true, true
    end
  end
  return false, false
end

-- Whether need would be WANT or more on waking from a collapse that comes
-- after `collapse` seconds, left alone until then.
local function WantedOnWaking(s, need, collapse)
  local awake = collapse + (1 - COLLAPSE_WAKE) / COLLAPSE_RECOVERY
  return need ~= "tired" and s[need] + RISE[need] * awake >= WANT
end

-- With no rest in reach the collapse is the deadline: the plan (not one
-- that rests) that is worth most of those that end less than DUE_LEAD
-- before it and serve a need that would be wanted on waking, so that the
-- agent eats or drinks last thing before it collapses instead of waking to
-- needs that rose while it lay there.
local function LastChance(s, plans)
  if BedSteps(s) then return nil end
  local collapse = Slack(s.tired, s.boost, 0) + SAFETY_SECONDS
  local best
  for i = 1, #plans do
    local plan = plans[i]
    if plan.fits and plan[1].need == "tired" then return nil end  -- caffeine: the usual way
  end
  for i = 1, #plans do
    local plan = plans[i]
    local wanted = WantedOnWaking(s, plan[1].need, collapse) or (plan[2] and WantedOnWaking(s, plan[2].need, collapse))
    if plan.fits and wanted and collapse - (plan[3] or plan[2] or plan[1]).time < DUE_LEAD and
       (best == nil or plan.rate > best.rate) then
      best = plan
    end
  end
  return best
end

-- Whether plan is worth more than other. Of two that lose urgency (a
-- set-out for a far bed that is due), the one that loses less: by the
-- rate, a loss spread over a longer plan would look smaller, and a detour
-- would win for being long.
local function Better(plan, other)
  if plan.gain < 0 and other.gain < 0 then return plan.gain > other.gain end
  return plan.rate > other.rate
end

-- Whether a plan rests on the way (the bed or caffeine).
local function Rests(plan)
  return plan[1].need == "tired" or (plan[2] ~= nil and plan[2].kind == "bed") or
         (plan[3] ~= nil and plan[3].kind == "bed")
end

-- The best plan that fits (one that rests when restOnly, one that ends in
-- the bed when bedLast), or when none does,
-- the quickest way to rest.
local function BestPlan(plans, restOnly, bedLast)
  local best
  for i = 1, #plans do
    local plan = plans[i]
    local rests
    if bedLast then rests = (plan[3] or plan[2] or plan[1]).kind == "bed" else rests = Rests(plan) end
    if plan.fits and (rests or not restOnly) and (best == nil or Better(plan, best)) then best = plan end
  end
  if best then return best end
  for i = 1, #plans do
    local plan = plans[i]
    local first = plan[1]
    local wasted = first.kind == "caffeine" and first.dose < CAFFEINE.relief
    if plan[2] == nil and first.need == "tired" and not wasted and (best == nil or first.steps < best[1].steps) then
      best = plan
    end
  end
  return best
end

-- The best plan that fits and serves a critical need: worth any walk,
-- since waiting would not make it worth more.
local function BestCritical(s, plans, skipNeed, skipNeed2, skipNeed3)
  local best
  for i = 1, #plans do
    local plan = plans[i]
    local need, then_ = plan[1].need, plan[2] and plan[2].need
    -- A chain serves a critical need also at its second stop: a meal on the
    -- way to the sink is no detour from it.
    local critical = s[need] >= CRITICAL or
                     (then_ and then_ ~= skipNeed and then_ ~= skipNeed2 and then_ ~= skipNeed3 and
                      s[then_] >= CRITICAL)
    if plan.fits and need ~= skipNeed and need ~= skipNeed2 and need ~= skipNeed3 and critical and
       (best == nil or plan.rate > best.rate) then
      best = plan
    end
  end
  return best
end

local function ReadNow()
  now.hunger, now.thirst, now.tired, now.boost = needs.hunger, needs.thirst, needs.tired, agent.boostLeft
  now.cooldown, now.origin, now.delay = agent.caffeineCooldown, Origin(), OriginDelay()
  return now
end

-- Whether a plan starts with the thing the goal is after.
local function SameThing(plan, goal)
  local after = goal.after
  return plan[1].thing == goal.thing and (plan[2] and plan[2].thing) == (after and after.thing) and
         (plan[3] and plan[3].thing) == (after and after.after and after.after.thing)
end

-- Sets the plan as the goal; true when that changed the goal. A committed
-- goal is kept to its end unless the world changes (see Keeps).
local function SetGoal(s, plan, committed)
  local first, second, third = plan[1], plan[2], plan[3]
  local goal = agent.goal
  if goal and SameThing(plan, goal) then
    if committed then goal.committed = true end
    return false
  end
  local last = third and { kind = third.kind, thing = third.thing, cell = third.cell,
                           state = ADVERTS[third.kind].state }
  local after = second and { kind = second.kind, thing = second.thing, cell = second.cell,
                             state = ADVERTS[second.kind].state, after = last }
  -- The state shows the need of the stop walked to, a chain's next one
  -- after; a brief top-up on the way shows the errand's.
  agent.goal = { kind = first.kind, thing = first.thing, cell = first.cell, after = after,
                 state = ADVERTS[(second and first.brief and second or first).kind].state, committed = committed or false, since = agent.time,
                 steps = first.steps }
  agent.mode = "walking"
  return true
end

local function PlanName(plan)
  if plan[3] then return plan[1].kind .. "->" .. plan[2].kind .. "->" .. plan[3].kind end
  return plan[2] and (plan[1].kind .. "->" .. plan[2].kind) or plan[1].kind
end

local function GoalName(goal)
  local after = goal.after
  if after and after.after then return goal.kind .. "->" .. after.kind .. "->" .. after.after.kind end
  return after and (goal.kind .. "->" .. after.kind) or goal.kind
end

local function CellText(cell) return string.format("(%d,%d)", CELL_X[cell], CELL_Z[cell]) end

-- explain is the agent's last event: decide, keep, drop, re-route, item
-- lost, keep using, idle, deferring, waiting; with its cause, the plan's
-- target cell, the needs and the slack to the bed's deadline. An event of
-- the same kind, cause and plan as the last is not written again, so a
-- steady world writes a line only when its mind changes; the check comes
-- before any text is made, as most events are repeats. The detail is
-- string.format(format, ...), when given.
local lastKind, lastCause, lastFirst, lastSecond, lastThird = "", "", false, false, false
local function Event(s, kind, plan, cause, format, ...)
  local first, second = plan and plan[1].thing or false, plan and plan[2] and plan[2].thing or false
  local third = plan and plan[3] and plan[3].thing or false
  if kind == lastKind and cause == lastCause and first == lastFirst and second == lastSecond and
     third == lastThird then
    return
  end
  lastKind, lastCause, lastFirst, lastSecond, lastThird = kind, cause, first, second, third
  local text
  if plan then
    local leg = plan[1]
    text = string.format("%s %s (%s) at %s, worth %.4f/s", kind, PlanName(plan), cause,
                         CellText(leg.cell or leg.thing.cell), plan.rate)
  else
    text = kind .. ": " .. cause
  end
  if format then text = text .. "; " .. string.format(format, ...) end
  text = text .. string.format("; needs %.2f/%.2f/%.2f", s.hunger, s.thirst, s.tired)
  local bedSteps = BedSteps(s)
  if bedSteps then
    text = text .. string.format("; slack %.1f s", DeadlineSlack(s, bedSteps))
  else
    text = text .. "; no bed in reach"
  end
  explain = text
end

-- A goal given up, and why.
local function Drop(s, goal, cause)
  Event(s, "drop", nil, GoalName(goal) .. ": " .. cause)
end

-- Every plan weighed at the last decision, a line each: its stops, whether
-- it fits, its worth, its time and the needs at its end. Only when asked:
-- tendwell-sim --explain=plans sets the global explainPlans to "" before
-- the first Update and prints it after the decision's line. Made for every
-- decision, the text would cost more than the decision.
local planLines = {}
local function ListPlans(plans)
  if explainPlans == nil then return end
  for i = #planLines, 1, -1 do planLines[i] = nil end
  for i = 1, #plans do
    local plan = plans[i]
    local last = plan[3] or plan[2] or plan[1]
    planLines[i] = string.format("%s: %s, worth %.4f/s, %.1f s, ends %.2f/%.2f/%.2f", PlanName(plan),
                                 plan.fits and "fits" or "does not fit", plan.rate, last.time, last.hunger,
                                 last.thirst, last.tired)
  end
  explainPlans = table.concat(planLines, "\n")
end

-- A plan taken, with the runner-up.
local function Decided(s, plan, plans, cause)
  ListPlans(plans)
  local runnerUp
  for i = 1, #plans do
    local other = plans[i]
    if other ~= plan and other.fits and (runnerUp == nil or other.rate > runnerUp.rate) then runnerUp = other end
  end
  if runnerUp then
    Event(s, "decide", plan, cause, "runner-up %s, worth %.4f/s", PlanName(runnerUp), runnerUp.rate)
  else
    Event(s, "decide", plan, cause)
  end
end

-- The goal as a plan from here, or nil when its target is gone or out of reach.
local function GoalPlan(plans, goal)
  for i = 1, #plans do
    if SameThing(plans[i], goal) then return plans[i] end
  end
  return nil
end

local function MostPressing(s)
  local top, name = -1, nil
  for _, n in ipairs(NEED_NAMES) do
    if s[n] > top then top, name = s[n], n end
  end
  return top, name
end

-- When to set out, with every need under WANT costing nothing: the agent
-- waits while some plan could still wait COMFORT_LEAD and keep every need
-- under WANT to its end. A spell of rest is begun only if it lasts
-- HOLD_SECONDS (fresh: not resting yet), so that it is never a flicker. The
-- first result says it is time; the second is how long the best plan could
-- wait.
local waiter = { false, false, false }  -- the stops of the plan that could wait at the last look
local function ComfortDue(plans, fresh)
  local limit = COMFORT_LEAD + (fresh and HOLD_SECONDS or 0)
  -- One plan that can wait is enough, and the one that could at the last
  -- look most likely still can: it is tried first.
  for pass = 1, 2 do
    for i = 1, #plans do
      local plan = plans[i]
      local same = plan[1].thing == waiter[1] and (plan[2] and plan[2].thing or false) == waiter[2] and
                   (plan[3] and plan[3].thing or false) == waiter[3]
      if plan.fits and (pass == 1) == same then
        local margin = Margin(plan)
        if margin > limit then
          waiter[1], waiter[2], waiter[3] = plan[1].thing, plan[2] and plan[2].thing or false,
                                            plan[3] and plan[3].thing or false
          return false, margin - COMFORT_LEAD
        end
      end
    end
  end
  return true, 0
end

-- The plan to set out on: the best that fits and keeps every need under
-- WANT; when none can, the one whose need passes WANT soonest least soon,
-- counting every margin under -NEAR_SECONDS alike, and of those the best;
-- any of them worth the walk (ACT_RATE, and never under GAIN_FLOOR).
local function BestComfort(plans)
  local floor, best, safe, margin = max(ACT_RATE, GAIN_FLOOR), nil, false, -1 / 0
  for i = 1, #plans do
    local plan = plans[i]
    if plan.fits and plan.rate >= floor then
      local m = Margin(plan)
      local ok = m >= -OVERSHOOT_SECONDS
      if ok then
        if not safe or plan.rate > best.rate then best, safe = plan, true end
      elseif not safe then
        -- Nearly safe: the plan that overshoots least; beyond that, by worth.
        local near = max(m, -NEAR_SECONDS)
        if best == nil or near > margin or (near == margin and plan.rate > best.rate) then
          best, margin = plan, near
        end
      end
    end
  end
  return best
end

-- Nothing worth doing: idle (every need under WANT), deferring (help is in
-- reach but not worth the walk) or waiting (nothing in reach helps).
local function StandBy(s, plans, best, soonest)
  local dropped = agent.goal
  agent.goal = nil
  local top, name = MostPressing(s)
  -- Idle only if it will last: a need that passes WANT within HOLD_SECONDS
  -- (tiredness on waking from a collapse) would make it a flicker.
  local soon = false
  for i = 1, #NEED_NAMES do
    local need = NEED_NAMES[i]
    if s[need] + RISE[need] * HOLD_SECONDS >= WANT then soon = true end
  end
  if not soon then
    agent.mode = "idle"
  else
    agent.mode = "waiting"
    for i = 1, #plans do
      if plans[i][1].need == name then agent.mode = "deferring" end
    end
  end
  -- Looked at again when it is time to go, or when a need reaches WANT and
  -- idle would no longer be true.
  for i = 1, #NEED_NAMES do
    local need = NEED_NAMES[i]
    if s[need] < WANT then soonest = min(soonest, (WANT - s[need]) / RISE[need]) end
  end
  agent.quiet = soonest
  if dropped then Drop(s, dropped, "no longer worth the walk") end
  if agent.mode == "idle" then
    Event(s, "idle", nil, "every need under comfort", "next look in %.0f s", soonest)
  elseif agent.mode == "waiting" then
    Event(s, "waiting", nil, "nothing in reach helps the most pressing need", "%s", name)
  elseif best then
    Event(s, "deferring", nil, "nothing in reach is worth the walk", "%s; best %s, worth %.4f/s", name,
          PlanName(best), best.rate)
  else
    Event(s, "deferring", nil, "nothing in reach is worth the walk", "%s", name)
  end
end

-- Whether to keep walking the goal's plan (current, as judged now) against
-- the best other: a committed plan while the world stays as it was, any
-- plan for HOLD_SECONDS after it was taken, and otherwise unless the best
-- beats it by SWITCH_FACTOR and SWITCH_MARGIN. The second result is why not.
local function Keeps(s, current, best, changed)
  local goal = agent.goal
  if not current.legsFit then return false, "it no longer leaves time for the bed" end
  if not changed and (goal.committed or agent.time - goal.since < HOLD_SECONDS) then return true end
  if best == nil or best.rate <= current.rate * SWITCH_FACTOR + SWITCH_MARGIN then return true end
  return false, string.format("beaten by %s, worth %.4f/s against %.4f/s", PlanName(best), best.rate, current.rate)
end

-- sticky: keep a goal that still fits unless another plan clearly beats it.
-- False when a field it needs is not searched yet.
local function Decide(sticky)
  local s = ReadNow()
  if not PlanningReady(s) then return false end
  local changed = agent.worldChanged
  local plans = Plans(s, RISE_SHARE)
  local due, bedLast = Due(s)
  local best = BestPlan(plans, due, bedLast)
  local goal = agent.goal
  local current = goal and GoalPlan(plans, goal)
  local dropCause
  if goal and not current then dropCause = "out of reach" end
  if not current then
    local last = LastChance(s, plans)
    if last then
      if goal and dropCause then Drop(s, goal, dropCause) end
      if SetGoal(s, last, true) then Decided(s, last, plans, "last chance before a collapse") end
      return true
    end
  end
  if sticky and current then
    local keep, cause = Keeps(s, current, best, changed)
    if keep then
      if changed and current[1].steps ~= goal.steps then
        Event(s, "re-route", current, "the walls changed", "%.1f cells, were %.1f", current[1].steps, goal.steps)
        goal.steps = current[1].steps
      elseif best and best ~= current and best.rate > current.rate then
        Event(s, "keep", current, goal.committed and "committed" or "not beaten by enough",
              "best other %s, worth %.4f/s", PlanName(best), best.rate)
      end
      return true
    end
    dropCause = cause
  end
  local choice, why, committed
  local resting = agent.mode == "idle" or agent.mode == "waiting" or agent.mode == "deferring"
  local any, soonest = ComfortDue(plans, agent.decideFree or not resting)
  if due and best then
    choice, committed = best, true
    why = bedLast and "off to the far bed before a need fills on the way" or "rest is due"
  else
    choice = any and BestComfort(plans)
    why = "a need nears discomfort"
    if not choice and max(s.hunger, s.thirst, s.tired) >= CRITICAL then
      choice = BestCritical(s, plans)
      why = "critical need"
      if choice and choice.rate < GAIN_FLOOR then choice = nil end
    end
  end
  if not choice and current and current.legsFit then return true end  -- nothing better to do
  if goal and dropCause and not (choice and SameThing(choice, goal)) then
    Drop(s, goal, dropCause)
  end
  if choice then
    if SetGoal(s, choice, committed) then Decided(s, choice, plans, why) end
  else
    StandBy(s, plans, best, soonest)
  end
  return true
end

-- While in use: go on, unless a collapse is coming or a critical need has a
-- plan that beats going on by STAY_FACTOR.
local function Reconsider()
  local s = ReadNow()
  if not PlanningReady(s) then return false end
  local goal = agent.goal
  -- Going on is set against critical needs and collapses, which wait for
  -- nothing: the whole rise counts.
  local plans = Plans(s, 1)
  local leg = goal.cell and ItemLeg(s, goal.kind, goal.thing, 0) or FixtureLeg(s, goal.thing, 0)
  local here = Plan(s, leg, nil, 0)  -- already there: going on costs no set-up
  if here.fits then
    -- The need of the chain's next stop was weighed when the chain was
    -- chosen: the stop planned first is not cut short for it.
    local after = goal.after
    local best = BestCritical(s, plans, ADVERTS[goal.kind].need, after and ADVERTS[after.kind].need,
                              after and after.after and ADVERTS[after.after.kind].need)
    if best and best.rate > here.rate * STAY_FACTOR + SWITCH_MARGIN then
      if SetGoal(s, best) then Decided(s, best, plans, "critical need beats going on") end
    elseif best then
      Event(s, "keep using", here, "going on beats a critical need's plan", "%s for %s, worth %.4f/s",
            PlanName(best), best[1].need, best.rate)
    end
  else
    local best = BestPlan(plans)
    if best and best[1].need ~= ADVERTS[goal.kind].need and SetGoal(s, best) then
      Decided(s, best, plans, "going on would end in a collapse")
    end
  end
  return true
end

-- The decisions Think makes, in a table so that a wrapper world (the
-- reference planner in tools/) can put its own in their place.
local decider = { Decide = Decide, Reconsider = Reconsider }

local function RemoveEntry(kind, entry) Grid.Remove(floorplan, kind, entry) end

-- The field that leads to the goal, fresh, or nil until it can be searched.
local function GoalField(goal)
  if not goal.cell then
    local fixture = goal.thing
    return Ready(fixture.field, "sides", fixture.sides) and fixture.field or nil
  end
  ONE[1] = goal.cell
  return Ready(itemField, goal.cell, ONE, agent.at, agent.to) and itemField or nil
end

-- Whether the goal's target is still there and reachable; a plan that is
-- gone is dropped for a fresh decision.
local function GoalValid(goal, field)
  if goal.cell and goal.thing.removed then return false end
  return Steps(field, Origin()) ~= nil
end

-- Between a goal and the next decision, the goal's state stays shown: the
-- agent is not idle for the frame in between.
local function EndGoal(shown)
  agent.shown = shown
  agent.goal, agent.mode, agent.decideFree = nil, "idle", true
end

-- The rest of a chain was judged with its first stop: it is committed.
local function Finish()
  local goal = agent.goal
  local after = goal and goal.after
  if after then
    agent.goal = { kind = after.kind, thing = after.thing, cell = after.cell, state = after.state,
                   after = after.after, committed = true, since = agent.time, steps = -1 }
    agent.mode = "walking"
    agent.thinkIn = 0
  else
    EndGoal(goal and goal.state or 0)
  end
end

local function TakeCaffeine(entry)
  needs.tired = Clamp01(needs.tired - CAFFEINE.relief)
  needs.thirst = Clamp01(needs.thirst + CAFFEINE.thirst)
  agent.boostLeft = CAFFEINE.boost
  agent.caffeineCooldown = CAFFEINE.cooldown
  RemoveEntry("caffeine", entry)
  Finish()
end

-- Steering ------------------------------------------------------------------

local function TargetPoint(goal)
  local cell = goal.cell or goal.thing.cell
  return CELL_X[cell], CELL_Z[cell]
end

-- Start using, take the next step, or turn back; waits a sub-step when the
-- goal's field is not searched yet.
local function Steer()
  if agent.mode ~= "walking" then return end
  local goal = agent.goal
  local field = GoalField(goal)
  if not field then return end
  if not GoalValid(goal, field) then
    Drop(ReadNow(), goal, goal.cell and goal.thing.removed and "taken away" or "out of reach")
    EndGoal(goal.state)
    return
  end
  if agent.to then
    if Steps(field, agent.at) < Steps(field, agent.to) then
      agent.at, agent.to = agent.to, agent.at
      agent.progress = 1 - agent.progress
    end
  elseif Steps(field, agent.at) == 0 then
    if goal.kind == "caffeine" then TakeCaffeine(goal.thing) else agent.mode = "using" end
  else
    local tx, tz = TargetPoint(goal)
    agent.to, agent.stepLength = Grid.NextCell(field, agent.at, tx, tz)
  end
end

local function Collapse()
  Event(ReadNow(), "collapsed", nil, "tiredness reached 1")
  agent.mode = "collapsed"
  agent.goal = nil
  agent.collapsePending = false
  agent.collapsedNow = true
end

local function Walk(h)
  agent.progress = agent.progress + WALK_SPEED * h / agent.stepLength
  if agent.progress < 1 then return end
  local leftover = (agent.progress - 1) * agent.stepLength
  agent.at, agent.to, agent.progress = agent.to, nil, 0
  if agent.collapsePending then
    Collapse()
    return
  end
  Steer()
  if agent.to then agent.progress = min(leftover / agent.stepLength, 0.99) end
end

local function Serve(h)
  local goal = agent.goal
  local advert = ADVERTS[goal.kind]
  local need = advert.need
  local amount = advert.rate * h
  if advert.portion then
    local entry = goal.thing
    amount = min(amount, entry.left, needs[need])
    entry.left = entry.left - amount
    needs[need] = Clamp01(needs[need] - amount)
    -- A crumb left over is finished off, not left to hide a full item.
    if entry.left <= 1e-9 or (needs[need] <= 0 and entry.left < CRUMB) then
      RemoveEntry(goal.kind, entry)
      Finish()
    elseif needs[need] <= 0 then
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

-- Runs every sub-step: the needs are numbers in 0..1 here, so a rise needs
-- only its top clipped.
local function RiseNeeds(h)
  local served = ServedNeed()
  local tiredRise = RISE_TIRED
  if agent.boostLeft > 0 then
    tiredRise = tiredRise * CAFFEINE.slowdown
    agent.boostLeft = agent.boostLeft - h
    if agent.boostLeft <= 0 then
      agent.boostLeft = 0
      needs.tired = Clamp01(needs.tired + CAFFEINE.crash)
    end
  end
  if agent.caffeineCooldown > 0 then
    agent.caffeineCooldown = max(0, agent.caffeineCooldown - h)
  end
  if served ~= "hunger" then needs.hunger = min(1, needs.hunger + RISE_HUNGER * h) end
  if served ~= "thirst" then needs.thirst = min(1, needs.thirst + RISE_THIRST * h) end
  if served ~= "tired" then needs.tired = min(1, needs.tired + tiredRise * h) end
end

local function Advance(h)
  agent.time = agent.time + h
  agent.thinkIn = agent.thinkIn - h
  RiseNeeds(h)
  if needs.tired >= 1 and agent.mode ~= "collapsed" then
    if agent.to then agent.collapsePending = true else Collapse() end
  end
  if agent.mode == "collapsed" then
    needs.tired = Clamp01(needs.tired - COLLAPSE_RECOVERY * h)
    if needs.tired <= COLLAPSE_WAKE then EndGoal(STATE_CODES.collapsed) end
  elseif agent.mode == "using" then
    Serve(h)
  elseif agent.to then
    Walk(h)
  end
end

-- Decisions that are due; each one waits while a field it needs is stale.
local function Think()
  if agent.mode == "collapsed" then
    agent.worldChanged, agent.decideFree = false, false
    return
  end
  if agent.mode == "using" and agent.goal.cell and agent.goal.thing.removed then
    -- Taken away by the user while in use: nothing left to eat or drink.
    local goal = agent.goal
    Event(ReadNow(), "item lost", nil, "taken away while in use", "%s at %s", goal.kind, CellText(goal.cell))
    EndGoal(goal.state)
  end
  -- A walk whose field is stale has it searched before any decision, which
  -- can wait a sub-step or two, so that the next step is never held up.
  if agent.mode == "walking" then GoalField(agent.goal) end
  local scheduled = agent.thinkIn <= 0
  local done = true
  if agent.decideFree then
    done = decider.Decide(false)
    agent.decideFree = not done
  elseif agent.mode == "using" then
    if agent.worldChanged or scheduled then done = decider.Reconsider() end
  elseif agent.mode == "walking" then
    if agent.worldChanged or scheduled then done = decider.Decide(true) end
  elseif agent.worldChanged or scheduled then
    done = decider.Decide(false)
  end
  if done and (agent.worldChanged or scheduled) then
    agent.worldChanged = false
    -- Idle, the next look is when a need falls due (or is set from outside,
    -- see ReadNeeds): the margins shrink with time and nothing else.
    if agent.mode == "walking" or agent.mode == "using" then
      agent.thinkIn = JUDGE_PERIOD
    elseif agent.mode == "idle" then
      local look = agent.quiet
      -- A dose's crash when its boost ends moves the margins at once.
      if agent.boostLeft > 0 then look = min(look, agent.boostLeft) end
      agent.thinkIn = max(MAX_STEP, look)
    else
      agent.thinkIn = THINK_PERIOD
    end
  end
  Steer()
end

-- What Publish last wrote: a need global is read back only when someone else
-- (a wrapper script, --set) has changed it since.
local published = {}

local function ReadNeeds()
  local set = false
  if hunger ~= published.hunger then needs.hunger, set = Clamp01(tonumber(hunger) or 0), true end
  if thirst ~= published.thirst then needs.thirst, set = Clamp01(tonumber(thirst) or 0), true end
  if tired ~= published.tired then needs.tired, set = Clamp01(tonumber(tired) or 0), true end
  -- An idle agent looks again only when a need falls due: one set from
  -- outside makes it look now.
  if set then agent.thinkIn = 0 end
end

local function Publish()
  hunger, thirst, tired = needs.hunger, needs.thirst, needs.tired
  -- A collapse is tiredness at 1, though recovery began within the frame:
  -- the frame it happens in shows it.
  if agent.collapsedNow then tired = 1 end
  agent.collapsedNow = false
  published.hunger, published.thirst, published.tired = hunger, thirst, tired
  Grid.Publish(agent, playerPos)
  if agent.mode == "walking" or agent.mode == "using" then
    playerState = agent.goal.state
  elseif agent.decideFree then
    playerState = agent.shown
  else
    playerState = STATE_CODES[agent.mode]
  end
end

-- The tuning globals into the locals the code reads.
local function ReadRates()
  local G = _G
  RISE.hunger, RISE.thirst, RISE.tired = G.HUNGER_RISE, G.THIRST_RISE, G.TIRED_RISE
  ADVERTS.fridge.rate, ADVERTS.sink.rate, ADVERTS.bed.rate = G.FRIDGE_RATE, G.SINK_RATE, G.BED_RATE
  ADVERTS.food.rate, ADVERTS.water.rate = G.FOOD_RATE, G.WATER_RATE
  ADVERTS.food.portion, ADVERTS.water.portion = G.PORTION, G.PORTION
  CAFFEINE.relief, CAFFEINE.thirst, CAFFEINE.boost = G.CAFFEINE_RELIEF, G.CAFFEINE_THIRST, G.CAFFEINE_BOOST
  CAFFEINE.slowdown, CAFFEINE.crash, CAFFEINE.cooldown = G.CAFFEINE_SLOWDOWN, G.CAFFEINE_CRASH, G.CAFFEINE_COOLDOWN
  RISE_HUNGER, RISE_THIRST, RISE_TIRED = RISE.hunger, RISE.thirst, RISE.tired
  SLOW_RISE, SLOWDOWN, CRASH = RISE.tired * CAFFEINE.slowdown, CAFFEINE.slowdown, CAFFEINE.crash
  BOOST_WORTH = (1 - CAFFEINE.slowdown) * RISE.tired * CAFFEINE.boost - CAFFEINE.crash
end

local function ReadTuning()
  local G = _G
  ReadRates()
  WALK_SPEED, THINK_PERIOD, JUDGE_PERIOD = G.WALK_SPEED, G.THINK_PERIOD, G.JUDGE_PERIOD
  LINEAR, PLAN_OVERHEAD, ACT_RATE = G.URGENCY_LINEAR, G.PLAN_OVERHEAD, G.ACT_RATE
  CUBIC = 1 - LINEAR
  SWITCH_FACTOR, SWITCH_MARGIN, STAY_FACTOR = G.SWITCH_FACTOR, G.SWITCH_MARGIN, G.STAY_FACTOR
  CRITICAL, WANT, SAFETY_SECONDS, SAFETY_SHARE = G.CRITICAL, G.WANT, G.SAFETY_SECONDS, G.SAFETY_SHARE
  DUE_LEAD, COLLAPSE_RECOVERY, COLLAPSE_WAKE = G.DUE_LEAD, G.COLLAPSE_RECOVERY, G.COLLAPSE_WAKE
  FAR_BED_SHARE, RISE_SHARE = G.FAR_BED_SHARE, G.RISE_SHARE
  CAFFEINE_BED_WALK, ITEMS_PER_KIND, ITEMS_LOOKED, CRUMB = G.CAFFEINE_BED_WALK, G.ITEMS_PER_KIND, G.ITEMS_LOOKED, G.CRUMB
  GAIN_FLOOR, COMFORT_LEAD, HOLD_SECONDS = G.GAIN_FLOOR, G.COMFORT_LEAD, G.HOLD_SECONDS
  NEAR_SECONDS, OVERSHOOT_SECONDS = G.NEAR_SECONDS, G.OVERSHOOT_SECONDS
end
ReadTuning()

-- Reading some fifty globals was a fifth of a frame's cost: they are read
-- at the first Update and then once a simulated second.
local tuningIn = 0

function Update(dt)
  local seconds = tonumber(dt) or 0
  if seconds == seconds then tuningIn = tuningIn - seconds end  -- NaN counts nothing
  if tuningIn <= 0 then
    ReadTuning()
    tuningIn = 1
  end
  ReadNeeds()
  local steps, h = Grid.Tick(agent.clock, dt)
  for i = 1, max(steps, 1) do
    floorplan.searchesLeft = 1
    Think()
    if i <= steps then Advance(h) end
  end
  Publish()
end

-- Placement ----------------------------------------------------------------

local function Covered(c) return Grid.Covers(agent, c) end

-- By the floor's rules (lib/grid.lua); an item starts with its portion.
local function Place(kind, x, z)
  if Grid.Place(floorplan, kind, x, z, Covered, ADVERTS[kind] and ADVERTS[kind].portion) then
    agent.worldChanged = true
  end
end

function AddFood(x, z) Place("food", x, z) end
function AddWater(x, z) Place("water", x, z) end
function AddCaffeine(x, z) Place("caffeine", x, z) end
function AddWall(x, z) Place("wall", x, z) end

-- What a wrapper world or a test that loads this file with dofile gets
-- back: the decisions to replace, the state, rules and path searches to plan
-- on, and the planning functions, which take a decision's state (NewState)
-- as their first argument, after Searched has readied its fields. The host
-- ignores it.
return {
  NewState = NewState, Searched = Searched, Plans = Plans, BestPlan = BestPlan, BestCritical = BestCritical,
  Slack = Slack, DeadlineSlack = DeadlineSlack, BedSteps = BedSteps, Due = Due, LastChance = LastChance,
  CaffeineWeight = CaffeineWeight, Urgency = Urgency, PlanName = PlanName,
  decider = decider, agent = agent, needs = needs, adverts = ADVERTS, caffeine = CAFFEINE,
  fixtures = FIXTURES, bed = BED, lists = LISTS, entryAt = entryAt, occupant = occupant,
  Cell = Key, cellX = CELL_X, cellZ = CELL_Z, cells = CELLS,
  NewField = function() return Grid.NewField(floorplan) end, StartFill = Grid.StartFill, Fill = Grid.Fill,
  Steps = Steps, BlockedVersion = function() return floorplan.version end,
  Origin = Origin, OriginDelay = OriginDelay,
}
