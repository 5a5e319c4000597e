--[[
A hand-written rival for the default agent: the rules a game programmer
writes in an afternoon, played on the default world's own needs, walks and
uses (Data/Scripts/AgentWorld.lua, loaded as it is, with only its decisions
replaced), so that the agent's planning has a plain baseline to beat:

  tools/world-figures.sh --fair --script tools/rival-world.lua open maze line

Whenever it has nothing to do it looks, in this order:
  1. The bed's deadline: when tiredness would reach 1 on the walk to the bed
     with RIVAL_MARGIN seconds and RIVAL_MARGIN_SHARE of the walk to spare,
     or is at RIVAL_THRESHOLD already, it goes to bed.
  2. Top-ups: standing by something that serves a need at RIVAL_TOP_UP or
     more (RIVAL_NEAR steps away at most), it uses it, the most pressing
     need first.
  3. The most pressing need at RIVAL_THRESHOLD or more: it walks to the
     nearest thing that serves it (caffeine only with no bed in reach).
  4. Otherwise it stands still.
A goal is walked to and used until the need is at 0; it changes only when
the goal is gone or out of reach.

The default world is found from this file's own path, or from the working
directory; AGENT_WORLD names it otherwise.
]]

-- Globals, for --set.
RIVAL_THRESHOLD = RIVAL_THRESHOLD or 0.35    -- a need worth a walk
RIVAL_TOP_UP = RIVAL_TOP_UP or 0.1           -- a need worth a stop close by
RIVAL_NEAR = RIVAL_NEAR or 3                 -- steps that count as close by
RIVAL_MARGIN = RIVAL_MARGIN or 15            -- seconds kept in hand on the way to the bed
RIVAL_MARGIN_SHARE = RIVAL_MARGIN_SHARE or 0.2  -- and this share of the walk

local source = debug.getinfo(1, "S").source
local here = source:match("^@(.*)[/\\][^/\\]*$") or "tools"
local world = dofile(dofile(here .. "/lib/default_world.lua")(source))
local agent, needs, adverts = world.agent, world.needs, world.adverts
local Steps = world.Steps
local RISES = { hunger = "HUNGER_RISE", thirst = "THIRST_RISE", tired = "TIRED_RISE" }

-- Distances from the agent, searched whole at every look: the rival is not
-- meant for a frame budget, only for the runner.
local here = world.NewField()
local ONE = {}

local function Complete(field, key, sources)
  if field.fillVersion ~= world.BlockedVersion() or field.fillKey ~= key then world.StartFill(field, key, sources) end
  world.Fill(field, world.cells)
end

-- Everything in reach that serves a need: { kind, thing, cell (an item's),
-- need, steps }.
local function Options()
  local origin = world.Origin()
  ONE[1] = origin
  Complete(here, origin, ONE)
  local options = {}
  for _, fixture in ipairs(world.fixtures) do
    Complete(fixture.field, "sides", fixture.sides)
    local steps = Steps(fixture.field, origin)
    if steps then
      options[#options + 1] = { kind = fixture.kind, thing = fixture, need = fixture.need, steps = steps }
    end
  end
  for _, kind in ipairs({ "food", "water", "caffeine" }) do
    local list = world.lists[kind]
    for i = 1, list.size do
      local entry = list[i]
      local steps = Steps(here, entry.cell)
      if steps then
        options[#options + 1] = { kind = kind, thing = entry, cell = entry.cell, need = adverts[kind].need,
                                  steps = steps }
      end
    end
  end
  return options
end

-- The nearest option for a need, caffeine only when allowed.
local function Nearest(options, need, caffeine, within)
  local best
  for _, option in ipairs(options) do
    if option.need == need and (caffeine or option.kind ~= "caffeine") and option.steps <= within and
       (best == nil or option.steps < best.steps) then
      best = option
    end
  end
  return best
end

local function Go(option, why)
  agent.goal = { kind = option.kind, thing = option.thing, cell = option.cell, state = adverts[option.kind].state,
                 since = agent.time, steps = option.steps, committed = true }
  agent.mode = "walking"
  explain = string.format("rival: %s for %s (%s)", option.kind, option.need, why)
end

local function Look()
  local options = Options()
  local G = _G
  local bed = Nearest(options, "tired", false, 1 / 0)
  if bed then
    local walk = bed.steps / G.WALK_SPEED
    local reach = needs.tired + G.TIRED_RISE * (walk * (1 + RIVAL_MARGIN_SHARE) + RIVAL_MARGIN)
    if reach >= 1 or needs.tired >= RIVAL_THRESHOLD then return Go(bed, "the bed's deadline") end
  end
  -- The needs, most pressing first.
  local order = { "hunger", "thirst", "tired" }
  table.sort(order, function(a, b) return needs[a] > needs[b] end)
  for _, need in ipairs(order) do
    if needs[need] >= RIVAL_TOP_UP then
      local close = Nearest(options, need, false, RIVAL_NEAR)
      if close then return Go(close, "a top-up close by") end
    end
  end
  for _, need in ipairs(order) do
    if needs[need] >= RIVAL_THRESHOLD and G[RISES[need]] then
      local option = Nearest(options, need, bed == nil, 1 / 0)
      if option then return Go(option, "the most pressing need") end
    end
  end
  agent.goal = nil
  local top = math.max(needs.hunger, needs.thirst, needs.tired)
  agent.mode = top < G.WANT and "idle" or "waiting"
  agent.quiet = 0.25  -- seconds to the next look
  explain = "rival: " .. agent.mode
end

world.decider.Decide = function(sticky)
  if sticky and agent.goal then return true end
  Look()
  return true
end

world.decider.Reconsider = function() return true end
