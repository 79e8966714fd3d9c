// Memory areas: every heap block carries the area it belongs to, and an area
// is released as a whole.  Area 0 is permanent, area 1 is the command turn,
// higher numbers belong to nested activities.
//
// Blocks are handed out zero-filled.  Free and SetArea accept any pointer:
// a null pointer, a block already freed and a pointer that never came from
// Allocate are all ignored, so a double free does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

using MemoryArea = int16_t;

extern MemoryArea CurrentArea;

// The one shared empty string; never freed, never written.
extern char EmptyString[1];

void* Allocate(size_t size);           // zero-filled, in CurrentArea; null on failure
// As Allocate, but the bytes may hold anything: for a caller that writes each
// byte before it reads it (the word vectors).
void* AllocateUncleared(size_t size);
// A text of size bytes, zero-filled, in CurrentArea, that may share a block
// with other texts: it goes only with its area.  Free ignores it; SetArea
// moves it, with the texts it shares its block with, to an outer area only.
void* AllocateText(size_t size);
void Free(void* pointer);              // null and unknown pointers are ignored
void FreeArea(MemoryArea area);        // frees every block of area or above
void SetArea(void* pointer, MemoryArea area);
MemoryArea GetArea(void* pointer);     // 0 for a pointer that is not a live block

// Allocate, reporting "Out of memory" through the error path on failure.
void* AllocOrReport(size_t size);
char* CopyString(const char* text);           // in the current area
// The length bytes at text and a NUL, in the current area (EmptyString, with
// "Out of memory" reported, on failure).
char* CopyText(const char* text, size_t length);
char* CopyStringPermanent(const char* text);  // moved to area 0

// For tests and diagnostics: whether pointer is a live block, and how many
// live blocks have an area of at least area.
bool IsLiveBlock(const void* pointer);
size_t LiveBlockCount(MemoryArea area = 0);
// How many 16 KB chunks the allocator has taken so far (it keeps them all).
size_t ChunksTaken();

// Sets CurrentArea for the life of the guard and puts the old number back.
struct AreaGuard {
    MemoryArea saved;
    explicit AreaGuard(MemoryArea area) : saved(CurrentArea) { CurrentArea = area; }
    ~AreaGuard() { CurrentArea = saved; }
    AreaGuard(const AreaGuard&) = delete;
    AreaGuard& operator=(const AreaGuard&) = delete;
};
