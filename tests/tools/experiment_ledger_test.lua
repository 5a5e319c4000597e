-- The experiment machinery's pieces as plain Lua: when a run is done (its
-- records whole, torn, twice, of a signal), the resume filter, the
-- batches, a run's number kept by its options, the replay line, the
-- parameters a world's code never reads, the
-- interval of a cell's repeats (against values worked out by hand), the
-- results step on a folder made by hand, and the planner's hold on an
-- experiment file that misbehaves.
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

-- A run's record as run-one.sh appends it; status nil leaves the status
-- line out, as a batch killed before it does.
local function Record(run, csv, err, status, version, traceAt, trace)
  return "\n#run " .. run .. " " .. (version or "v1") .. " " .. #csv .. " " .. #err .. " " .. (traceAt or 0) ..
         " " .. (trace or 0) .. "\n" .. csv .. err .. (status and "#status " .. run .. " " .. status .. "\n" or "")
end

-- A run is done when a whole record of this version holds an exit code of
-- a runner that ended by itself; a torn record is none, and the next one
-- is still found; a run recorded twice is its first record.
do
  Put("stage/version", "v1\n")
  local whole = Record(104, "a,b\n1,2\n", "said\n", 0)
  local cases = {
    -- { what, the file's text, { [RUN] = status the book gives } }
    { "ended well", Record(101, "a\n1\n", "", 0), { [101] = 0 } },
    { "failed", Record(102, "", "x\n", 1), { [102] = 1 } },
    { "torn mid-record", whole:sub(1, 20), { [104] = nil } },
    { "torn before the status", Record(104, "a,b\n1,2\n", "said\n", nil), { [104] = nil } },
    { "torn in the status line", whole:sub(1, -2), { [104] = nil } },
    { "a record after a torn one", whole:sub(1, 20) .. Record(105, "a\n", "", 0), { [104] = nil, [105] = 0 } },
    { "its own status, not another run's", Record(106, "a\n", "", nil) .. "#status 107 0\n", { [106] = nil } },
    { "a code only a signal gives (137)", Record(108, "", "Killed\n", 137), { [108] = nil } },
    { "of another version", Record(109, "a\n", "", 0, "v0"), { [109] = nil } },
    -- Its standard error holds what looks like a record: it is text.
    { "a record's lines in its text", Record(110, "a\n", Record(111, "", "", 0), 0), { [110] = 0, [111] = nil } },
    { "recorded twice", Record(112, "first\n", "", 1) .. Record(112, "second\n", "", 0), { [112] = 1 } },
  }
  for k, case in ipairs(cases) do
    Put("runs/batches", "1\t" .. k .. "\n")
    Put("runs/1-" .. k .. ".rec", case[2])
    local book = Ledger.Book(folder, true)
    for run, want in pairs(case[3]) do
      Check(Ledger.Status(book, run) == want, "%s: run %d: status %s, want %s", case[1], run,
            tostring(Ledger.Status(book, run)), tostring(want))
    end
    local n = 0
    for _ in pairs(book) do n = n + 1 end
    local want = 0
    for _ in pairs(case[3]) do want = want + 1 end
    Check(n <= want, "%s: %d runs done", case[1], n)
  end
  Check(Ledger.Book(folder, true)[112].csv == "first\n", "a run recorded twice is its first record")

  -- Over several files: runs/batches' order decides, and a file it does
  -- not list is not read.
  Put("runs/1-1.rec", Record(103, "a\n", "x\n", 1))
  Put("runs/2-2.rec", Record(103, "a\n", "", 0) .. Record(101, "a\n", "", 0))
  Put("runs/3-3.rec", Record(102, "a\n", "", 0))
  Put("runs/batches", "1\t1\n2\t2\n")
  local book = Ledger.Book(folder)
  Check(Ledger.Status(book, 103) == 1 and Ledger.Status(book, 101) == 0 and not Ledger.Status(book, 102),
        "two files: %s %s %s", tostring(Ledger.Status(book, 103)), tostring(Ledger.Status(book, 101)),
        tostring(Ledger.Status(book, 102)))
  -- The plan holds 101 to 103 and 102 is not done: the resume filter keeps
  -- it, in the plan's order.
  Put("stage/options", "102\t--seed\t2\n101\t--seed\t1\n103\t--seed\t3\n")
  local planned = Ledger.Planned(folder)
  local left = Ledger.Pending(book, planned)
  Check(#left == 1 and left[1].run == 102 and left[1].options == "--seed\t2", "pending: %d runs", #left)
  local done, failed, undone = Ledger.Count(book, planned)
  Check(done == 2 and failed == 1 and undone == 1, "count: %d done, %d failed, %d left", done, failed, undone)
  local records = {}
  for _, r in ipairs(Ledger.Records(folder)) do records[#records + 1] = r.run .. ":" .. r.status end
  Check(table.concat(records, " ") == "103:1 103:0 101:0", "every record: %s", table.concat(records, " "))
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
  -- The jobs of the pending runs: a file per batch, named by its first run,
  -- listed for the ledger as the next submission's before any run starts.
  local batches, runs = Ledger.WriteJobs(folder, 2, 4, "test")
  Check(batches == 1 and runs == 1, "jobs: %d batches of %d runs", batches, runs)
  Check(Get("stage/batches") == "102\n", "batches: %q", tostring(Get("stage/batches")))
  Check(Get("stage/jobs/102") == "102\t--seed\t2\n", "job 102: %q", tostring(Get("stage/jobs/102")))
  Check(Get("stage/submission") == "3\n", "submission: %q", tostring(Get("stage/submission")))
  Check(Get("runs/batches") == "1\t1\n2\t2\n3\t102\n", "runs/batches: %q", tostring(Get("runs/batches")))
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
  In("stage/version", "0123abcd\n")
  -- Two submissions: the first's batch was cut short in run 3 and again
  -- in its samples, after a whole run 1 (whose samples are the file's
  -- first bytes); the second did runs 2 to 4.
  local function Summary(v) return "seconds,hunger_mean\n60," .. v .. "\n" end
  local function At(run, csv, err, status, traceAt, trace)
    return Record(run, csv, err, status, "0123abcd", traceAt, trace and #trace or 0)
  end
  local one, three, four = "t,hunger\n1,0.5\n", "t,hunger\n1,0.75\n", "t,hunger\n1,nan\n"
  In("runs/1-1.rec", At(1, Summary("0.25"), "", 0, 0, one) .. At(3, Summary("0.5"), "", nil, #one, three):sub(1, 30))
  In("runs/1-1.trace", one .. three:sub(1, 5))
  In("runs/2-2.rec", At(2, "", "no food\nreplay: sim --seed 2\n", 1) .. At(3, Summary("0.5"), "", 0, 0, three) ..
                     At(4, Summary("nan"), "", 0, #three, four))
  In("runs/2-2.trace", three .. four)
  In("runs/batches", "1\t1\n2\t2\n")
  local status = os.execute("cd '" .. results .. "' && lua5.1 '" .. tools .. "/results.lua' '" .. tools ..
                            "' \"'w'\" 2>/dev/null")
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
  Check(Read("results.csv") == "run,LEVEL,scenario,repeat,seed,seconds,hunger_mean,version\n" ..
                               "1,1,base,1,1,60,0.25,0123abcd\n3,2,base,1,1,60,0.5,0123abcd\n" ..
                               "4,2,base,2,2,60,nan,0123abcd\n",
        "results.csv:\n%s", Read("results.csv"))
  Check(Read("samples.csv") == "run,LEVEL,scenario,repeat,seed,t,hunger\n1,1,base,1,1,1,0.5\n" ..
                               "3,2,base,1,1,1,0.75\n4,2,base,2,2,1,nan\n",
        "samples.csv:\n%s", Read("samples.csv"))
  Check(Read("failed.txt") == "run 2,1,base,2,2 (exit code 1):\n  no food\n  replay: sim --seed 2\n",
        "failed.txt:\n%s", Read("failed.txt"))
end

-- A parameter the world's code never reads: a global it only sets. Read are
-- the globals it gets and the texts it uses as names (G.NAME, _G["NAME"]),
-- in any of its files; a file that does not parse leaves the question open.
do
  assert(os.execute("mkdir -p '" .. folder .. "/code/lib'") == 0)
  Put("code/w.lua", "SET_ONLY = 1\nGOT = 2\nVIA_G = 3\nlocal G = _G\n" ..
                    "function Update() return GOT + G.VIA_G + _G['BY_TEXT'] end\n")
  Put("code/lib/more.lua", "return IN_LIB\n")
  local unread = Ledger.UnreadParameters(folder .. "/code", { "SET_ONLY", "GOT", "VIA_G", "BY_TEXT", "IN_LIB", "GOTT" })
  local lines = {}
  for _, u in ipairs(unread or {}) do lines[#lines + 1] = u.name .. ": " .. u.line end
  Check(#lines == 2 and lines[1] == "SET_ONLY: parameter SET_ONLY: the world never reads it (its code only sets it)" and
        lines[2] == "GOTT: parameter GOTT: the world never reads it (its code only sets it); did you mean GOT?",
        "unread parameters: %s", table.concat(lines, " | "))
  Put("code/lib/broken.lua", "function (")
  Check(Ledger.UnreadParameters(folder .. "/code", { "SET_ONLY" }) == nil, "a file that does not parse decided")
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
