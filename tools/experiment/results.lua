--[[
The tables of an experiment whose runs are all done, and the gnuplot script
of its plots, in one interpreter: each program started here would cost more
processor time than the work. Lua 5.1, run in the experiment's folder:

  lua5.1 tools/experiment/results.lua TEMPLATES WORLD_TITLE

TEMPLATES is the folder of ledger.lua, line.gp and heat.gp; WORLD_TITLE the
world's name as a gnuplot string, already quoted (tools/lib/common.sh's
gnuplot_quote).
Reads stage/ (runs.csv, options, parameters, plots) and the runs' records
through the ledger; writes

  results.csv  the plan's columns, then the summary's: the state columns of
               every run in the order of their codes (0 where a run never
               had the state), then version, the stage's the run ran from
  samples.csv  the plan's columns before each sample of a run's trace, when
               any run has samples (removed otherwise)
  table.csv    per group (the parameters and the scenario) and metric, over
               the repeats: n, mean, sample standard deviation and the 95 %
               interval of the mean from Student's t
  plots.gp     when there is something to plot: every plot, its data
               inline, each output's name on a line "# plot: NAME" first
  failed.txt   each failed run with its error and replay (removed when none)

Failed runs are left out. The only texts written into plots.gp besides
WORLD_TITLE are names the planner checked against plain patterns (no quote,
no line break) and numbers. Exit code 1 when a metric to plot is not a
summary column or a run failed, after everything is written.
]]

local templates, worldTitle = arg[1], arg[2]
if not templates or not worldTitle then
  io.stderr:write("usage: lua5.1 results.lua TEMPLATES WORLD_TITLE\n")
  os.exit(2)
end
local me = "tools/experiment.sh"
local Ledger = dofile(templates .. "/ledger.lua")
local Split, Lines = Ledger.Split, Ledger.Lines

local function Write(path, text) Ledger.WriteWhole(path, text, me) end

local function ReadAll(path)
  local f = assert(io.open(path, "r"))
  local text = f:read("*a")
  f:close()
  return text
end

local plan = assert(Lines("stage/runs.csv"), "no stage/runs.csv")
local parameters = Lines("stage/parameters") or {}
local params = #parameters

-- The runs that ended well, with their summaries; each failed one in
-- failed.txt with its error and the command that runs it again.
local book = Ledger.Book(".", true)
local runs, failures = {}, 0
for i = 2, #plan do
  local row = plan[i]
  local run = row:match("^[^,]*")
  local status = Ledger.Status(book, run)
  if status == 0 then
    local record = book[tonumber(run)]
    local summary = Ledger.TextLines(record.csv, 2)
    runs[#runs + 1] = { id = run, row = row, record = record, head = Split(summary[1] or "", ","),
                        values = Split(summary[2] or "", ",") }
  else
    failures = failures + 1
  end
end
local failed = Ledger.Failures(".", nil, book)
if failed ~= "" then Write("failed.txt", failed) else os.remove("failed.txt") end

