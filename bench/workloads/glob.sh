# File-name generation over a directory of 10,000 files (made by the runner
# in the current directory).
n=0
for round in 1 2 3 4 5
do
	for f in *.dat
	do
		n=$((n + 1))
	done
	for f in f1*7.dat
	do
		n=$((n + 1))
	done
done
