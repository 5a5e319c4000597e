# A metric's mean over two parameters as coloured cells with their values.
# Set before loading: data (i j mean x-value y-value, a blank line after each
# i), output, title, xname, yname, the x and y ranges (a cell a unit wide)
# and the colour range, which maps of one metric share.
set terminal pngcairo size 720,600 font "DejaVu Sans,10" noenhanced
# Beside its name: results.sh renames it into place once gnuplot has
# ended well, so a plot is whole or not there.
set output output . '.part'
set title title
set xlabel xname
set ylabel yname
set palette defined (0 "#f7fbff", 1 "#6baed6", 2 "#08306b")
set cblabel "mean"
set style textbox opaque noborder
set xtics scale 0
set ytics scale 0
unset key
# Boxes, not an image: a row or a column of one cell is drawn too.
plot data using 1:2:(0.5):(0.5):3 with boxxyerror fillstyle solid 1.0 noborder fillcolor palette, \
     data using 1:2:(sprintf("%.3g", $3)):xtic(4):ytic(5) with labels boxed font ",11"
set output
reset
