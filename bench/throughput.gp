# Bar chart of throughput per algorithm from the figures that report.py
# writes. Called by run.sh as:
#   gnuplot -e "data='...'; output='...'" -e "subtitle='...'" throughput.gp
set terminal svg size 1100,520 dynamic enhanced font 'Helvetica,13' background rgb 'white'
set output output
set title "Throughput on a file in the page cache (higher is better)\n".subtitle
set ylabel 'MiB/s'
set style data histogram
set style histogram clustered gap 1.5
set style fill solid 0.85 border lc rgb '#404040'
set boxwidth 0.95
set datafile missing '-'
set key top right vertical maxrows 3 samplen 1.5
set grid ytics lc rgb '#d0d0d0'
set yrange [0:*]
set xtics nomirror scale 0
set ytics nomirror
set border 3
plot data using 2:xtic(1) title 'multisum'         lc rgb '#d62728', \
     ''   using 3         title 'library ceiling'  lc rgb '#f4a3a3', \
     ''   using 4         title 'openssl'          lc rgb '#1f77b4', \
     ''   using 5         title 'coreutils'        lc rgb '#2ca02c', \
     ''   using 6         title 'busybox'          lc rgb '#9467bd', \
     ''   using 7         title 'rhash'            lc rgb '#8c8c8c'
