// The memory beyond conventional memory: the expanded-memory manager
// (interrupt 67h), the XMS driver (interrupt 2Fh and its entry point) and
// the BIOS extended-memory services (interrupt 15h, 87h and 88h).
//
// Each is a pool of the machine, sized and versioned by MORVANE_MACHINE
// (ems=, xms=, extmem=).  A service gives 0 or the status its driver
// returns: the EMS status of AH, the XMS error of BL, the BIOS status of AH.
#pragma once

#include <cstdint>

// ---- Expanded memory -------------------------------------------------------
//
// The driver's device header lies in low memory and interrupt 67h points
// into it, so that its name "EMMXXXX0" stands at offset 10 of the vector's
// segment; with ems=none the vector is 0000:0000.  The page frame is at
// segment E000h: four 16 KB physical pages through which the mapped logical
// pages are read and written in place.
constexpr uint16_t EMS_FRAME_SEGMENT = 0xE000;
constexpr uint32_t EMS_PAGE = 0x4000;
constexpr uint8_t EMS_OUT_OF_PAGES = 0x88;  // more pages asked for than are free
constexpr uint8_t EMS_BAD_HANDLE = 0x83;
constexpr uint8_t EMS_BAD_LOGICAL_PAGE = 0x8A;
constexpr uint8_t EMS_BAD_PHYSICAL_PAGE = 0x8B;
constexpr uint8_t EMS_NO_PAGES_ASKED = 0x89;
constexpr uint8_t EMS_MAP_ALREADY_SAVED = 0x8D;
constexpr uint8_t EMS_NO_SAVED_MAP = 0x8E;
constexpr uint8_t EMS_MAP_STILL_SAVED = 0x86;

uint8_t EmsGetStatus();                                                  // 40h
uint8_t EmsGetPageFrame(uint16_t* segment);                              // 41h
uint8_t EmsAllocatePages(uint16_t pages, uint16_t* handle);              // 43h
uint8_t EmsMapPage(uint8_t physical, uint16_t logical, uint16_t handle);  // 44h
uint8_t EmsFreePages(uint16_t handle);                                   // 45h
uint8_t EmsGetVersion(uint8_t* version);                                 // 46h: BCD, 0x40 for 4.0
uint8_t EmsSavePageMap(uint16_t handle);                                 // 47h
uint8_t EmsRestorePageMap(uint16_t handle);                              // 48h

// Inside the machine: the host bytes behind a linear address in the page
// frame, or null outside it (or when no page is mapped there).
uint8_t* EmsFrameAddress(uint32_t address);

// ---- XMS -------------------------------------------------------------------
constexpr uint8_t XMS_OUT_OF_MEMORY = 0xA0;
constexpr uint8_t XMS_NO_HANDLES = 0xA1;
constexpr uint8_t XMS_BAD_HANDLE = 0xA2;
constexpr uint8_t XMS_BAD_SOURCE = 0xA3;
constexpr uint8_t XMS_BAD_SOURCE_OFFSET = 0xA4;
constexpr uint8_t XMS_BAD_DESTINATION = 0xA5;
constexpr uint8_t XMS_BAD_DESTINATION_OFFSET = 0xA6;
constexpr uint8_t XMS_BAD_LENGTH = 0xA7;

// 2Fh 4300h: 80h when a driver is installed.
uint8_t XmsInstalledCheck();
// 2Fh 4310h: the driver's entry point.
void XmsGetEntry(uint16_t* segment, uint16_t* offset);
// Functions of the entry point.
uint16_t XmsGetVersion();                                      // 00h: BCD, 0x0300 for 3.0
uint8_t XmsQueryFree(uint16_t* largest, uint16_t* total);      // 08h, in KB
uint8_t XmsAllocate(uint16_t kilobytes, uint16_t* handle);     // 09h
uint8_t XmsFree(uint16_t handle);                              // 0Ah
// 0Bh: the move record at segment:offset (32-bit length, source handle,
// 32-bit source offset, destination handle, 32-bit destination offset; a
// handle of 0 takes the offset as a segment:offset far pointer).
uint8_t XmsMove(uint16_t segment, uint16_t offset);

// ---- BIOS extended memory --------------------------------------------------
constexpr uint8_t BIOS_MOVE_EXCEPTION = 0x02;

// 15h 88h: extended memory in KB.
uint16_t BiosExtendedMemorySize();
// 15h 87h: moves words 16-bit words as the descriptor table at
// segment:offset says (source at +10h, destination at +18h: limit, 24-bit
// base, access byte).
uint8_t BiosBlockMove(uint16_t words, uint16_t segment, uint16_t offset);

// Writes the drivers' headers and vectors into low memory as the machine's
// configuration says (called as the memory is laid out and when the
// machine starts).
void PlaceMemoryDrivers();
