// Both machines move at most one segment (65535 bytes) a read or write
// call: a longer transfer goes in pieces.
#pragma once

#include <algorithm>
#include <cstdint>

constexpr unsigned long SEGMENT_PIECE = 0xffff;

// Moves count bytes from or to p in pieces through
// call(pointer, piece, &done) -> error code (0 for success).  Stops at a
// short piece or at an error after something was moved.  Gives the bytes
// moved; an error before anything moved gives fail(error).
template <class Byte, class Call, class Fail>
long MoveInPieces(Byte* p, unsigned long count, Call call, Fail fail) {
    unsigned long total = 0;
    while (total < count) {
        uint16_t piece = static_cast<uint16_t>(std::min(count - total, SEGMENT_PIECE)), done = 0;
        if (uint16_t e = call(p + total, piece, &done)) {
            if (total) break;
            return fail(e);
        }
        total += done;
        if (done < piece) break;
    }
    return static_cast<long>(total);
}
