// The pattern matcher.
//
// A pattern is a run of segments separated by unquoted "*": each segment is
// a fixed-length row of single-character elements ("?", a class, a literal
// or "\" and a literal).  Matching places the segments leftmost one after
// the other and only the last one needs a choice of position, so a match
// costs at most text length times pattern length, whatever the number of
// stars.  Placing the segments leftmost gives the shortest prefix, and the
// last segment placed rightmost the longest one.
//
// A pattern byte with bit 7 set is quoted: it is never "*", "?", "[", "\",
// nor a class's "^", "-" or closing "]", and it compares as the character
// in its low seven bits, so a quoted part of a pattern matches itself
// literally.  An eight-bit character is its pair (EIGHT_BIT and the byte)
// in the pattern, one element, and the byte itself in the text, which is
// plain: "?" takes one byte.
#include "support/match.h"

#include <cstddef>
#include <cstring>

#include "core/chars.h"

namespace {

// The character of the literal element at p (a plain or quoted character,
// or an eight-bit character's pair); *size is its length in the pattern.
inline unsigned char Literal(const unsigned char* p, size_t* size) {
    if (IsEightBitMark(*p) && p[1]) {
        *size = 2;
        return p[1];
    }
    *size = 1;
    return *p & 0x7f;
}

inline unsigned char Lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c | 0x20) : c;
}

// The end of the class that starts after "[" at p (on the "^" or the first
// member), or null when the class has no closing "]".
const unsigned char* ClassEnd(const unsigned char* p) {
    if (*p == '^') ++p;
    if (*p == 0) return nullptr;
    ++p;  // the first member, even "]"
    while (*p != ']') {
        if (*p == 0) return nullptr;
        ++p;
    }
    return p;
}

// Whether c belongs to the class whose members start at p (after "[") and
// end at close (the "]").
bool InClass(const unsigned char* p, const unsigned char* close, unsigned char c, bool fold) {
    bool negate = false;
    if (*p == '^') {
        negate = true;
        ++p;
    }
    if (fold) c = Lower(c);
    bool found = false;
    while (p < close) {
        size_t size;
        unsigned char lo = Literal(p, &size);
        unsigned char hi = lo;
        p += size;
        if (*p == '-' && p + 1 < close) {
            hi = Literal(p + 1, &size);
            p += 1 + size;
        }
        if (fold) {
            lo = Lower(lo);
            hi = Lower(hi);
        }
        if (c >= lo && c <= hi) {
            found = true;
            break;
        }
    }
    return found != negate;
}

// Matches the segment at *pp (up to an unquoted "*" or the end of the
// pattern) against the text at t.  On success *pp is left on the "*" or the
// end and the text position after the segment is returned; on failure null.
const unsigned char* MatchSegment(const unsigned char** pp, const unsigned char* t, bool fold) {
    const unsigned char* p = *pp;
    for (;;) {
        unsigned char pc = *p;
        if (pc == 0 || pc == '*') break;
        unsigned char c = *t;
        if (c == 0) return nullptr;
        switch (pc) {
            case '?':
                ++p;
                break;
            case '[': {
                const unsigned char* close = ClassEnd(p + 1);
                if (!close || !InClass(p + 1, close, c, fold)) return nullptr;
                p = close + 1;
                break;
            }
            case '\\':
                if (p[1] != 0) ++p;
                [[fallthrough]];
            default: {
                size_t size;
                unsigned char want = Literal(p, &size);
                if (fold ? Lower(want) != Lower(c) : want != c) return nullptr;
                p += size;
                break;
            }
        }
        ++t;
    }
    *pp = p;
    return t;
}

// The number of text characters the segment at p takes, and in *after the
// pattern position after it.  An unclosed class makes the segment one that
// never matches; its length is then of no account.
size_t SegmentLength(const unsigned char* p, const unsigned char** after) {
    size_t n = 0;
    for (;;) {
        unsigned char pc = *p;
        if (pc == 0 || pc == '*') break;
        if (pc == '[') {
            const unsigned char* close = ClassEnd(p + 1);
            if (!close) {
                p += std::strlen(reinterpret_cast<const char*>(p));
                ++n;
                break;
            }
            p = close + 1;
        } else {
            if (pc == '\\' && p[1] != 0) ++p;
            size_t size;
            Literal(p, &size);
            p += size;
        }
        ++n;
    }
    *after = p;
    return n;
}

}  // namespace

bool MatchPattern(const char* text, const char* pattern, bool foldCase, const char** end, int mode) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern);
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text);

    // The part before the first star must match at the start.
    t = MatchSegment(&p, t, foldCase);
    if (!t) return false;
    if (*p == 0) {
        if (end) {
            *end = reinterpret_cast<const char*>(t);
            return true;
        }
        return *t == 0;
    }

    const unsigned char* textEnd = nullptr;
    for (;;) {
        while (*p == '*') ++p;
        if (*p == 0) {
            // A trailing star: nothing more for the shortest prefix, all the
            // rest for the longest or the whole text.
            if (end) {
                if (mode == MATCH_LONGEST) t += std::strlen(reinterpret_cast<const char*>(t));
                *end = reinterpret_cast<const char*>(t);
            }
            return true;
        }
        const unsigned char* after;
        size_t length = SegmentLength(p, &after);
        bool last = *after == 0;
        if (!last || (end && mode != MATCH_LONGEST)) {
            // Leftmost place for this segment.
            for (;; ++t) {
                const unsigned char* q = p;
                const unsigned char* r = MatchSegment(&q, t, foldCase);
                if (r) {
                    p = q;
                    t = r;
                    break;
                }
                if (*t == 0) return false;
            }
            if (last) {
                *end = reinterpret_cast<const char*>(t);
                return true;
            }
            continue;
        }
        // The last segment: at the very end of the text for a whole match,
        // else as far right as it goes.
        if (!textEnd) textEnd = t + std::strlen(reinterpret_cast<const char*>(t));
        if (static_cast<size_t>(textEnd - t) < length) return false;
        const unsigned char* start = textEnd - length;
        for (;;) {
            const unsigned char* q = p;
            const unsigned char* r = MatchSegment(&q, start, foldCase);
            if (r) {
                if (end) *end = reinterpret_cast<const char*>(r);
                return true;
            }
            if (!end || start == t) return false;
            --start;
        }
    }
}

bool MatchSuffix(const char* text, const char* pattern, const char** start, int mode) {
    size_t length = std::strlen(text);
    if (mode == MATCH_LONGEST) {
        for (size_t i = 0; i < length; ++i) {
            if (MatchPattern(text + i, pattern, false)) {
                *start = text + i;
                return true;
            }
        }
        return false;
    }
    for (size_t i = length; i-- > 0;) {
        if (MatchPattern(text + i, pattern, false)) {
            *start = text + i;
            return true;
        }
    }
    return false;
}
