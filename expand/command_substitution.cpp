// Placeholder command substitution: the command text is skipped and the
// substitution yields no text.  Replaced with the real command substitution.
#include "expand/command_substitution.h"

#include "core/errors.h"
#include "expand/expansion_state.h"
#include "input/sources.h"

bool SubstituteCommand(int, int closing) {
    int depth = 0;
    int quote = 0;
    for (;;) {
        int c = NextInputChar();
        if (c == 0) {
            ReportError("no closing %c", closing);
            ExpansionError = 1;
            return false;
        }
        if (c & 0x80) continue;
        if (closing == '`') {
            if (c == '`') return true;
            continue;
        }
        if (quote) {
            if (c == quote) quote = 0;
            else if (c == '\\' && quote == '"') NextInputChar();
            continue;
        }
        if (c == '\'' || c == '"') quote = c;
        else if (c == '\\') NextInputChar();
        else if (c == '(') ++depth;
        else if (c == ')' && depth-- == 0) return true;
    }
}
