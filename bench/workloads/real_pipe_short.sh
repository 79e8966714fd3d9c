# 1,000 short pipelines of two host programs (real pipes in the OS/2 build).
(set -o realpipes) 2>/dev/null && set -o realpipes
i=0
while [ $i -lt 1000 ]
do
	/bin/echo x | /bin/cat
	i=$((i + 1))
done
