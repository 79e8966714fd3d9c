# Launches of a host program.
i=0
while [ $i -lt 500 ]
do
	true_program=/bin/true
	$true_program
	i=$((i + 1))
done
