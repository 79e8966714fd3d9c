// The decoder from terminal input to BIOS keys.
//
// A plain byte is a character: its scan code comes from the US keyboard
// layout (control characters from the letter they are typed with; DEL is
// the Backspace key).  ESC starts either a control sequence (CSI "ESC [" or
// SS3 "ESC O", in the xterm forms with a modifier parameter, "ESC [ 1 ; 5 D",
// and the VT and rxvt forms, "ESC [ 5 ~", "ESC [ 5 ^", "ESC O d") or a key
// held with Alt ("ESC x", "ESC ESC [ A").  Each named key has four scan
// codes, as the BIOS gives them: plain (and with Shift), with Ctrl, with
// Alt; a key with Alt has the character code 0.
#include "platform/host/key_decoder.h"

namespace {

constexpr uint8_t ESC = 0x1b;

// The scan code of each printable character of the US layout, and whether
// it is typed with Shift.
struct CharacterKey {
    uint8_t scan;
    bool shifted;
};

CharacterKey PrintableKey(uint8_t c) {
    static constexpr const char* rows[] = {
        // unshifted characters of the rows, from scan code 0x02 on
        "1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./",
    };
    static constexpr const char* shiftedRows[] = {
        "!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?",
    };
    static constexpr uint8_t firstScan[] = {0x02, 0x10, 0x1e, 0x2b};
    if (c == ' ') return {0x39, false};
    for (int row = 0; row < 4; ++row) {
        for (int i = 0; rows[row][i]; ++i) {
            if (static_cast<uint8_t>(rows[row][i]) == c) return {static_cast<uint8_t>(firstScan[row] + i), false};
            if (static_cast<uint8_t>(shiftedRows[row][i]) == c)
                return {static_cast<uint8_t>(firstScan[row] + i), true};
        }
    }
    return {0, false};
}

// A control character: the key it is typed with.
HostKey ControlKey(uint8_t c) {
    switch (c) {
    case 8: return {8, 0x0e, 0};      // Backspace (Ctrl+H reads the same)
    case 9: return {9, 0x0f, 0};      // Tab
    case 13: return {13, 0x1c, 0};    // Enter
    case 27: return {27, 0x01, 0};    // Esc
    case 0x7f: return {8, 0x0e, 0};   // DEL: the terminal's Backspace
    case 0: return {0, 0x03, KEY_CTRL};  // Ctrl+@ (Ctrl+2)
    default: break;
    }
    if (c >= 1 && c <= 26) return {c, PrintableKey(static_cast<uint8_t>('a' + c - 1)).scan, KEY_CTRL};
    // Ctrl+[ \ ] ^ _
    static constexpr uint8_t others[] = {0x1a, 0x2b, 0x1b, 0x07, 0x0c};
    if (c >= 27 && c <= 31) return {c, others[c - 27], KEY_CTRL};
    return {c, 0, 0};
}

HostKey CharacterOf(uint8_t c) {
    if (c < 0x20 || c == 0x7f) return ControlKey(c);
    if (c >= 0x80) return {c, 0, 0};
    CharacterKey k = PrintableKey(c);
    return {c, k.scan, static_cast<uint8_t>(k.shifted ? KEY_LEFT_SHIFT : 0)};
}

// The named keys: scan codes plain, with Ctrl, with Alt (with Shift a
// cursor key keeps its plain code; the function keys have their own).
enum NamedKey : uint8_t {
    NK_UP, NK_DOWN, NK_RIGHT, NK_LEFT, NK_HOME, NK_END, NK_PGUP, NK_PGDN, NK_INS, NK_DEL,
    NK_F1, NK_F2, NK_F3, NK_F4, NK_F5, NK_F6, NK_F7, NK_F8, NK_F9, NK_F10, NK_F11, NK_F12,
    NK_BACKTAB, NK_NONE
};
struct NamedScans {
    uint8_t plain, shift, ctrl, alt;
};
constexpr NamedScans NamedKeyScans[] = {
    {0x48, 0x48, 0x8d, 0x98}, {0x50, 0x50, 0x91, 0xa0}, {0x4d, 0x4d, 0x74, 0x9d}, {0x4b, 0x4b, 0x73, 0x9b},
    {0x47, 0x47, 0x77, 0x97}, {0x4f, 0x4f, 0x75, 0x9f}, {0x49, 0x49, 0x84, 0x99}, {0x51, 0x51, 0x76, 0xa1},
    {0x52, 0x52, 0x92, 0xa2}, {0x53, 0x53, 0x93, 0xa3},
    {0x3b, 0x54, 0x5e, 0x68}, {0x3c, 0x55, 0x5f, 0x69}, {0x3d, 0x56, 0x60, 0x6a}, {0x3e, 0x57, 0x61, 0x6b},
    {0x3f, 0x58, 0x62, 0x6c}, {0x40, 0x59, 0x63, 0x6d}, {0x41, 0x5a, 0x64, 0x6e}, {0x42, 0x5b, 0x65, 0x6f},
    {0x43, 0x5c, 0x66, 0x70}, {0x44, 0x5d, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8b}, {0x86, 0x88, 0x8a, 0x8c},
    {0x0f, 0x0f, 0x94, 0xa5},
};

HostKey NamedKeyOf(NamedKey k, uint8_t shift) {
    if (k == NK_NONE) return {0, 0, 0};
    const NamedScans& s = NamedKeyScans[k];
    uint8_t scan = (shift & KEY_ALT) ? s.alt : (shift & KEY_CTRL) ? s.ctrl : (shift & KEY_LEFT_SHIFT) ? s.shift : s.plain;
    if (k == NK_BACKTAB && !(shift & (KEY_ALT | KEY_CTRL))) shift |= KEY_LEFT_SHIFT;
    return {0, scan, shift};
}

// The xterm modifier parameter (1 + bits: 1 Shift, 2 Alt, 4 Ctrl).
uint8_t ModifierShift(int parameter) {
    if (parameter < 2) return 0;
    int bits = parameter - 1;
    uint8_t shift = 0;
    if (bits & 1) shift |= KEY_LEFT_SHIFT;
    if (bits & 2) shift |= KEY_ALT;
    if (bits & 4) shift |= KEY_CTRL;
    return shift;
}

NamedKey FinalLetterKey(uint8_t c) {
    switch (c) {
    case 'A': return NK_UP;
    case 'B': return NK_DOWN;
    case 'C': return NK_RIGHT;
    case 'D': return NK_LEFT;
    case 'H': return NK_HOME;
    case 'F': return NK_END;
    case 'P': return NK_F1;
    case 'Q': return NK_F2;
    case 'R': return NK_F3;
    case 'S': return NK_F4;
    case 'Z': return NK_BACKTAB;
    default: return NK_NONE;
    }
}

NamedKey TildeKey(int n) {
    switch (n) {
    case 1: case 7: return NK_HOME;
    case 2: return NK_INS;
    case 3: return NK_DEL;
    case 4: case 8: return NK_END;
    case 5: return NK_PGUP;
    case 6: return NK_PGDN;
    case 11: return NK_F1;
    case 12: return NK_F2;
    case 13: return NK_F3;
    case 14: return NK_F4;
    case 15: return NK_F5;
    case 17: return NK_F6;
    case 18: return NK_F7;
    case 19: return NK_F8;
    case 20: return NK_F9;
    case 21: return NK_F10;
    case 23: return NK_F11;
    case 24: return NK_F12;
    default: return NK_NONE;
    }
}

// A control sequence after "ESC [" or "ESC O" (from bytes[start]); gives
// the bytes it takes in all, or 0 when it is not complete yet.
size_t DecodeSequence(std::string_view bytes, size_t start, bool ss3, bool complete, HostKey* key) {
    int parameters[4] = {0, 0, 0, 0};
    int count = 0;
    bool isPrivate = false;
    size_t i = start;
    // The Linux console's function keys: "ESC [ [ A" .. "ESC [ [ E".
    if (!ss3 && i < bytes.size() && bytes[i] == '[') {
        if (i + 1 >= bytes.size()) return complete ? bytes.size() : 0;
        uint8_t c = static_cast<uint8_t>(bytes[i + 1]);
        *key = (c >= 'A' && c <= 'E') ? NamedKeyOf(static_cast<NamedKey>(NK_F1 + (c - 'A')), 0) : HostKey{};
        return i + 2;
    }
    for (; i < bytes.size(); ++i) {
        uint8_t c = static_cast<uint8_t>(bytes[i]);
        if (c >= '0' && c <= '9') {
            if (count == 0) count = 1;
            if (parameters[count - 1] < 1000) parameters[count - 1] = parameters[count - 1] * 10 + (c - '0');
            continue;
        }
        if (c == ';') {
            if (count == 0) count = 1;
            if (count < 4) ++count;
            continue;
        }
        if (c >= 0x3c && c < 0x40) isPrivate = true;  // "ESC [ ?": a report, no key
        if (c >= 0x20 && c < 0x40) continue;  // other parameter and intermediate bytes
        break;
    }
    if (i >= bytes.size()) return complete ? bytes.size() : 0;
    if (isPrivate) return i + 1;
    uint8_t final = static_cast<uint8_t>(bytes[i]);
    size_t taken = i + 1;
    uint8_t shift = ModifierShift(count >= 2 ? parameters[1] : 0);
    // SS3 with a lone modifier digit: "ESC O 5 A".
    if (ss3 && count == 1) shift = ModifierShift(parameters[0]);
    switch (final) {
    case '~': *key = NamedKeyOf(TildeKey(parameters[0]), shift); return taken;
    case '^': *key = NamedKeyOf(TildeKey(parameters[0]), KEY_CTRL); return taken;   // rxvt
    case '$': *key = NamedKeyOf(TildeKey(parameters[0]), KEY_LEFT_SHIFT); return taken;
    case '@': *key = NamedKeyOf(TildeKey(parameters[0]), KEY_CTRL | KEY_LEFT_SHIFT); return taken;
    case 'a': case 'b': case 'c': case 'd': {
        // rxvt: "ESC [ a" Shift+Up ..., "ESC O a" Ctrl+Up ...
        NamedKey k = FinalLetterKey(static_cast<uint8_t>(final - 'a' + 'A'));
        *key = NamedKeyOf(k, ss3 ? KEY_CTRL : KEY_LEFT_SHIFT);
        return taken;
    }
    default: break;
    }
    NamedKey k = FinalLetterKey(final);
    *key = NamedKeyOf(k, shift);
    return taken;
}

}  // namespace

