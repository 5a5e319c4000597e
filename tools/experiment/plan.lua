--[[
Reads an experiment file and writes its runs for tools/experiment.sh.
Lua 5.1:

  lua5.1 tools/experiment/plan.lua EXPERIMENT.lua OUT_FOLDER INDEX

The experiment file is data: it runs in an environment of its own, with
copies of math, string and table and nothing else that reaches outside it,
under a budget of instructions and memory, and what it returns is checked
field by field before anything is planned (docs/experiments.md). INDEX is
the experiment folder's runs/index (it may not exist yet): a run it names
keeps its number. Written into OUT_FOLDER:

  world-path  the world's path, absolute or relative to the working folder
  runs.csv    run,<parameters...>,scenario,repeat,seed: one row per run
  options     RUN<tab>OPTION<tab>...: each run's options for the runner
  index       INDEX with the runs new to it, for the folder to keep
  frames      the frames of a run
  preflight   the options of one short load that checks every run's options
              at once: the common ones, every --set and --place text of the
              grid and the scenarios, and the first seed (tab-separated)
  plots       the metrics to plot, one a line
  parameters  the parameters' names, one a line

Nothing here reaches a shell: names are checked against plain patterns and
every other text travels as one line of a file. A problem ends the planner
with one line naming the field, and exit code 1.
]]

local file, out, indexPath = arg[1], arg[2], arg[3]
if not file or not out or not indexPath then
  io.stderr:write("usage: lua5.1 plan.lua EXPERIMENT.lua OUT_FOLDER INDEX\n")
  os.exit(2)
end
local here = arg[0]:match("^(.*)[/\\]") or "."
local Ledger = dofile(here .. "/ledger.lua")

local function Fail(text)
  io.stderr:write(file, ": ", text, "\n")
  os.exit(1)
end

local chunk, problem = loadfile(file)
if not chunk then Fail(problem) end
-- Copies, so that a file that replaces string.find or table.concat changes
-- only its own; the planner's are out of its reach.
local function Copy(library)
  local copy = {}
  for name, f in pairs(library) do copy[name] = f end
  return copy
end
setfenv(chunk, { math = Copy(math), string = Copy(string), table = Copy(table), ipairs = ipairs, pairs = pairs,
                 tonumber = tonumber, tostring = tostring, error = error })
