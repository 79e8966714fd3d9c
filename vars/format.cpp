// Reading a variable: the raw value, or the value formatted by its
// attributes (integer base, justification, zero fill, case).
#include <cstring>

#include "core/chars.h"
#include "core/memory.h"
#include "vars/variables.h"

namespace {

// A block of length + 1 bytes in the current area; null when memory ran out.
char* NewString(size_t length) { return static_cast<char*>(AllocOrReport(length + 1)); }

// number written in the entry's base: "[base]" first unless it is 10; a
// minus sign only in base 10, other bases show the 32-bit pattern.
char* FormatInteger(const VarEntry* entry) {
    int base = entry->base;
    if (base < 2 || base > 36) base = 10;  // not chosen yet, or no digits for it
    char text[48];
    char* p = text;
    if (base != 10) {
        // The base is at most 36 here, so two digits are enough: 16 is written as "[16]".
        int b = base;
        *p++ = '[';
        if (b >= 10) *p++ = static_cast<char>('0' + b / 10);
        *p++ = static_cast<char>('0' + b % 10);
        *p++ = ']';
    }
    uint32_t magnitude = static_cast<uint32_t>(entry->number);
    if (base == 10 && entry->number < 0) {
        *p++ = '-';
        // Negating as unsigned also works for the smallest number, whose magnitude 2147483648 does
        // not fit in int32_t.
        magnitude = 0u - magnitude;
    }
    char digits[33];
    int n = 0;
    // Digits come out lowest first and are copied back in reverse. In base 16, 255 gives f and f,
    // so the result is "[16]ff"; the test at the end lets zero still produce one digit.
    do {
        uint32_t d = magnitude % static_cast<uint32_t>(base);
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
        magnitude /= static_cast<uint32_t>(base);
    } while (magnitude);
    while (n) *p++ = digits[--n];
    size_t length = static_cast<size_t>(p - text);
    char* result = NewString(length);
    if (!result) return EmptyString;
    std::memcpy(result, text, length);
    result[length] = '\0';
    return result;
}

char* FormatString(const VarEntry* entry) {
    const char* value = entry->value;
    uint16_t flags = entry->flags;
    size_t width = entry->width > 0 ? static_cast<size_t>(entry->width) : 0;
    char* result;
    // Left justification wins when right or zero fill is also set; VAR_ZERO then means dropping
    // leading zeros. With width 4, "007" becomes "7" and three blanks.
    if (flags & VAR_LEFT) {
        bool zeros = (flags & VAR_ZERO) != 0;
        while (IsBlank(static_cast<unsigned char>(*value)) || (zeros && *value == '0')) ++value;
        if (width == 0) return EmptyString;
        result = NewString(width);
        if (!result) return EmptyString;
        size_t length = std::strlen(value);
        std::memset(result, ' ', width);
        std::memcpy(result, value, length < width ? length : width);
        result[width] = '\0';
    } else if (flags & (VAR_RIGHT | VAR_ZERO)) {
        if (width == 0) return EmptyString;
        result = NewString(width);
        if (!result) return EmptyString;
        size_t length = std::strlen(value);
        if (length < width) {
            // Zeros are used only before a digit: at width 3, "7" becomes "007" but "ab" becomes "
            // ab", and "-5" is filled with a blank too.
            char fill = ((flags & VAR_ZERO) && IsDigit(static_cast<unsigned char>(value[0]))) ? '0' : ' ';
            std::memset(result, fill, width - length);
            std::memcpy(result + (width - length), value, length);
        } else {
            // A value that is too long loses its left end: "12345" at width 3 gives "345".
            std::memcpy(result, value + (length - width), width);
        }
        result[width] = '\0';
    } else {
        size_t length = std::strlen(value);
        if (length == 0) return EmptyString;
        result = NewString(length);
        if (!result) return EmptyString;
        std::memcpy(result, value, length + 1);
    }
    // Case changes touch only the new block, never the stored value or the shared EmptyString,
    // which has already been returned above. With both flags set, upper case wins because it runs
    // last.
    if (flags & VAR_LOWER)
        for (char* p = result; *p; ++p) *p = ToLowerAscii(static_cast<unsigned char>(*p));
    if (flags & VAR_UPPER)
        for (char* p = result; *p; ++p) *p = ToUpperAscii(static_cast<unsigned char>(*p));
    return result;
}

}  // namespace

// The result's ownership depends on the path. An unformatted string is the entry's own storage,
// valid only while that value stays; an integer is written to a new block in the current area,
// whatever formatted says. The lookup does not create a missing variable.
char* GetValue(const char* name, bool formatted) {
    VarEntry* entry = LookupVariable(name, false);
    if (entry->flags & VAR_INTEGER) return FormatInteger(entry);
    if (!formatted) return entry->value;
    return FormatString(entry);
}

const char* FormattedValue(const VarEntry* entry) {
    if (entry->flags & VAR_INTEGER) return FormatInteger(entry);
    if (!(entry->flags & (VAR_LEFT | VAR_RIGHT | VAR_ZERO | VAR_LOWER | VAR_UPPER)))
        return *entry->value ? entry->value : EmptyString;
    return FormatString(entry);
}

char* GetValue(VarName& name, bool formatted) {
    // A name that is not there (IFS, EXTENDED_LINE and the DEBUG trap, looked
    // for on every command, mostly) reads as empty; one that is there is
    // read from the entry found, without a second lookup.
    if (!formatted) {
        VarEntry* entry = FindVariable(name);
        if (!entry) return EmptyString;
        return (entry->flags & VAR_INTEGER) ? FormatInteger(entry) : entry->value;
    }
    VarEntry* entry = LookupVariable(name, false);
    if (entry->flags & VAR_INTEGER) return FormatInteger(entry);
    return FormatString(entry);
}
