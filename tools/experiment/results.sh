#!/bin/sh
# The tables and plots of an experiment whose runs are all done, written in
# the experiment's folder (the working folder):
#   sh tools/experiment/results.sh ROOT RUNNER WORLD
# results.csv (a row per run), samples.csv (when samples were asked for),
# table.csv (mean, sd and 95 % interval per group and metric), failed.txt,
# plot-METRIC.png and, with two parameters or more, heat-METRIC-SCENARIO.png.
# Exit code 1 when a run failed, after everything is written.
set -eu
root=$1 sim=$2 world=$3
. "$root/tools/lib/common.sh"
me=tools/experiment.sh
params=$(wc -l <stage/parameters)

# Runs that ended well, and the failed ones with their error and replay.
: >ok.list
: >failed.txt
failed=0
{
  read -r _
  while IFS= read -r row; do
    run=${row%%,*}
    read -r status <"runs/$run.status"
    if [ "$status" = 0 ]; then
      echo "$run" >>ok.list
      continue
    fi
    failed=$((failed + 1))
    # The options one a line, each quoted for the shell.
    replay="$(shell_quote "$sim") --summary --script $(shell_quote "$world")"
    tab=$(printf '\t')
    IFS= read -r line <"stage/args.d/$run"
    set -f
    IFS=$tab
    # shellcheck disable=SC2086
    set -- $line
    unset IFS
    set +f
    # The summary alone: --every only paces the samples.
    skip=
    for option in "$@"; do
      if [ -n "$skip" ]; then skip=; continue; fi
      [ "$option" = --every ] && { skip=1; continue; }
      replay="$replay $(shell_quote "$option")"
    done
    {
      echo "run $row (exit code $status):"
      sed 's/^/  /' "runs/$run.err"
      echo "  replay: $replay"
    } >>failed.txt
  done
} <stage/runs.csv

# results.csv: the plan's columns, then the summary's, the state columns of
# every run in the order of their codes (0 where a run never had the state).
awk -F, '
  NR == FNR { ok[$1] = 1; next }
  FNR == 1 { plan = $0; next }
  ($1 in ok) {
    f = "runs/" $1 ".csv"
    getline head < f; getline values < f; close(f)
    n = split(head, h, ","); split(values, v, ",")
    runs[++count] = $0
    for (c = 1; c <= n; c++) {
      cell[count, h[c]] = v[c]
      if (h[c] in seen) continue
      seen[h[c]] = 1
      if (h[c] ~ /^state_/) states[++stateCount] = h[c]; else plain[++plainCount] = h[c]
    }
  }
  END {
    for (i = 2; i <= stateCount; i++) {
      s = states[i]
      for (j = i - 1; j >= 1 && substr(states[j], 7) + 0 > substr(s, 7) + 0; j--) states[j + 1] = states[j]
      states[j + 1] = s
    }
    line = plan
    for (i = 1; i <= plainCount; i++) line = line "," plain[i]
    for (i = 1; i <= stateCount; i++) line = line "," states[i]
    print line
    for (r = 1; r <= count; r++) {
      line = runs[r]
      for (i = 1; i <= plainCount; i++) line = line "," cell[r, plain[i]]
      for (i = 1; i <= stateCount; i++) line = line "," ((r, states[i]) in cell ? cell[r, states[i]] : 0)
      print line
    }
  }' ok.list stage/runs.csv >results.csv

# samples.csv: the plan's columns before each sample of the run's trace.
if [ -n "$(find runs -name '*.trace' -size +0 -print -quit)" ]; then
  awk -F, '
    NR == FNR { ok[$1] = 1; next }
    FNR == 1 { plan = $0; next }
    ($1 in ok) {
      f = "runs/" $1 ".trace"
      if ((getline line < f) > 0 && !printed) { print plan "," line; printed = 1 }
      while ((getline line < f) > 0) print $0 "," line
      close(f)
    }' ok.list stage/runs.csv >samples.csv
else
  rm -f samples.csv
fi

# table.csv: per group (the parameters and the scenario) and metric, over the
# repeats: n, mean, sample standard deviation and the 95 % interval of the
# mean from Student's t.
awk -F, -v params="$params" '
  BEGIN {
    split("12.706 4.303 3.182 2.776 2.571 2.447 2.365 2.306 2.262 2.228 2.201 2.179 2.160 2.145 2.131 " \
          "2.120 2.110 2.101 2.093 2.086 2.080 2.074 2.069 2.064 2.060 2.056 2.052 2.048 2.045 2.042", t, " ")
    first = params + 5  # the first summary column: after run, the parameters, scenario, repeat, seed
  }
  NR == 1 {
    for (c = 1; c <= NF; c++) name[c] = $c
    head = ""
    for (c = 2; c <= params + 2; c++) head = head name[c] ","
    print head "metric,n,mean,sd,ci95_low,ci95_high"
    next
  }
  {
    key = ""
    for (c = 2; c <= params + 2; c++) key = key $c ","
    if (!(key in n)) order[++groups] = key
    n[key]++
    for (c = first; c <= NF; c++) {
      if (name[c] == "seconds" || name[c] == "frames") continue
      sum[key, c] += $c; sq[key, c] += $c * $c
    }
    last = NF
  }
  END {
    for (g = 1; g <= groups; g++) {
      key = order[g]; k = n[key]
      for (c = first; c <= last; c++) {
        if (name[c] == "seconds" || name[c] == "frames") continue
        mean = sum[key, c] / k
        if (k < 2) { printf "%s%s,%d,%.6g,,,\n", key, name[c], k, mean; continue }
        var = (sq[key, c] - k * mean * mean) / (k - 1)
        sd = var > 0 ? sqrt(var) : 0
        q = k - 1 <= 30 ? t[k - 1] : 1.96 + 2.4 / (k - 1)
        half = q * sd / sqrt(k)
        printf "%s%s,%d,%.6g,%.6g,%.6g,%.6g\n", key, name[c], k, mean, sd, mean - half, mean + half
      }
    }
  }' results.csv >table.csv

sh "$root/tools/experiment/plots.sh" "$root" "$(basename -- "$world")"

runs=$(wc -l <stage/list)
rm -f ok.list
if [ "$failed" -gt 0 ]; then
  echo "$me: $failed of $runs runs failed; each is in $(pwd)/failed.txt with its error and replay command" >&2
  exit 1
fi
rm -f failed.txt
echo "$me: $runs runs; results.csv, table.csv and any plots are in $(pwd)"
