// Packed file times.
#include "platform/host/file_times.h"

#include <algorithm>

void HostPackTime(time_t t, uint16_t* date, uint16_t* time) {
    // The entries of one directory listing mostly share their times: the
    // last conversion is kept.
    static time_t lastTime = -1;
    static uint16_t lastDate = 0, lastPacked = 0;
    if (t < 315532800) t = 315532800;  // 1980-01-01, the first day the file systems know
    if (t == lastTime) {
        *date = lastDate;
        *time = lastPacked;
        return;
    }
    struct tm local;
    if (!localtime_r(&t, &local) || local.tm_year < 80) {
        *date = (1 << 5) | 1;
        *time = 0;
    } else {
        int year = std::min(local.tm_year - 80, 127);
        *date = static_cast<uint16_t>(year << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
        *time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    }
    lastTime = t;
    lastDate = *date;
    lastPacked = *time;
}
