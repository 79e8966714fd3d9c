// The task list (switch list) of the emulated OS/2 machine and the
// application-type query.
//
// The task list holds one entry, the shell's own session; its title is the
// terminal's window title, which changing the entry sets (an xterm-style
// title sequence written to the controlling terminal).  Without a
// controlling terminal there is no entry.
#pragma once

#include <cstdint>

constexpr int MAXNAMEL = 60;

struct SWCNTRL {
    uint32_t processId;
    char title[MAXNAMEL + 1];
};

// 0 when the process has no entry.
uint32_t WinQuerySwitchHandle(uint32_t window, uint32_t processId);
uint16_t WinQuerySwitchEntry(uint32_t handle, SWCNTRL* entry);
uint16_t WinChangeSwitchEntry(uint32_t handle, const SWCNTRL* entry);

// Application types: bits 0 and 1 both set mark a Presentation Manager
// program, which here is a host program linked with a windowing library.
constexpr uint16_t FAPPTYP_NOTWINDOWCOMPAT = 0x0001;
constexpr uint16_t FAPPTYP_WINDOWCOMPAT = 0x0002;
constexpr uint16_t FAPPTYP_WINDOWAPI = 0x0003;
uint16_t DosQAppType(const char* program, uint16_t* type);

// Puts title (cut to MAXNAMEL characters) into the title of the process's
// task-list entry, when it has one; any failure leaves the title alone.
void SetSwitchTitle(const char* title);
// The shell's entry is titled "Morvane".
void SetShellTitle();
