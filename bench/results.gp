# The chart of a benchmark run: four panels of clustered bars, a cluster per document set and
# a bar per tree library, from the blocks that kespxml_bench writes with --chart-data.
#   gnuplot -e "data='chart.tsv'; output='results.svg'" bench/results.gp
set terminal svg size 1200,900 dynamic enhanced font "sans,11" background "white"
set output output
set datafile separator "\t"
set datafile missing "NaN"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set grid ytics lc rgb "#dddddd"
set xtics nomirror font ",10"
set ytics nomirror
set yrange [0:*]
set linetype 1 lc rgb "#d62728"
set linetype 2 lc rgb "#1f77b4"
set linetype 3 lc rgb "#2ca02c"
set linetype 4 lc rgb "#ff7f0e"
set linetype 5 lc rgb "#9467bd"

stats data index 0 using 0 nooutput
columns = STATS_columns

set multiplot layout 2,2 margins 0.05,0.98,0.05,0.88 spacing 0.07,0.1 \
    title "KespXMLParser beside its peers: the corpus and each generated shape at its largest size (higher is better above, lower below)" font ",12"
# One key for the four panels, under the title.
set key at screen 0.5,0.935 center horizontal font ",11" samplen 2 width 1
set title "Reading, MB/s"
plot for [i=2:columns] data index 0 using i:xtic(1) title columnheader(i)
unset key
set title "Writing with indentation, MB/s"
plot for [i=2:columns] data index 1 using i:xtic(1) title columnheader(i)
set title "Heap held by the tree, bytes per document byte"
plot for [i=2:columns] data index 2 using i:xtic(1) title columnheader(i)
set title "Releasing the tree, % of the time reading it took"
plot for [i=2:columns] data index 3 using i:xtic(1) title columnheader(i)
unset multiplot
