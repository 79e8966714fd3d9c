# Command substitution of a builtin.
i=0
while [ $i -lt 2000 ]
do
	x=$(echo value $i)
	i=$((i + 1))
done