-- A file computes its lists in well under this; one that loops forever or
-- fills memory is stopped here. (A single long call into C, a string
-- pattern's, is cut by the processor-time limit tools/experiment.sh sets.)
local instructions, megabytes = 200000000, 256
local spent = 0
debug.sethook(function()
  spent = spent + 10000
  if spent > instructions then
    debug.sethook()
    error("ran past its budget of " .. instructions .. " Lua instructions", 0)
  end
  if collectgarbage("count") > megabytes * 1024 then
    debug.sethook()
    error("ran past its budget of " .. megabytes .. " MB of memory", 0)
  end
end, "", 10000)
local ok, experiment = pcall(chunk)
debug.sethook()
if not ok then Fail(tostring(experiment)) end
if type(experiment) ~= "table" then Fail("should return a table (return { world = ..., ... })") end

local known = { world = true, parameters = true, repeats = true, seconds = true, dt = true, scenarios = true,
                samples = true, seed = true, plot = true, options = true, stop = true }
for key in pairs(experiment) do
  if not known[key] then Fail("unknown field " .. tostring(key)) end
end

local function IsName(s) return type(s) == "string" and s:match("^[%a_][%w_]*$") ~= nil end
local function IsWhole(n) return type(n) == "number" and n == math.floor(n) end
-- A text that goes to the runner as one option: one line, no tab.
local function IsOption(s) return type(s) == "string" and s ~= "" and not s:find("[\t\r\n]") end

-- Numbers as the runner reads them back: the shortest form that holds the
-- same double.
local function Number(v)
  local s = string.format("%.14g", v)
  if tonumber(s) ~= v then s = string.format("%.17g", v) end
  return s
end

if type(experiment.world) ~= "string" or experiment.world == "" then Fail("world should name the world's file") end
if experiment.world:find("[\r\n]") then Fail("world's path holds a line break") end
local world = experiment.world
if world:sub(1, 1) ~= "/" then
  local folder = file:match("^(.*/)") or ""
  world = folder .. world
end

local function Positive(key, default)
  local v = experiment[key]
  if v == nil then return default end
  if type(v) ~= "number" or not (v > 0) or v == math.huge then Fail(key .. " should be a number above 0") end
  return v
end
local seconds = Positive("seconds", 60)
local dt = Positive("dt", 1 / 60)
local samples = Positive("samples", nil)

local repeats = experiment.repeats or 1
if not IsWhole(repeats) or repeats < 1 or repeats > 100000 then Fail("repeats should be a whole number from 1") end
local firstSeed = experiment.seed or 1
if not IsWhole(firstSeed) or firstSeed < 1 or firstSeed + repeats - 1 > 2147483647 then
  Fail("seed should be a whole number from 1, with seed + repeats - 1 at most 2147483647")
end

-- Parameters: { "NAME", v1, v2, ... } or { "NAME", from = A, to = B, step = C }.
local parameters = {}
if experiment.parameters ~= nil and type(experiment.parameters) ~= "table" then Fail("parameters should be a list") end
for i, p in ipairs(experiment.parameters or {}) do
  local where = "parameters[" .. i .. "]"
  if type(p) ~= "table" or not IsName(p[1]) then Fail(where .. " should start with a global's name") end
  for _, other in ipairs(parameters) do
    if other.name == p[1] then Fail(where .. ": " .. p[1] .. " is given twice") end
  end
  local values = {}
  if p.from ~= nil or p.to ~= nil or p.step ~= nil then
    if #p > 1 then Fail(where .. ": give a list of values or from, to and step, not both") end
    local from, to, step = p.from, p.to, p.step
    local Finite = Ledger.Finite
    if not Finite(from) or not Finite(to) or not Finite(step) or not (step > 0) or to < from then
      Fail(where .. ": from, to and step should be finite numbers with step above 0 and to at least from")
    end
    if math.abs(from) > 1e100 or math.abs(to) > 1e100 then
      Fail(where .. ": from and to should be within 1e100, what a plot can show")
    end
    local count = math.floor((to - from) / step + 1e-9)
    if count > 10000 then Fail(where .. " has more than 10001 values") end
    -- Each value from the start, rounded, so 0.1 steps give 0.3, not 0.30000000000000004.
    for k = 0, count do values[#values + 1] = tonumber(string.format("%.12g", from + k * step)) end
  else
    for k = 2, #p do
      local v = p[k]
      if not Ledger.Finite(v) then
        Fail(where .. ": value " .. (k - 1) .. " is not a finite number")
      end
      -- Past this a plot's axis, padded, overflows.
      if math.abs(v) > 1e100 then Fail(where .. ": value " .. (k - 1) .. " is beyond 1e100, more than a plot can show") end
      values[#values + 1] = v
    end
  end
  if #values == 0 then Fail(where .. " has no values") end
  parameters[#parameters + 1] = { name = p[1], values = values }
end

-- Scenarios: { name = { "food@3,4", ... } }, in the order of their names.
local scenarios = {}
if experiment.scenarios ~= nil and type(experiment.scenarios) ~= "table" then Fail("scenarios should be a table") end
for name, places in pairs(experiment.scenarios or {}) do
  if type(name) ~= "string" or not name:match("^[%w_][%w_.-]*$") then
    Fail("scenario " .. tostring(name) .. ": a name of letters, digits, _ . and -, not starting with . or -")
  end
  if type(places) ~= "table" then Fail("scenario " .. name .. " should be a list of placements") end
  for k, place in ipairs(places) do
    if not IsOption(place) then Fail("scenario " .. name .. ": placement " .. k .. " should be a text such as food@3,4") end
  end
  scenarios[#scenarios + 1] = { name = name, places = places }
end
table.sort(scenarios, function(a, b) return a.name < b.name end)
if #scenarios == 0 then scenarios[1] = { name = "base", places = {} } end

local plots = experiment.plot or { "hunger_mean" }
if type(plots) == "string" then plots = { plots } end
if type(plots) ~= "table" then Fail("plot should be a summary column's name or a list of them") end
for k, metric in ipairs(plots) do
  if not IsName(metric) then Fail("plot[" .. k .. "] should be a summary column's name") end
end

-- A run ends early once the world's metric of this name is not 0.
local stop = experiment.stop
if stop ~= nil and not IsName(stop) then Fail("stop should be the name of a metric of the world's") end

-- Options the experiment decides itself are not taken from options.
local reserved = { ["--script"] = true, ["--seed"] = true, ["--summary"] = true, ["--summary-csv"] = true,
                   ["--check"] = true, ["--trace-file"] = true, ["--every"] = true, ["--stop-when"] = true }
local extra = experiment.options or {}
if type(extra) ~= "table" then Fail("options should be a list of texts, such as { \"--goals\", \"5,6\" }") end
for k, option in ipairs(extra) do
  if not IsOption(option) then Fail("options[" .. k .. "] should be a text without tabs or line breaks") end
  if reserved[option] then Fail("options[" .. k .. "]: the experiment sets " .. option .. " itself") end
end

local function Write(name, text) Ledger.WriteWhole(out .. "/" .. name, text, "tools/experiment.sh") end

Write("world-path", world .. "\n")
Write("plots", #plots > 0 and table.concat(plots, "\n") .. "\n" or "")
local names = {}
for _, p in ipairs(parameters) do names[#names + 1] = p.name end
Write("parameters", #names > 0 and table.concat(names, "\n") .. "\n" or "")

-- A run's frames, for sizing a scheduler's batches.
Write("frames", string.format("%.0f\n", math.floor(seconds / dt + 0.5)))
local common = { "--seconds", Number(seconds), "--dt", Number(dt) }
for _, option in ipairs(extra) do common[#common + 1] = option end
if stop then
  common[#common + 1] = "--stop-when"
  common[#common + 1] = stop
end
if samples then
  common[#common + 1] = "--every"
  common[#common + 1] = tostring(math.max(1, math.floor(samples / dt + 0.5)))
end

-- Counted before any run is listed: a grid past the cap is refused at once.
local total = repeats * #scenarios
for _, p in ipairs(parameters) do total = total * #p.values end
if total > 1000000 then
  Fail(string.format("asks for %.0f runs, more than the 1000000 an experiment may have", total))
end

local rows = { table.concat({ "run", unpack(names) }, ",") .. ",scenario,repeat,seed" }
local lines = {}
local index = Ledger.ReadIndex(indexPath)
-- Every point of the grid, the first parameter changing slowest.
local point = {}
local function Walk(depth)
  if depth <= #parameters then
    for _, v in ipairs(parameters[depth].values) do
      point[depth] = v
      Walk(depth + 1)
    end
    return
  end
  for _, scenario in ipairs(scenarios) do
    for r = 1, repeats do
      -- A repeat has the same seed at every point and in every scenario, so
      -- their differences are not those of other random draws.
      local seed = firstSeed + r - 1
      local row, args = {}, {}
      for _, a in ipairs(common) do args[#args + 1] = a end
      for d, p in ipairs(parameters) do
        row[#row + 1] = Number(point[d])
        args[#args + 1] = "--set"
        args[#args + 1] = p.name .. "=" .. Number(point[d])
      end
      for _, place in ipairs(scenario.places) do
        args[#args + 1] = "--place"
        args[#args + 1] = place
      end
      args[#args + 1] = "--seed"
      args[#args + 1] = tostring(seed)
      row[#row + 1] = scenario.name
      row[#row + 1] = tostring(r)
      row[#row + 1] = tostring(seed)
      local options = table.concat(args, "\t")
      local run = Ledger.RunOf(index, options)
      rows[#rows + 1] = run .. "," .. table.concat(row, ",")
      lines[#lines + 1] = run .. "\t" .. options
    end
  end
end
Walk(1)
-- Each text once: a grid's size is the product of its parameters' values,
-- the texts only their sum.
local preflight, seen = {}, {}
for _, a in ipairs(common) do preflight[#preflight + 1] = a end
local function Once(option, text)
  if seen[option .. "\0" .. text] then return end
  seen[option .. "\0" .. text] = true
  preflight[#preflight + 1] = option
  preflight[#preflight + 1] = text
end
for _, p in ipairs(parameters) do
  for _, v in ipairs(p.values) do Once("--set", p.name .. "=" .. Number(v)) end
end
for _, scenario in ipairs(scenarios) do
  for _, place in ipairs(scenario.places) do Once("--place", place) end
end
preflight[#preflight + 1] = "--seed"
preflight[#preflight + 1] = tostring(firstSeed)
-- The runs' --every goes with their trace file, which a load never opens.
if samples then
  preflight[#preflight + 1] = "--trace-file"
  preflight[#preflight + 1] = "/dev/null"
end
Write("preflight", table.concat(preflight, "\t") .. "\n")
Write("runs.csv", table.concat(rows, "\n") .. "\n")
Write("options", table.concat(lines, "\n") .. "\n")
Write("index", table.concat(index.lines, "\n") .. "\n")
