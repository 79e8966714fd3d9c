# A counting loop with arithmetic and test.
i=0
while [ $i -lt 200000 ]
do
	i=$((i + 1))
done
