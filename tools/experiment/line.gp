# A metric against the first parameter, a line per series with its 95 %
# intervals as bars. Set before loading: data (blocks, one per series),
# output, titles (the series' titles, one word each), title, xname, yname,
# and the x and y ranges.
set terminal pngcairo size 900,560 font "DejaVu Sans,10" noenhanced
# Beside its name: results.sh renames it into place once gnuplot has
# ended well, so a plot is whole or not there.
set output output . '.part'
set title title
set xlabel xname
set ylabel yname
set grid
set key outside right top
plot for [i = 1:words(titles)] data index i - 1 using 1:2:3:4 with yerrorlines lw 2 pt 7 title word(titles, i)
set output
reset
