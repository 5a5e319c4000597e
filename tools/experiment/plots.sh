#!/bin/sh
# The plots of an experiment, from table.csv and results.csv in the working
# folder:
#   sh tools/experiment/plots.sh ROOT WORLD_NAME
# plot-METRIC.png: each metric of stage/plots against the first parameter,
# a line per scenario and value of the other parameters, with the 95 %
# interval as bars. heat-METRIC-SCENARIO.png, with two parameters or more:
# the metric's mean over the first two (averaged over repeats and any other
# parameters). No plot without parameters.
set -eu
root=$1 world=$2
. "$root/tools/lib/common.sh"
me=tools/experiment.sh
params=$(wc -l <stage/parameters)
[ "$params" -ge 1 ] || exit 0
first=$(sed -n 1p stage/parameters)
second=$(sed -n 2p stage/parameters)
rm -f plot-*.png heat-*.png

status=0
while IFS= read -r metric; do
  if ! awk -F, -v m="$metric" '$0 ~ "," m "," { found = 1; exit } END { exit !found }' table.csv; then
    echo "$me: no summary column $metric to plot; there are: $(head -n 1 results.csv | cut -d, -f$((params + 5))- | tr , ' ')" >&2
    status=1
    continue
  fi
  # One block per series, blocks apart by two blank lines, as gnuplot's index
  # counts them; the series' titles, one word each, in the same order.
  awk -F, -v m="$metric" -v params="$params" '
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
        printf "%s%s", (s > 1 ? "\n\n" : ""), rows[order[s]] > "plot.dat"
        titles = titles (s > 1 ? " " : "") order[s]
      }
      print titles
    }' table.csv >plot.titles
  gnuplot -e "data = 'plot.dat'; output = 'plot.png.part'; titles = $(gnuplot_quote "$(cat plot.titles)");
    title = $(gnuplot_quote "$world: $metric against $first (mean and 95 % interval over the repeats)");
    xname = $(gnuplot_quote "$first"); yname = $(gnuplot_quote "$metric")" - <<'EOF'
set terminal pngcairo size 900,560 font "DejaVu Sans,10" noenhanced
set output output
set title title
set xlabel xname
set ylabel yname
set grid
set key outside right top
set offsets graph 0.03, graph 0.03, graph 0.05, graph 0.05
plot for [i = 1:words(titles)] data index i - 1 using 1:2:3:4 with yerrorlines lw 2 pt 7 title word(titles, i)
set output
EOF
  mv -f plot.png.part "plot-$metric.png"

  [ "$params" -ge 2 ] || continue
  for scenario in $(cut -d, -f$((params + 2)) results.csv | tail -n +2 | sort -u); do
    # Cells at whole-number places, labelled with the parameters' values.
    awk -F, -v m="$metric" -v params="$params" -v s="$scenario" '
      NR == 1 { for (c = 1; c <= NF; c++) if ($c == m) col = c; next }
      $(params + 2) == s {
        if (!($2 in xi)) { xi[$2] = nx++; xv[nx - 1] = $2 }
        if (!($3 in yi)) { yi[$3] = ny++; yv[ny - 1] = $3 }
        sum[xi[$2], yi[$3]] += $col; n[xi[$2], yi[$3]]++
      }
      END {
        for (i = 0; i < nx; i++) {
          for (j = 0; j < ny; j++) {
            if ((i, j) in n) print i, j, sum[i, j] / n[i, j], xv[i], yv[j]
          }
          print ""
        }
      }' results.csv >heat.dat
    gnuplot -e "data = 'heat.dat'; output = 'heat.png.part';
      title = $(gnuplot_quote "$world, $scenario: mean $metric over the repeats");
      xname = $(gnuplot_quote "$first"); yname = $(gnuplot_quote "$second")" - <<'EOF'
set terminal pngcairo size 720,600 font "DejaVu Sans,10" noenhanced
set output output
set title title
set xlabel xname
set ylabel yname
set palette defined (0 "#f7fbff", 1 "#6baed6", 2 "#08306b")
set cblabel "mean"
set style textbox opaque noborder
set xtics scale 0
set ytics scale 0
unset key
plot data using 1:2:3 with image, \
     data using 1:2:(sprintf("%.3g", $3)):xtic(4):ytic(5) with labels boxed font ",11"
set output
EOF
    mv -f heat.png.part "heat-$metric-$scenario.png"
  done
done <stage/plots
rm -f plot.dat plot.titles heat.dat
exit $status
