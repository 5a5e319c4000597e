#!/bin/sh
# The plots of an experiment, from table.csv and results.csv in the working
# folder:
#   sh tools/experiment/plots.sh ROOT WORLD_NAME
# plot-METRIC.png: each metric of stage/plots against the first parameter,
# a line per scenario and value of the other parameters, with the 95 %
# interval as bars (tools/experiment/line.gp). heat-METRIC-SCENARIO.png,
# with two parameters or more: the metric's mean over the first two,
# averaged over repeats and any other parameters (heat.gp). No plot without
# parameters.
set -eu
root=$1 world=$2
. "$root/tools/lib/common.sh"
me=tools/experiment.sh
params=$(wc -l <stage/parameters)
[ "$params" -ge 1 ] || exit 0
first=$(sed -n 1p stage/parameters)
second=$(sed -n 2p stage/parameters)
rm -f plot-*.png heat-*.png plots.list

# The data of every plot first, then one gnuplot for them all: its start-up
# is most of a plot's cost. Each plot's texts reach gnuplot as quoted strings
# in plots.gp, which then loads a fixed template.
status=0
n=0
: >plots.gp
: >plots.list
while IFS= read -r metric; do
  if ! awk -F, -v m="$metric" '$0 ~ "," m "," { found = 1; exit } END { exit !found }' table.csv; then
    echo "$me: no summary column $metric to plot; there are:" \
      "$(head -n 1 results.csv | cut -d, -f$((params + 5))- | tr , ' ')" >&2
    status=1
    continue
  fi
  n=$((n + 1))
  # One block per series, blocks apart by two blank lines, as gnuplot's index
  # counts them; the series' titles, one word each, in the same order.
  titles=$(awk -F, -v m="$metric" -v params="$params" -v data="plot-$n.dat" '
    NR == 1 { for (c = 1; c <= NF; c++) name[c] = $c; next }
    $(params + 2) == m {
      key = $(params + 1)
      for (c = 2; c <= params; c++) key = key "," name[c] "=" $c
      if (!(key in rows)) order[++series] = key
      lo = $(params + 6) == "" ? $(params + 4) : $(params + 6)
      hi = $(params + 7) == "" ? $(params + 4) : $(params + 7)
      rows[key] = rows[key] $1 " " $(params + 4) " " lo " " hi "\n"
    }
    END {
      for (s = 1; s <= series; s++) {
        printf "%s%s", (s > 1 ? "\n\n" : ""), rows[order[s]] > data
        titles = titles (s > 1 ? " " : "") order[s]
      }
      print titles
    }' table.csv)
  {
    echo "data = 'plot-$n.dat'; output = 'plot-$n.png.part'; titles = $(gnuplot_quote "$titles")"
    echo "title = $(gnuplot_quote "$world: $metric against $first (mean and 95 % interval over the repeats)")"
    echo "xname = $(gnuplot_quote "$first"); yname = $(gnuplot_quote "$metric")"
    echo "load $(gnuplot_quote "$root/tools/experiment/line.gp")"
  } >>plots.gp
  echo "plot-$n.png.part plot-$metric.png" >>plots.list

  [ "$params" -ge 2 ] || continue
  for scenario in $(cut -d, -f$((params + 2)) results.csv | tail -n +2 | sort -u); do
    n=$((n + 1))
    # Cells at whole-number places, labelled with the parameters' values.
    awk -F, -v m="$metric" -v params="$params" -v s="$scenario" '
      NR == 1 { for (c = 1; c <= NF; c++) if ($c == m) col = c; next }
      $(params + 2) == s {
        if (!($2 in xi)) { xi[$2] = nx++; xv[nx - 1] = $2 }
        if (!($3 in yi)) { yi[$3] = ny++; yv[ny - 1] = $3 }
        sum[xi[$2], yi[$3]] += $col; count[xi[$2], yi[$3]]++
      }
      END {
        for (i = 0; i < nx; i++) {
          for (j = 0; j < ny; j++) {
            if ((i, j) in count) print i, j, sum[i, j] / count[i, j], xv[i], yv[j]
          }
          print ""
        }
      }' results.csv >"plot-$n.dat"
    {
      echo "data = 'plot-$n.dat'; output = 'plot-$n.png.part'"
      echo "title = $(gnuplot_quote "$world, $scenario: mean $metric over the repeats")"
      echo "xname = $(gnuplot_quote "$first"); yname = $(gnuplot_quote "$second")"
      echo "load $(gnuplot_quote "$root/tools/experiment/heat.gp")"
    } >>plots.gp
    echo "plot-$n.png.part heat-$metric-$scenario.png" >>plots.list
  done
done <stage/plots

if [ "$n" -gt 0 ]; then
  gnuplot plots.gp
  while read -r part name; do
    if [ -s "$part" ]; then
      mv -f -- "$part" "$name"
    else
      echo "$me: gnuplot wrote no $name" >&2
      status=1
    fi
  done <plots.list
fi
rm -f plot-*.dat plot-*.png.part plots.gp plots.list
exit $status
