// Times as the DOS and OS/2 file systems keep them: local time, packed in
// two 16-bit words, with two-second steps, from 1980 to 2107.
#pragma once

#include <cstdint>
#include <ctime>

// date: (year - 1980) << 9 | month << 5 | day; time: hour << 11 |
// minute << 5 | second / 2.  Earlier times give 1980-01-01 00:00.
void HostPackTime(time_t t, uint16_t* date, uint16_t* time);
