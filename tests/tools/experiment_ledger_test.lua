-- The experiment machinery's pieces as plain Lua: when a run is done, the
-- resume filter, the batches, a run's number kept by its options, the
-- replay line, the interval of a cell's repeats (against values worked out
-- by hand), the results step on a folder made by hand, and the planner's
-- hold on an experiment file that misbehaves.
--   lua5.1 tests/tools/experiment_ledger_test.lua tools/experiment

local tools = assert(arg[1], "usage: experiment_ledger_test.lua TOOLS_EXPERIMENT_FOLDER")
local Ledger = dofile(tools .. "/ledger.lua")

local failures = 0
local function Check(ok, fmt, ...)
  if not ok then
    failures = failures + 1
    io.stderr:write("FAILED: ", string.format(fmt, ...), "\n")
  end
end
local function Near(got, want, what)
  Check(type(got) == "number" and math.abs(got - want) <= 1e-9 * math.max(1, math.abs(want)),
        "%s: got %s, want %.12g", what, tostring(got), want)
end

local folder = os.tmpname()
os.remove(folder)
assert(os.execute("mkdir -p '" .. folder .. "/runs' '" .. folder .. "/stage/jobs'") == 0)
local function Put(path, text)
  local f = assert(io.open(folder .. "/" .. path, "w"))
  f:write(text)
  f:close()
end
local function Get(path)
  local f = io.open(folder .. "/" .. path, "r")
  if not f then return nil end
  local text = f:read("*a")
  f:close()
  return text
end