-- results.csv: the columns every run had, in the order first seen, the
-- state columns last by their codes.
local plain, states, seen = {}, {}, {}
for _, r in ipairs(runs) do
  r.cell = {}
  for c, name in ipairs(r.head) do
    r.cell[name] = r.values[c] or ""
    if not seen[name] then
      seen[name] = true
      if name:match("^state_") then states[#states + 1] = name else plain[#plain + 1] = name end
    end
  end
end
-- A stable sort: insertion, as the codes are few.
for i = 2, #states do
  local s, j = states[i], i - 1
  while j >= 1 and (tonumber(states[j]:sub(7)) or 0) > (tonumber(s:sub(7)) or 0) do
    states[j + 1] = states[j]
    j = j - 1
  end
  states[j + 1] = s
end
local header = { plan[1] }
for _, name in ipairs(plain) do header[#header + 1] = name end
for _, name in ipairs(states) do header[#header + 1] = name end
header[#header + 1] = "version"
local results = { table.concat(header, ",") }
for _, r in ipairs(runs) do
  local line = { r.row }
  for _, name in ipairs(plain) do line[#line + 1] = r.cell[name] or "" end
  for _, name in ipairs(states) do line[#line + 1] = r.cell[name] or "0" end
  line[#line + 1] = r.record.version
  results[#results + 1] = table.concat(line, ",")
end
Write("results.csv", table.concat(results, "\n") .. "\n")

-- samples.csv, when any run (failed ones too) recorded samples.
local sampled = false
for i = 2, #plan do
  local record = book[tonumber(plan[i]:match("^[^,]*"))]
  if record and record.trace > 0 then
    sampled = true
    break
  end
end
if sampled then
  local out, printed = {}, false
  for _, r in ipairs(runs) do
    local text = Ledger.Trace(r.record)
    if not text then
      io.stderr:write(me, ": run ", r.id, "'s samples are not whole in ", r.record.traces, "\n")
      os.exit(1)
    end
    local trace = Ledger.TextLines(text)
    if trace[1] and not printed then
      out[#out + 1] = plan[1] .. "," .. trace[1]
      printed = true
    end
    for k = 2, #trace do out[#out + 1] = r.row .. "," .. trace[k] end
  end
  Write("samples.csv", #out > 0 and table.concat(out, "\n") .. "\n" or "")
else
  os.remove("samples.csv")
end

-- table.csv: per group, each summary column over the group's runs
-- (Ledger.Interval: what is no finite number is left out).
local names = Split(results[1], ",")
local first = #Split(plan[1], ",") + 1 -- the first summary column: after the plan's own
local groups, byKey, last = {}, {}, 0
for i = 2, #results do
  local cells = Split(results[i], ",")
  local key = ""
  for c = 2, params + 2 do key = key .. cells[c] .. "," end
  local g = byKey[key]
  if not g then
    g = { key = key, cells = cells, n = 0, texts = {} }
    byKey[key] = g
    groups[#groups + 1] = g
  end
  g.n = g.n + 1
  for c = first, #cells do
    g.texts[c] = g.texts[c] or {}
    table.insert(g.texts[c], cells[c])
  end
  -- The summary's columns, not the version after them.
  last = #cells - 1
end
local head = {}
for c = 2, params + 2 do head[#head + 1] = names[c] end
local tableLines = { table.concat(head, ",") .. ",metric,n,mean,sd,ci95_low,ci95_high" }
local metrics = {} -- metric -> its rows: { group, n, mean, low, high } as written
local function G(v) return v and string.format("%.6g", v) or "" end
for _, g in ipairs(groups) do
  for c = first, last do
    local name = names[c] or ""
    if name ~= "seconds" and name ~= "frames" then
      local n, mean, sd, low, high = Ledger.Interval(g.texts[c] or {})
      tableLines[#tableLines + 1] = string.format("%s%s,%d,%s,%s,%s,%s", g.key, name, n, G(mean), G(sd), G(low), G(high))
      if mean then
        local row = { group = g, n = n, mean = G(mean) }
        row.low, row.high = low and G(low) or row.mean, high and G(high) or row.mean
        metrics[name] = metrics[name] or {}
        table.insert(metrics[name], row)
      end
    end
  end
end
Write("table.csv", table.concat(tableLines, "\n") .. "\n")

-- The plots: a metric against the first parameter, a line per scenario and
-- value of the other parameters; with two parameters or more, a heat map of
-- its mean over the first two per scenario (over repeats and any further
-- parameters). None without parameters.
local status = 0
local script = {}
if params >= 1 then
  local line, heat = ReadAll(templates .. "/line.gp"), ReadAll(templates .. "/heat.gp")
  local scenarios, scenarioSeen = {}, {}
  for i = 2, #results do
    local s = Split(results[i], ",")[params + 2]
    if not scenarioSeen[s] then
      scenarioSeen[s] = true
      scenarios[#scenarios + 1] = s
    end
  end
  table.sort(scenarios)
  -- awk's print of a number: whole numbers as they are, others with 6 digits.
  local function Print(v)
    if v == math.floor(v) and math.abs(v) < 1e15 then return string.format("%d", v) end
    return string.format("%.6g", v)
  end
  local function Widen(range, v)
    range[1], range[2] = math.min(range[1], v), math.max(range[2], v)
  end
  -- gnuplot's ranges, a twentieth wider than the data on each side, and of
  -- some width when the data has one value: a lone point or a flat line is
  -- drawn, and gnuplot has no empty range to warn of.
  local function Ranges(ranges)
    local text = {}
    for _, axis in ipairs({ "x", "y" }) do
      local low, high = ranges[axis][1], ranges[axis][2]
      local pad = (high - low) / 20
      if pad == 0 then pad = low ~= 0 and math.abs(low) / 10 or 0.5 end
      text[#text + 1] = string.format("set %srange [%.17g:%.17g]\n", axis, low - pad, high + pad)
    end
    return table.concat(text)
  end
  local n = 0
  for _, metric in ipairs(Lines("stage/plots") or {}) do
    if not metrics[metric] then
      io.stderr:write(me, ": no summary column ", metric, " to plot; there are: ",
                      table.concat({ unpack(names, first, #names - 1) }, " "), "\n")
      status = 1
    else
      -- One block per series, two blank lines apart, as gnuplot's index counts them.
      n = n + 1
      local order, rows = {}, {}
      for _, row in ipairs(metrics[metric]) do
        local cells = row.group.cells
        local key = cells[params + 2]
        for c = 3, params + 1 do key = key .. "," .. names[c] .. "=" .. cells[c] end
        if not rows[key] then
          order[#order + 1] = key
          rows[key] = {}
        end
        table.insert(rows[key], { x = tonumber(cells[2]) or 0, row.mean, row.low, row.high })
      end
      -- Series that share an x are set a little apart, so that no bar hides
      -- another: a spread of a tenth of the narrowest gap between xs.
      local xs, gap = {}, math.huge
      for _, key in ipairs(order) do
        for _, point in ipairs(rows[key]) do xs[#xs + 1] = point.x end
      end
      table.sort(xs)
      for i = 2, #xs do
        if xs[i] > xs[i - 1] then gap = math.min(gap, xs[i] - xs[i - 1]) end
      end
      if gap == math.huge then gap = 1 end
      local ranges = { x = { math.huge, -math.huge }, y = { math.huge, -math.huge } }
      for s, key in ipairs(order) do
        local shift = #order > 1 and gap * 0.1 * ((s - 1) / (#order - 1) - 0.5) or 0
        for k, point in ipairs(rows[key]) do
          local x = point.x + shift
          Widen(ranges.x, point.x)
          for v = 1, 3 do Widen(ranges.y, tonumber(point[v]) or 0) end
          rows[key][k] = table.concat({ Print(x), point[1], point[2], point[3] }, " ")
        end
      end
      local blocks = {}
      for s, key in ipairs(order) do blocks[s] = table.concat(rows[key], "\n") .. "\n" end
      local output = "plot-" .. metric .. ".png"
      local fewest, most = math.huge, 0
      for _, row in ipairs(metrics[metric]) do
        fewest, most = math.min(fewest, row.n), math.max(most, row.n)
      end
      local runsPerPoint = fewest == most and ("n = " .. most) or ("n = " .. fewest .. " to " .. most)
      local bars = most > 1 and "bars: 95 % interval of the mean, from Student t" or "one run a point, no interval"
      script[#script + 1] = "# plot: " .. output .. "\n$data" .. n .. " << EOD\n" .. table.concat(blocks, "\n\n") ..
                            "EOD\ndata = '$data" .. n .. "'; output = '" .. output .. "'; titles = '" ..
                            table.concat(order, " ") .. "'\ntitle = " .. worldTitle .. " . ': mean " .. metric ..
                            " against " .. parameters[1] .. "' . \"\\n\" . '" .. runsPerPoint .. " runs a point; " .. bars ..
                            "'\nxname = '" .. parameters[1] .. "'; yname = '" .. metric .. "'\n" ..
                            Ranges(ranges) .. line
      if params >= 2 then
        local col
        for c, name in ipairs(names) do
          if name == metric then col = c end
        end
        -- Every scenario's map of a metric on one colour scale, so that one
        -- shade means one value in all of them.
        local maps, shades = {}, { math.huge, -math.huge }
        for _, scenario in ipairs(scenarios) do
          n = n + 1
          -- Cells at whole-number places, labelled with the parameters' values.
          local xs, ys, xi, yi, sum, count = {}, {}, {}, {}, {}, {}
          for i = 2, #results do
            local cells = Split(results[i], ",")
            if cells[params + 2] == scenario then
              local x, y = cells[2], cells[3]
              if not xi[x] then xs[#xs + 1] = x; xi[x] = #xs end
              if not yi[y] then ys[#ys + 1] = y; yi[y] = #ys end
              local at, v = xi[x] .. "," .. yi[y], tonumber(cells[col])
              -- As in table.csv: what is no finite number is left out.
              if Ledger.Finite(v) then
                sum[at] = (sum[at] or 0) + v
                count[at] = (count[at] or 0) + 1
              end
            end
          end
          local data = {}
          for i = 1, #xs do
            for j = 1, #ys do
              local at = i .. "," .. j
              if count[at] then
                Widen(shades, sum[at] / count[at])
                data[#data + 1] = table.concat({ i - 1, j - 1, Print(sum[at] / count[at]), xs[i], ys[j] }, " ")
              end
            end
            data[#data + 1] = ""
          end
          output = "heat-" .. metric .. "-" .. scenario .. ".png"
          maps[#maps + 1] = "# plot: " .. output .. "\n$data" .. n .. " << EOD\n" .. table.concat(data, "\n") ..
                            "\nEOD\ndata = '$data" .. n .. "'; output = '" .. output .. "'\ntitle = " ..
                            worldTitle .. " . ', " .. scenario .. ": mean " .. metric .. " over the repeats'\n" ..
                            "xname = '" .. parameters[1] .. "'; yname = '" .. parameters[2] .. "'\n" ..
                            string.format("set xrange [-0.5:%g]\nset yrange [-0.5:%g]\n", #xs - 0.5, #ys - 0.5)
        end
        local low, high = shades[1], shades[2]
        if high <= low then
          local pad = low ~= 0 and math.abs(low) / 10 or 0.5
          low, high = low - pad, high + pad
        end
        for _, map in ipairs(maps) do
          script[#script + 1] = map .. string.format("set cbrange [%.17g:%.17g]\n", low, high) .. heat
        end
      end
    end
  end
end
if #script > 0 then Write("plots.gp", table.concat(script)) else os.remove("plots.gp") end

-- What the runs that ended well said on standard error (a --set the world
-- never read, the world's own printing): each line once, with its runs, so
-- that nothing a run warned of goes unseen.
local said, order = {}, {}
for _, r in ipairs(runs) do
  -- A world that prints every frame would fill memory with the rest.
  for _, line in ipairs(Ledger.TextLines(r.record.err, 20)) do
    if not said[line] then
      said[line] = {}
      order[#order + 1] = line
    end
    table.insert(said[line], r.id)
  end
end
local shown = 5
for k, line in ipairs(order) do
  if k > shown then
    io.stderr:write(me, ": and ", #order - shown, " more lines; each run's are shown by",
                    " lua5.1 stage/tools/experiment/ledger.lua err RUN\n")
    break
  end
  local ids = said[line]
  local list = table.concat(ids, ", ", 1, math.min(#ids, 8)) .. (#ids > 8 and ", ..." or "")
  io.stderr:write(me, ": ", #ids, #ids == 1 and " run said: " or " runs said: ", line, " (run ", list, ")\n")
end
if failures > 0 then
  io.stderr:write(me, ": ", failures, " of ", #plan - 1, " runs failed; each is in ",
                  os.getenv("PWD") or ".", "/failed.txt with its error and replay command\n")
  status = 1
end
os.exit(status)
