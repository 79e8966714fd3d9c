# Pipelines through a host program.
i=0
while [ $i -lt 300 ]
do
	echo line $i | cat >/dev/null
	i=$((i + 1))
done
