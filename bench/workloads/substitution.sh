# Parameter substitutions with pattern operators.
path=/usr/local/share/doc/package/README.txt
i=0
while [ $i -lt 50000 ]
do
	base=${path##*/}
	dir=${path%/*}
	ext=${base#*.}
	stem=${base%.*}
	i=$((i + 1))
done
