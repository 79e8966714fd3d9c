# Function calls with arguments and a return status.
add() {
	sum=$(( $1 + $2 ))
	return 0
}
i=0
while [ $i -lt 50000 ]
do
	add $i 1
	i=$sum
done
