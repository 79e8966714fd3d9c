// A text pushed as the shell's input for the lexer and the parser, as a
// command turn sets it up; needs nothing of the test framework.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/chars.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/options.h"
#include "input/heredoc.h"
#include "input/lexer.h"
#include "input/sources.h"
#include "parse/parser.h"
#include "vars/variables.h"

namespace lexparse {

// The input stack back to empty, with no error frames and no unwind point.
inline void ResetInput() {
    while (ShellEnv.previous) PopErrorFrame();
    ShellEnv.inputTop = &InputStack[0];
    ShellEnv.inputBase = &InputStack[1];
    ShellEnv.errorPoint = NO_UNWIND_POINT;
    ShellEnv.leaveAtEnd = 0;
}

// One text pushed as a string source over an empty base, and made the
// environment's lowest source, so that reading stops at its end instead of
// reaching the base.  The shell is interactive, so that an error report
// unwinds instead of ending the process; the word buffer and area 1 are set
// up as the command turn sets them up.
struct Session {
    std::string text;
    AreaGuard area{1};
    ShellState savedState = State;
    ShellOptions savedOptions = Options;

    static void ResetLexer() {
        PeekedToken = 0;
        AtCommandStart = 1;
        IoUnit = -1;
        AliasActive = 0;
        AliasAfterBlank = 0;
        ContinuationDepth = 0;
        WordList = nullptr;
        IoList = nullptr;
    }

    explicit Session(std::string input, SourceReader reader = StringReader) : text(std::move(input)) {
        ResetInput();
        char* buffer = static_cast<char*>(Allocate(WORD_BUFFER_SIZE));
        ShellEnv.wordStart = ShellEnv.wordNext = buffer;
        ShellEnv.wordLimit = buffer + WORD_TEXT_LIMIT;
        State.interactive = 1;
        Options = ShellOptions{};
        PushStringSource("", PlainStringReader, "");
        PushStringSource(text.c_str(), reader, "");
        ShellEnv.inputBase = ShellEnv.inputTop;
        ResetLexer();
    }
    ~Session() {
        DeletePendingHereFiles();
        DeleteTempFiles(1);
        ResetInput();
        ResetLexer();
        ShellEnv.wordStart = ShellEnv.wordNext = ShellEnv.wordLimit = nullptr;
        FreeArea(1);
        State = savedState;
        Options = savedOptions;
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

// Nothing of the session's text is left but the string reader's final
// newline.
inline bool InputUsedUp() {
    if (EnvironmentLevel() == 4) return true;
    InputSource* top = ShellEnv.inputTop;
    if (top->lastChar == 0) return true;
    const char* text = top->descriptor ? top->descriptor->text : nullptr;
    return top->putBack == 0 && (!text || !*text);
}

// Values of variables put back when the guard goes.
struct VariablesGuard {
    std::vector<std::pair<std::string, std::string>> saved;
    explicit VariablesGuard(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const char* value = GetValue(name, false);
            saved.emplace_back(name, value ? value : "");
        }
    }
    ~VariablesGuard() {
        for (auto& [name, value] : saved) SetValue(name.c_str(), value.c_str());
    }
    VariablesGuard(const VariablesGuard&) = delete;
    VariablesGuard& operator=(const VariablesGuard&) = delete;
};

}  // namespace lexparse
