--[[
What every back end of tools/experiment.sh shares about runs, in one place:
which run is which, when a run is done, which runs are left, how they are
batched into jobs, which failed and what they said, and how a cell's repeats
are summed up. Lua 5.1. As a module:

  local Ledger = dofile(FOLDER .. "/ledger.lua")

and as a program, run in the experiment's folder (the one holding stage/
and runs/):

  lua5.1 ledger.lua jobs SLOTS MOST   the runs not done, in batches of at
                                      most MOST shared over SLOTS job slots:
                                      stage/jobs/ID, a run a line, and
                                      stage/batches, the IDs; prints
                                      "BATCHES RUNS"
  lua5.1 ledger.lua count             prints "DONE FAILED LEFT TOTAL"
  lua5.1 ledger.lua records           every whole record of the folder's
                                      version, in the order read: "RUN<tab>
                                      CODE<tab>FILE" a line
  lua5.1 ledger.lua err RUN           what run RUN said on standard error

A run is known by its options (stage/options: "RUN<tab>OPTION<tab>...",
one a line), so an experiment that grows keeps the numbers, and the
records, of the runs it had: runs/index holds every run the folder ever
planned.
]]

local Ledger = {}

function Ledger.Split(line, separator)
  local cells, from = {}, 1
  while true do
    local at = line:find(separator, from, true)
    if not at then
      cells[#cells + 1] = line:sub(from)
      return cells
    end
    cells[#cells + 1] = line:sub(from, at - 1)
    from = at + 1
  end
end

-- The file's lines, or its first most of them; nil when it cannot be read.
function Ledger.Lines(path, most)
  local f = io.open(path, "r")
  if not f then return nil end
  local lines = {}
  for line in f:lines() do
    if most and #lines >= most then break end
    lines[#lines + 1] = line
  end
  f:close()
  return lines
end

-- Whether v is a number a table or a plot can hold: not nan, not infinite.
function Ledger.Finite(v)
  return type(v) == "number" and v == v and v ~= math.huge and v ~= -math.huge
end

-- The index: every run a folder has planned, "RUN<tab>OPTIONS" a line.
-- A run's options name it; its number names its files.
function Ledger.ReadIndex(path)
  local index = { run = {}, last = 0, lines = {} }
  for _, line in ipairs(Ledger.Lines(path) or {}) do
    local run, options = line:match("^(%d+)\t(.*)$")
    run = tonumber(run)
    if run and not index.run[options] then
      index.run[options] = run
      index.lines[#index.lines + 1] = line
      if run > index.last then index.last = run end
    end
  end
  return index
end

-- The run of these options: the one the folder had, or a new number.
function Ledger.RunOf(index, options)
  local run = index.run[options]
  if not run then
    index.last = index.last + 1
    run = index.last
    index.run[options] = run
    index.lines[#index.lines + 1] = run .. "\t" .. options
  end
  return run
end

-- A run's record. Each batch of runs, in each submission of them, appends
-- to one file, runs/SUB-BATCH.rec (runs/batches lists them, "SUB<tab>BATCH"
-- a line, in the order they were submitted), a record a run:
--
--   "\n#run RUN VERSION CSV ERR TRACE_AT TRACE\n"
--   the summary (CSV bytes), its standard error (ERR bytes)
--   "#status RUN CODE\n"
--
-- VERSION is stage/version of the stage it ran from; a run that sampled has
-- its TRACE bytes at TRACE_AT of runs/SUB-BATCH.trace. run-one.sh writes the
-- status last, so a record cut short (a batch killed mid-write, a file lost
-- on the way back from another machine) is no record and the run runs again;
-- the reader finds the next record after a torn one by its line "#run ". A
-- record is of a run done when its version is the stage's and its code one
-- a runner ending by itself gives (0 to 128: one a signal ended did not
-- finish its run). A run recorded more than once (a task tried again, a
-- resubmission) is the first done record in runs/batches' order.

-- The done records of one file's text, in order, through Each(record).
local function Parse(text, path, traces, version, withText, Each)
  local at = 1
  while at <= #text do
    local run, v, csv, err, traceAt, trace, body =
      text:match("^\n#run (%d+) (%S+) (%d+) (%d+) (%d+) (%d+)\n()", at)
    local code, after
    if run then
      local ends = body + tonumber(csv) + tonumber(err)
      local ran
      ran, code, after = text:match("^#status (%d+) (%d+)\n()", ends)
      if ran ~= run then code = nil end
    end
    if code then
      code = tonumber(code)
      if v == version and code <= 128 then
        local record = { run = tonumber(run), status = code, version = v, path = path, traces = traces,
                         traceAt = tonumber(traceAt), trace = tonumber(trace) }
        if withText then
          record.csv = text:sub(body, body + tonumber(csv) - 1)
          record.err = text:sub(body + tonumber(csv), body + tonumber(csv) + tonumber(err) - 1)
        end
        Each(record)
      end
      at = after
    else
      -- Torn, or no record here: the next one starts a line of its own.
      local next = text:find("\n#run ", at + 1, true)
      if not next then break end
      at = next
    end
  end
end

-- Hands each whole record of this version in the folder's files to each,
-- in the order runs/batches lists the files.
local function EachRecord(folder, withText, each)
  local version = (Ledger.Lines(folder .. "/stage/version", 1) or {})[1]
  if not version then return end
  for _, line in ipairs(Ledger.Lines(folder .. "/runs/batches") or {}) do
    local name = line:match("^(%d+)\t(%d+)$") and line:gsub("\t", "-")
    local f = name and io.open(folder .. "/runs/" .. name .. ".rec", "rb")
    if f then
      local text = f:read("*a") or ""
      f:close()
      Parse(text, folder .. "/runs/" .. name .. ".rec", folder .. "/runs/" .. name .. ".trace", version, withText, each)
    end
  end
end

-- The folder's runs done: { [RUN] = record }, a record { run, status, path,
-- traces, traceAt, trace } and with withText its csv and err texts too.
function Ledger.Book(folder, withText)
  local book = {}
  EachRecord(folder, withText, function(record)
    if not book[record.run] then book[record.run] = record end
  end)
  return book
end

-- Every done record of the folder's files, duplicates too, in the order
-- Book reads them.
function Ledger.Records(folder)
  local records = {}
  EachRecord(folder, false, function(record) records[#records + 1] = record end)
  return records
end

-- The runner's exit code when run RUN is done, nil when it is not.
function Ledger.Status(book, run)
  local record = book[tonumber(run)]
  return record and record.status
end

-- A done run's samples as its runner wrote them ("" when it took none);
-- nil when they cannot be read whole.
function Ledger.Trace(record)
  if record.trace == 0 then return "" end
  local f = io.open(record.traces, "rb")
  if not f then return nil end
  f:seek("set", record.traceAt)
  local text = f:read(record.trace)
  f:close()
  if not text or #text ~= record.trace then return nil end
  return text
end

-- A text's lines, or its first most of them, as Lines gives a file's.
function Ledger.TextLines(text, most)
  local lines = {}
  for line in (text or ""):gmatch("([^\n]*)\n") do
    if most and #lines >= most then return lines end
    lines[#lines + 1] = line
  end
  local rest = (text or ""):match("([^\n]+)$")
  if rest and not (most and #lines >= most) then lines[#lines + 1] = rest end
  return lines
end

-- The plan's runs, from stage/options: { run = N, options = TEXT } each.
function Ledger.Planned(folder)
  local runs = {}
  for _, line in ipairs(assert(Ledger.Lines(folder .. "/stage/options"), "no stage/options")) do
    local run, options = line:match("^(%d+)\t(.*)$")
    runs[#runs + 1] = { run = tonumber(run), options = options }
  end
  return runs
end

-- How many of the plan's runs are done, failed (done, with a non-zero exit
-- code) and left, by the book (Ledger.Book).
function Ledger.Count(book, runs)
  local done, failed = 0, 0
  for _, r in ipairs(runs) do
    local status = Ledger.Status(book, r.run)
    if status then
      done = done + 1
      if status ~= 0 then failed = failed + 1 end
    end
  end
  return done, failed, #runs - done
end

-- The runs not done, in the plan's order.
function Ledger.Pending(book, runs)
  local left = {}
  for _, r in ipairs(runs) do
    if not Ledger.Status(book, r.run) then left[#left + 1] = r end
  end
  return left
end

-- The sizes of the batches COUNT runs go in. Each job of GNU parallel or
-- of a scheduler costs about as much as starting a short run, so a job
-- does several: those left shared out over the slots, rounded up, MOST at
-- most, so that jobs shrink towards the end and the last even out the
-- slots' finishing times.
function Ledger.Batches(count, slots, most)
  local sizes, i = {}, 1
  while i <= count do
    local n = math.floor((count - i + slots) / slots)
    if n > most then n = most end
    if n < 1 then n = 1 end
    sizes[#sizes + 1] = n
    i = i + n
  end
  return sizes
end

-- A failed run's command line for the user: the runner on the world with
-- the run's options, each quoted for the shell, the summary printed and
-- --every (which only paces samples) left out.
function Ledger.Quote(word)
  return "'" .. word:gsub("'", "'\\''") .. "'"
end
-- Student's t at 95 %, two-sided, for 1 to 30 degrees of freedom.
local t95 = { 12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228, 2.201, 2.179, 2.160, 2.145,
              2.131, 2.120, 2.110, 2.101, 2.093, 2.086, 2.080, 2.074, 2.069, 2.064, 2.060, 2.056, 2.052, 2.048,
              2.045, 2.042 }

-- A cell's values over its repeats: n, mean, the sample standard deviation
-- and the 95 % interval of the mean. Texts that are no finite number (an
-- empty cell, a world's nan) are left out of all of them; with one value
-- there is no deviation or interval (nil), with none no mean either.
function Ledger.Interval(texts)
  local n, sum, values = 0, 0, {}
  for _, text in ipairs(texts) do
    local v = tonumber(text)
    if Ledger.Finite(v) then
      n = n + 1
      sum = sum + v
      values[n] = v
    end
  end
  if n == 0 then return 0 end
  local mean = sum / n
  if n < 2 then return n, mean end
  -- Deviations from the mean, not the sum of squares less n mean², which
  -- cancels to noise (or below 0) when the values are large and close.
  local squares = 0
  for _, v in ipairs(values) do squares = squares + (v - mean) * (v - mean) end
  local sd = math.sqrt(squares / (n - 1))
  local q = n - 1 <= 30 and t95[n - 1] or 1.96 + 2.4 / (n - 1)
  local half = q * sd / math.sqrt(n)
  return n, mean, sd, mean - half, mean + half
end

-- The name of NAMES nearest to NAME by edits (at most a third of its
-- letters), for a "did you mean" on the names the runner does not check
-- itself (the plots').
function Ledger.Nearest(name, names)
  local best, bestCost = nil, math.max(1, math.floor(#name / 3)) + 1
  for _, other in ipairs(names) do
    -- Edits of a letter, and two letters swapped, each cost one.
    local before, previous = nil, {}
    for j = 0, #other do previous[j] = j end
    for i = 1, #name do
      local row = { [0] = i }
      for j = 1, #other do
        local change = name:byte(i) == other:byte(j) and 0 or 1
        row[j] = math.min(previous[j] + 1, row[j - 1] + 1, previous[j - 1] + change)
        if before and j > 1 and name:byte(i) == other:byte(j - 1) and name:byte(i - 1) == other:byte(j) then
          row[j] = math.min(row[j], before[j - 2] + 1)
        end
      end
      before, previous = previous, row
    end
    if previous[#other] < bestCost then best, bestCost = other, previous[#other] end
  end
  return best
end

-- The names the Lua code in listings (luac5.1 -l) may read: every global it
-- gets and every text constant it uses (a G.NAME, a _G[name] over a list of
-- names); a global it only sets is not read.
function Ledger.NamesRead(listings)
  local read = {}
  for line in listings:gmatch("[^\n]+") do
    local instruction, comment = line:match("^%s*%d+%s+%[%-?%d+%]%s+(%u+)%s.-;%s(.*)$")
    if instruction == "GETGLOBAL" then
      read[comment] = true
    elseif instruction and instruction ~= "SETGLOBAL" then
      for text in comment:gmatch('"([%w_]+)"') do read[text] = true end
    end
  end
  return read
end

-- The parameters no code of the world reads (it only sets them), each
-- { name, line } with the nearest name it does read; nil when a file of the
-- world's cannot be listed, which leaves the question open. FOLDER: the
-- world's staged folder, all the code its runs load from files of its own.
function Ledger.UnreadParameters(folder, parameters)
  local pipe = io.popen("find " .. Ledger.Quote(folder) .. " -type f -name '*.lua' -print0 | " ..
                        "xargs -0 -r luac5.1 -l -p -- 2>/dev/null; echo \"exit $?\"")
  local listings = pipe:read("*a")
  pipe:close()
  if not ("\n" .. listings):find("\nexit 0\n$") then return nil end
  local read, names = Ledger.NamesRead(listings), {}
  for name in pairs(read) do if name:find("^[%a_][%w_]*$") then names[#names + 1] = name end end
  table.sort(names)
  local unread = {}
  for _, name in ipairs(parameters) do
    if not read[name] then
      local nearest = Ledger.Nearest(name, names)
      unread[#unread + 1] = { name = name, line = "parameter " .. name .. ": the world never reads it (its code only sets it)" ..
                                                 (nearest and ("; did you mean " .. nearest .. "?") or "") }
    end
  end
  return unread
end

-- The metrics to plot that no run will have: a line each, with the nearest
-- column. COLUMNS: the summary's header as a load of the world gives it
-- (state columns come only with the runs, so any state_CODE passes).
function Ledger.UnknownPlots(columns, plots)
  local names, known, problems = Ledger.Split(columns, ","), {}, {}
  for _, name in ipairs(names) do known[name] = true end
  for _, metric in ipairs(plots) do
    if not known[metric] and not metric:match("^state_%d+$") then
      local near = Ledger.Nearest(metric, names)
      problems[#problems + 1] = "plot: no column " .. metric .. " in the runs' summary" ..
                                (near and " (did you mean " .. near .. "?)" or "; there are: " .. table.concat(names, " "))
    end
  end
  return problems
end

-- What Slurm says of an array's tasks, by task number: "STATE (REASON)".
-- From scontrol show job -o ARRAY (a line a task that started, and one for
-- the tasks that never did: ArrayTaskId=2-4, or 2-4%1 with a limit on the
-- tasks at a time) or from sacct -X -n -P -o JobID,State,Reason
-- (ARRAY_TASK|STATE|REASON, or ARRAY_[2-4%1]|...).
function Ledger.TaskStates(lines)
  local states = {}
  local function Each(tasks, text)
    for part in (tasks:gsub("%%%d+$", "")):gmatch("[^,]+") do
      local from, to = part:match("^(%d+)-(%d+)$")
      from, to = tonumber(from or part), tonumber(to or part)
      if from and to and to - from < 100000 then
        for task = from, to do states[task] = text end
      end
    end
  end
  for _, line in ipairs(lines) do
    local tasks, state = line:match("ArrayTaskId=(%S+)"), line:match("JobState=(%S+)")
    local reason = line:match("Reason=(%S+)")
    if not tasks then
      tasks, state, reason = line:match("^%d+_%[?([%d,%%-]+)%]?|([^|]*)|([^|]*)")
    end
    if tasks and state and state ~= "" then
      Each(tasks, state .. ((reason and reason ~= "None" and reason ~= "") and " (" .. reason .. ")" or ""))
    end
  end
  return states
end

-- failed.txt's text: each run of the plan that failed, with its error (the
-- runner's own lines, its replay and watch commands among them), and, with
-- TASKS (Ledger.TaskStates), each run not done with what the scheduler said
-- of the task that had it. BOOK: the folder's, with its texts (read here
-- when not given).
function Ledger.Failures(folder, tasks, book)
  book = book or Ledger.Book(folder, true)
  local rows = assert(Ledger.Lines(folder .. "/stage/runs.csv"), "no stage/runs.csv")
  local taskOf = {}
  if tasks then
    for task, id in ipairs(Ledger.Lines(folder .. "/stage/batches") or {}) do
      for _, line in ipairs(Ledger.Lines(folder .. "/stage/jobs/" .. id) or {}) do
        taskOf[tonumber(line:match("^%d+"))] = task
      end
    end
  end
  local text = {}
  for i = 2, #rows do
    local run = tonumber(rows[i]:match("^%d+"))
    local status = Ledger.Status(book, run)
    if status and status ~= 0 then
      text[#text + 1] = "run " .. rows[i] .. " (exit code " .. status .. "):\n"
      for _, line in ipairs(Ledger.TextLines(book[run].err)) do text[#text + 1] = "  " .. line .. "\n" end
    elseif not status and tasks then
      local task = taskOf[run]
      text[#text + 1] = "run " .. rows[i] .. " not done: " ..
                        (task and ("its task " .. task .. " ended " .. (tasks[task] or "with no state the scheduler still knows")) or
                        "in no task") .. "\n"
    end
  end
  return table.concat(text)
end

local WriteWhole = dofile((debug.getinfo(1, "S").source:match("^@(.*[/\\])") or "./") .. "write.lua")
Ledger.WriteWhole = WriteWhole

-- stage/jobs/ID for each batch of the runs left (ID: the batch's first
-- run), stage/batches, the IDs in order, and stage/submission, the number
-- of this submission of them, one past the folder's last; the batches'
-- record files join runs/batches before any run starts.
function Ledger.WriteJobs(folder, slots, most, who)
  local left = Ledger.Pending(Ledger.Book(folder), Ledger.Planned(folder))
  local listed = Ledger.Lines(folder .. "/runs/batches") or {}
  local submission = 0
  for _, line in ipairs(listed) do
    local sub = tonumber(line:match("^(%d+)\t%d+$"))
    if sub and sub > submission then submission = sub end
  end
  submission = submission + 1
  local ids, at = {}, 1
  for _, size in ipairs(Ledger.Batches(#left, slots, most)) do
    local lines = {}
    for k = at, at + size - 1 do lines[#lines + 1] = left[k].run .. "\t" .. left[k].options end
    ids[#ids + 1] = left[at].run
    WriteWhole(folder .. "/stage/jobs/" .. left[at].run, table.concat(lines, "\n") .. "\n", who)
    at = at + size
  end
  WriteWhole(folder .. "/stage/batches", #ids > 0 and table.concat(ids, "\n") .. "\n" or "", who)
  WriteWhole(folder .. "/stage/submission", submission .. "\n", who)
  if #ids > 0 then
    for _, id in ipairs(ids) do listed[#listed + 1] = submission .. "\t" .. id end
    WriteWhole(folder .. "/runs/batches", table.concat(listed, "\n") .. "\n", who)
  end
  return #ids, #left
end

-- As a program.
-- (dofile passes no arguments; lua5.1 passes the command line.)
if select("#", ...) > 0 then
  local me = "tools/experiment.sh"
  local command, second, third = ...
  if command == "jobs" then
    local slots, most = tonumber(second), tonumber(third)
    if not slots or not most or slots < 1 or most < 1 then
      io.stderr:write("usage: lua5.1 ledger.lua jobs SLOTS MOST\n")
      os.exit(2)
    end
    print(Ledger.WriteJobs(".", slots, most, me))
  elseif command == "failed" then
    -- failed TASKS_FILE: failed.txt, the runs not done too.
    local text = Ledger.Failures(".", Ledger.TaskStates(Ledger.Lines(second) or {}))
    if text ~= "" then WriteWhole("failed.txt", text, me) else os.remove("failed.txt") end
  elseif command == "plots" then
    -- plots COLUMNS_FILE PLOTS_FILE: exit code 1 and a line for each name
    -- no run will have.
    local problems = Ledger.UnknownPlots((Ledger.Lines(second) or {})[1] or "", Ledger.Lines(third) or {})
    for _, line in ipairs(problems) do io.stderr:write(me, ": ", line, "\n") end
    if #problems > 0 then os.exit(1) end
  elseif command == "unread" then
    -- unread WORLD_FOLDER PARAMETERS_FILE: "NAME<tab>LINE" for each
    -- parameter the world's code never reads.
    for _, u in ipairs(Ledger.UnreadParameters(second, Ledger.Lines(third) or {}) or {}) do print(u.name .. "\t" .. u.line) end
  elseif command == "count" then
    local runs = Ledger.Planned(".")
    local done, failed, left = Ledger.Count(Ledger.Book("."), runs)
    print(done, failed, left, #runs)
  elseif command == "records" then
    for _, r in ipairs(Ledger.Records(".")) do print(r.run, r.status, r.path) end
  elseif command == "err" and tonumber(second) then
    local record = Ledger.Book(".", true)[tonumber(second)]
    if not record then
      io.stderr:write(me, ": run ", second, " is not done\n")
      os.exit(1)
    end
    io.write(record.err)
  else
    io.stderr:write("usage: lua5.1 ledger.lua jobs SLOTS MOST | count | records | err RUN | failed TASKS | plots COLUMNS PLOTS | unread FOLDER PARAMETERS\n")
    os.exit(2)
  end
end

return Ledger
