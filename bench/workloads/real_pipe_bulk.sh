# 50 MB from a producer through a pipe into a consumer (the OS/2 build with
# realpipes; the MS-DOS build through its temporary file).
(set -o realpipes) 2>/dev/null && set -o realpipes
/usr/bin/head -c 52428800 /dev/zero | /usr/bin/wc -c
