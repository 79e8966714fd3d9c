// Packed file times.
#include "platform/host/file_times.h"

#include <algorithm>

void HostPackTime(time_t t, uint16_t* date, uint16_t* time) {
    struct tm local;
    if (t < 315532800) t = 315532800;  // 1980-01-01, the first day the file systems know
    if (!localtime_r(&t, &local) || local.tm_year < 80) {
        *date = (1 << 5) | 1;
        *time = 0;
        return;
    }
    int year = std::min(local.tm_year - 80, 127);
    *date = static_cast<uint16_t>(year << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    *time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
}