size_t DecodeKey(std::string_view bytes, bool complete, HostKey* key) {
    if (bytes.empty()) return 0;
    uint8_t c = static_cast<uint8_t>(bytes[0]);
    if (c != ESC) {
        *key = CharacterOf(c);
        return 1;
    }
    if (bytes.size() == 1) {
        if (!complete) return 0;
        *key = CharacterOf(ESC);
        return 1;
    }
    uint8_t next = static_cast<uint8_t>(bytes[1]);
    if ((next == '[' || next == 'O') && bytes.size() == 2 && !complete) return 0;
    if ((next == '[' || next == 'O') && bytes.size() > 2) {
        *key = HostKey{};
        return DecodeSequence(bytes, 2, next == 'O', complete, key);
    }
    if (next == ESC && bytes.size() == 2 && !complete) return 0;
    if (next == ESC && bytes.size() >= 3 && (bytes[2] == '[' || bytes[2] == 'O')) {
        // Alt with a named key: "ESC ESC [ A".
        *key = HostKey{};
        size_t n = DecodeSequence(bytes, 3, bytes[2] == 'O', complete, key);
        if (n == 0) return 0;
        if (key->scan) {
            // Find the key's plain row again and take its Alt code.
            for (const NamedScans& s : NamedKeyScans)
                if (s.plain == key->scan || s.shift == key->scan || s.ctrl == key->scan) {
                    key->scan = s.alt;
                    break;
                }
            key->character = 0;
            key->shift = static_cast<uint8_t>(key->shift | KEY_ALT);
        }
        return n;
    }
    // Alt with a character: the BIOS gives the scan code and no character
    // (Alt with a digit has codes of its own).
    HostKey k = CharacterOf(next);
    if (next >= '1' && next <= '9') k.scan = static_cast<uint8_t>(0x78 + (next - '1'));
    if (next == '0') k.scan = 0x81;
    if (next == '-') k.scan = 0x82;
    if (next == '=') k.scan = 0x83;
    *key = HostKey{0, k.scan, static_cast<uint8_t>(k.shift | KEY_ALT)};
    return 2;
}
