--[[
maze.lua: a maze, grown by the script, and an agent that solves it.

What it shows: a layout generated from a seed, in the first Update rather
than the main chunk. The contract lets a world set its globals there, and a
tuning number read then can still be changed by tendwell-sim --set, which
runs between the two: --set MAZE_SEED=7 gives another maze. The maze's rooms
are the cells with two odd coordinates (1, 3, .., 19); a depth-first search
from the agent's room knocks through the walls between rooms, so exactly one
way leads anywhere. Row and column 20 close it. The fridge, the sink and the
bed each stand in a corner room that is a dead end, so they never cut the
maze in two. The agent walks shortest paths (lib/grid.lua).

Try:
  make run WORLD=worlds/maze.lua and watch the agent's first trip, to the
  sink at the bottom left. Then open a shortcut: key 4 on a wall takes it away
  and the agent's next path uses the gap. A wall in a corridor cuts a part of
  the maze off; the agent waits (playerState 1) until you take it away.
  build/tendwell-sim --script worlds/maze.lua --set MAZE_SEED=7 --summary
  build/tendwell-sim --check --script worlds/maze.lua
]]

local here = debug.getinfo(1, "S").source:match("^@(.*[/\\])") or ""
local Grid = dofile(here .. "lib/grid.lua")
local Agent = dofile(here .. "lib/agent.lua")(Grid)

MAZE_SEED = 2024
-- Trips here are long, so needs rise slowly and the agent hurries.
HUNGER_RISE = 1 / 180
THIRST_RISE = 1 / 120
TIRED_RISE = 1 / 240
WALK_SPEED = 4
WANT = 0.5
USE_RATE = 0.25
PORTION = 0.4

local maze = Grid.NewWorld({ fridge = { 19, 1 }, sink = { 1, 19 }, bed = { 19, 19 }, player = { 1, 1 } },
                           0.2, 0.48, 0.1)
local FIXTURES = maze.fixtures
local agent = Agent.New(maze, { fridge = "hunger", sink = "thirst", bed = "tired" })
Agent.DefinePlacements(agent)

-- Park and Miller's minimal standard generator: exact in Lua's doubles, so a
-- seed gives the same maze everywhere (math.random depends on the C library).
local function Random(seed)
  local state = math.floor(math.abs(tonumber(seed) or 1)) % 2147483646 + 1
  return function(n)
    state = state * 16807 % 2147483647
    return state % n + 1
  end
end

local ROOM_STEPS = { { 2, 0 }, { -2, 0 }, { 0, 2 }, { 0, -2 } }

local function IsRoom(x, z) return x % 2 == 1 and z % 2 == 1 and Grid.OnFloor(x, z) and x < 20 and z < 20 end

local function Build(seed)
  local random = Random(seed)
  local open = {}
  local function Open(x, z) open[Grid.Key(x, z)] = true end
  local fixtureRoom = {}
  for _, pos in pairs(FIXTURES) do fixtureRoom[Grid.Key(pos[1], pos[2])] = true end

  -- Depth-first over the rooms that hold no fixture, from the agent's.
  local stack = { { playerPos[1], playerPos[2] } }
  Open(playerPos[1], playerPos[2])
  while #stack > 0 do
    local x, z = stack[#stack][1], stack[#stack][2]
    local choices = {}
    for _, d in ipairs(ROOM_STEPS) do
      local nx, nz = x + d[1], z + d[2]
      local key = Grid.Key(nx, nz)
      if IsRoom(nx, nz) and not open[key] and not fixtureRoom[key] then choices[#choices + 1] = d end
    end
    if #choices == 0 then
      table.remove(stack)
    else
      local d = choices[random(#choices)]
      Open(x + d[1] / 2, z + d[2] / 2)
      Open(x + d[1], z + d[2])
      stack[#stack + 1] = { x + d[1], z + d[2] }
    end
  end
  -- Each fixture's room: one door, to a neighbouring room.
  for _, pos in pairs(FIXTURES) do
    for _, d in ipairs(ROOM_STEPS) do
      if open[Grid.Key(pos[1] + d[1], pos[2] + d[2])] then
        Open(pos[1] + d[1] / 2, pos[2] + d[2] / 2)
        break
      end
    end
  end
  for z = 1, Grid.SIZE do
    for x = 1, Grid.SIZE do
      local key = Grid.Key(x, z)
      if not open[key] and not fixtureRoom[key] then Grid.Put(maze, "wall", x, z) end
    end
  end
end

local built = false

function Update(dt)
  if not built then
    Build(MAZE_SEED)
    built = true
  end
  Agent.Update(agent, dt)
end