-- A run is done when its status holds an exit code of a run that ended by
-- itself and its other files are there.
do
  local cases = {
    { "ended well", { status = "0\n", csv = "", trace = "", err = "" }, 0 },
    { "failed", { status = "1\n", csv = "", trace = "", err = "x\n" }, 1 },
    { "under way (empty status)", { status = "", csv = "", trace = "", err = "" }, nil },
    { "its summary not sent back", { status = "0\n", trace = "", err = "" }, nil },
    { "its error not sent back", { status = "0\n", csv = "", trace = "" }, nil },
    { "a torn status", { status = "1x\n", csv = "", trace = "", err = "" }, nil },
    { "a code past any exit", { status = "137\n", csv = "", trace = "", err = "" }, nil },
    { "no files at all", {}, nil },
  }
  for k, case in ipairs(cases) do
    local run = 100 + k
    for part, text in pairs(case[2]) do Put("runs/" .. run .. "." .. part, text) end
    Check(Ledger.Status(folder, run) == case[3], "%s: status %s, want %s", case[1],
          tostring(Ledger.Status(folder, run)), tostring(case[3]))
  end
  -- The plan holds the first three; the resume filter keeps the one under way,
  -- in the plan's order.
  Put("stage/options", "103\t--seed\t3\n101\t--seed\t1\n102\t--seed\t2\n")
  local planned = Ledger.Planned(folder)
  local left = Ledger.Pending(folder, planned)
  Check(#left == 1 and left[1].run == 103 and left[1].options == "--seed\t3", "pending: %d runs", #left)
  local done, failed, undone = Ledger.Count(folder, planned)
  Check(done == 2 and failed == 1 and undone == 1, "count: %d done, %d failed, %d left", done, failed, undone)
end

-- Batches: shared over the slots, at most MOST, shrinking to the end, and
-- every run in exactly one.
do
  local function Sizes(count, slots, most) return table.concat(Ledger.Batches(count, slots, most), " ") end
  Check(Sizes(10, 2, 4) == "4 3 2 1", "10 runs, 2 slots, 4 at most: %s", Sizes(10, 2, 4))
  Check(Sizes(5, 8, 4) == "1 1 1 1 1", "fewer runs than slots: %s", Sizes(5, 8, 4))
  Check(Sizes(0, 2, 4) == "", "no runs: %s", Sizes(0, 2, 4))
  Check(Sizes(7, 1, 3) == "3 3 1", "one slot (a scheduler's tasks): %s", Sizes(7, 1, 3))
  for _, c in ipairs({ { 1, 1, 1 }, { 999, 7, 4 }, { 10000, 1, 60 }, { 13, 40, 4 } }) do
    local total = 0
    for _, n in ipairs(Ledger.Batches(c[1], c[2], c[3])) do
      Check(n >= 1 and n <= c[3], "a batch of %d of %d runs", n, c[1])
      total = total + n
    end
    Check(total == c[1], "%d runs batched as %d", c[1], total)
  end
  -- The jobs of the pending runs: a file per batch, named by its first run.
  Put("runs/103.status", "")
  local batches, runs = Ledger.WriteJobs(folder, 2, 4, "test")
  Check(batches == 1 and runs == 1, "jobs: %d batches of %d runs", batches, runs)
  Check(Get("stage/batches") == "103\n", "batches: %q", tostring(Get("stage/batches")))
  Check(Get("stage/jobs/103") == "103\t--seed\t3\n", "job 103: %q", tostring(Get("stage/jobs/103")))
end

-- A run keeps its number while its options stay; new ones are numbered on.
do
  Put("index", "1\t--seed\t1\n2\t--seed\t2\n")
  local index = Ledger.ReadIndex(folder .. "/index")
  Check(Ledger.RunOf(index, "--seed\t2") == 2, "a known run keeps its number")
  Check(Ledger.RunOf(index, "--seed\t3") == 3, "a new run is numbered on")
  Check(Ledger.RunOf(index, "--seed\t1") == 1, "and the first keeps its own")
  Check(#index.lines == 3 and index.lines[3] == "3\t--seed\t3", "the index grows by the new run")
  Check(Ledger.ReadIndex(folder .. "/no-index").last == 0, "no index: runs from 1")
end

-- The replay: every word quoted once, --every and its number left out.
do
  local line = Ledger.Replay("/b/tendwell-sim", "/w/it's.lua", "--seconds\t60\t--every\t30\t--set\tA=$(touch x)\t--seed\t1")
  Check(line == "'/b/tendwell-sim' --summary --script '/w/it'\\''s.lua' '--seconds' '60' '--set' 'A=$(touch x)' '--seed' '1'",
        "replay: %s", line)
end

-- The interval of a cell's repeats, the values worked out by hand.
do
  -- { values, n, mean, sd, low, high }; t(0.975) for 1, 2 and 3 degrees of
  -- freedom is 12.706, 4.303 and 3.182.
  local cases = {
    { "one repeat", { "0.4" }, 1, 0.4 },
    { "zero variance", { "2", "2", "2" }, 3, 2, 0, 2, 2 },
    { "two values", { "1", "3" }, 2, 2, math.sqrt(2), 2 - 12.706, 2 + 12.706 },
    { "a world's nan left out", { "1", "nan", "3", "-nan" }, 2, 2, math.sqrt(2), 2 - 12.706, 2 + 12.706 },
    { "an empty cell left out", { "", "5" }, 1, 5 },
    { "no number at all", { "nan", "" }, 0 },
    { "inf left out", { "inf", "1", "2", "3", "4" }, 4, 2.5, math.sqrt(5 / 3), 2.5 - 3.182 * math.sqrt(5 / 3) / 2,
      2.5 + 3.182 * math.sqrt(5 / 3) / 2 },
    -- Large and close: a sum of squares less n mean^2 cancels to noise here.
    { "large, close values", { "1e9", "1e9", "1000000001" }, 3, 1e9 + 1 / 3, math.sqrt(1 / 3),
      1e9 + 1 / 3 - 4.303 * math.sqrt(1 / 3) / math.sqrt(3), 1e9 + 1 / 3 + 4.303 * math.sqrt(1 / 3) / math.sqrt(3) },
  }
  for _, c in ipairs(cases) do
    local n, mean, sd, low, high = Ledger.Interval(c[2])
    Check(n == c[3], "%s: n %s, want %d", c[1], tostring(n), c[3])
    if c[4] then Near(mean, c[4], c[1] .. ": mean") else Check(mean == nil, "%s: a mean of nothing", c[1]) end
    if c[5] then
      Near(sd, c[5], c[1] .. ": sd")
      Near(low, c[6], c[1] .. ": low")
      Near(high, c[7], c[1] .. ": high")
    else
      Check(sd == nil and low == nil and high == nil, "%s: no interval from fewer than two", c[1])
    end
  end
end

-- What Slurm says of an array's tasks.
do
  local states = Ledger.TaskStates({
    "JobId=12 ArrayJobId=10 ArrayTaskId=1 JobName=x JobState=COMPLETED Reason=None Dependency=(null)",
    "JobId=13 ArrayJobId=10 ArrayTaskId=2 JobName=x JobState=TIMEOUT Reason=TimeLimit Dependency=(null)",
    "JobId=14 ArrayJobId=10 ArrayTaskId=3 JobName=x JobState=CANCELLED Reason=None Dependency=(null)",
    "JobId=10 ArrayJobId=10 ArrayTaskId=4-6%1 JobName=x JobState=CANCELLED Reason=JobArrayTaskLimit Dependency=(null)",
  })
  Check(states[1] == "COMPLETED" and states[2] == "TIMEOUT (TimeLimit)" and states[3] == "CANCELLED",
        "task states: %s, %s, %s", tostring(states[1]), tostring(states[2]), tostring(states[3]))
  Check(states[4] == "CANCELLED (JobArrayTaskLimit)" and states[6] == states[4] and states[7] == nil,
        "tasks that never started: %s, %s, %s", tostring(states[4]), tostring(states[6]), tostring(states[7]))
  -- The same from the accounting, once the controller has forgotten them.
  local accounted = Ledger.TaskStates({ "10_2|TIMEOUT|TimeLimit", "10_[3-4]|CANCELLED by 0|None" })
  Check(accounted[2] == "TIMEOUT (TimeLimit)" and accounted[3] == "CANCELLED by 0" and accounted[4] == accounted[3],
        "from sacct: %s, %s, %s", tostring(accounted[2]), tostring(accounted[3]), tostring(accounted[4]))
end

-- The results step on a folder made by hand: a cell of two runs, one
-- failed; a cell whose world gave nan once.
do
  local results = folder .. "/results"
  assert(os.execute("mkdir -p '" .. results .. "/runs' '" .. results .. "/stage'") == 0)
  local function In(path, text)
    local f = assert(io.open(results .. "/" .. path, "w"))
    f:write(text)
    f:close()
  end
  In("stage/runs.csv", "run,LEVEL,scenario,repeat,seed\n1,1,base,1,1\n2,1,base,2,2\n3,2,base,1,1\n4,2,base,2,2\n")
  In("stage/options", "1\t--set\tLEVEL=1\t--seed\t1\n2\t--set\tLEVEL=1\t--seed\t2\n" ..
                      "3\t--set\tLEVEL=2\t--seed\t1\n4\t--set\tLEVEL=2\t--seed\t2\n")
  In("stage/parameters", "LEVEL\n")
  In("stage/plots", "")
  local summaries = { "0.25", nil, "0.5", "nan" }
  for run = 1, 4 do
    In("runs/" .. run .. ".trace", "")
    if summaries[run] then
      In("runs/" .. run .. ".csv", "seconds,hunger_mean\n60," .. summaries[run] .. "\n")
      In("runs/" .. run .. ".err", "")
      In("runs/" .. run .. ".status", "0\n")
    else
      In("runs/" .. run .. ".csv", "")
      In("runs/" .. run .. ".err", "no food\n")
      In("runs/" .. run .. ".status", "1\n")
    end
  end
  local status = os.execute("cd '" .. results .. "' && lua5.1 '" .. tools .. "/results.lua' '" .. tools ..
                            "' \"'w'\" /b/sim /w/world.lua 2>/dev/null")
  Check(status ~= 0, "a failed run makes the results step fail")
  local function Read(path)
    local f = io.open(results .. "/" .. path, "r")
    if not f then return "" end
    local text = f:read("*a")
    f:close()
    return text
  end
  Check(Read("table.csv") == "LEVEL,scenario,metric,n,mean,sd,ci95_low,ci95_high\n" ..
                             "1,base,hunger_mean,1,0.25,,,\n2,base,hunger_mean,1,0.5,,,\n",
        "table.csv:\n%s", Read("table.csv"))
  Check(Read("results.csv") == "run,LEVEL,scenario,repeat,seed,seconds,hunger_mean\n" ..
                               "1,1,base,1,1,60,0.25\n3,2,base,1,1,60,0.5\n4,2,base,2,2,60,nan\n",
        "results.csv:\n%s", Read("results.csv"))
  Check(Read("failed.txt") == "run 2,1,base,2,2 (exit code 1):\n  no food\n" ..
                              "  replay: '/b/sim' --summary --script '/w/world.lua' '--set' 'LEVEL=1' '--seed' '2'\n",
        "failed.txt:\n%s", Read("failed.txt"))
end

-- The planner holds an experiment file that misbehaves: each gets one line
-- naming what it did, and nothing of the planner's is changed by it.
do
  local cases = {
    { "loops forever", "while true do end", "budget of 200000000 Lua instructions" },
    { "fills memory", "local t = {} for i = 1, 1e9 do t[i] = i end", "budget of 256 MB of memory" },
    { "reaches for io", "return io.open('x', 'w')", "attempt to index global 'io'" },
    { "reaches for os", "os.execute('touch INJECTED')", "attempt to index global 'os'" },
    { "returns a text", "return 'world.lua'", "should return a table" },
    { "an unknown field", "return { world = 'w.lua', plots = {} }", "unknown field plots" },
    { "a plot that is a number", "return { world = 'w.lua', plot = { 3 } }", "plot[1] should be a summary column's name" },
    { "options as a text", "return { world = 'w.lua', options = '--goals' }", "options should be a list of texts" },
    { "a reserved option smuggled past a replaced string.find",
      "string.find = function() return nil end\nreturn { world = 'w.lua', options = { '--trace-file' } }",
      "the experiment sets --trace-file itself" },
    { "a value past any plot", "return { world = 'w.lua', parameters = { { 'A', 1e308 } } }", "beyond 1e100" },
    { "an endless step", "return { world = 'w.lua', parameters = { { 'A', from = 1, to = 2, step = 1/0 } } }",
      "from, to and step should be finite numbers" },
    { "a range past any plot", "return { world = 'w.lua', parameters = { { 'A', from = -1e300, to = 1, step = 1e299 } } }",
      "from and to should be within 1e100" },
    { "a grid past the cap, counted first",
      "return { world = 'w.lua', parameters = { { 'A', from = 1, to = 10000, step = 1 }, { 'B', from = 1, to = 10000, step = 1 } } }",
      "asks for 100000000 runs, more than the 1000000" },
  }
  for _, c in ipairs(cases) do
    Put("exp.lua", c[2])
    assert(os.execute("rm -rf '" .. folder .. "/plan' && mkdir -p '" .. folder .. "/plan'") == 0)
    local command = "cd '" .. folder .. "' && lua5.1 '" .. tools .. "/plan.lua' exp.lua plan runs/index 2>&1"
    local pipe = assert(io.popen(command))
    local said = pipe:read("*a")
    pipe:close()
    Check(said:find(c[3], 1, true) ~= nil, "%s: said %q", c[1], said)
    Check(select(2, said:gsub("\n", "")) == 1, "%s: in one line, not %q", c[1], said)
    Check(Get("plan/options") == nil, "%s: planned runs", c[1])
  end
  Check(Get("INJECTED") == nil, "a file ran a command")
end

os.execute("rm -rf '" .. folder .. "'")
if failures > 0 then
  io.stderr:write(failures, " failed\n")
  os.exit(1)
end
print("all passed")
