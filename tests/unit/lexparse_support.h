// Driving the lexer and the parser over a text, as a command turn does, and
// showing what they built compactly.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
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
#include "parse/tree.h"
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

// A word as text: a quoted character shows as a backslash before it.
inline std::string Show(const char* word) {
    if (!word) return "null";
    std::string out;
    for (const char* p = word; *p; ++p) {
        if (IsQuoted(*p)) out += '\\';
        out += Unquoted(*p);
    }
    return out;
}

inline std::string ShowWords(char** words) {
    std::string out = "[";
    for (char** w = words; w && *w; ++w) {
        if (w != words) out += ',';
        out += Show(*w);
    }
    return out + "]";
}

// unit:flags(hex):name; a here-document's name (a temporary file) shows
// as "*" once its body has been read.
inline std::string ShowIo(IoAction** io) {
    if (!io) return "";
    std::string out = "io[";
    for (IoAction** a = io; *a; ++a) {
        if (a != io) out += ',';
        char head[32];
        std::snprintf(head, sizeof head, "%d:%x:", (*a)->unit, (*a)->flags);
        out += head;
        out += ((*a)->flags & IO_HERE) && (*a)->name ? std::string("*") : Show((*a)->name);
    }
    return out + "]";
}

inline std::string Dump(const TreeNode* t) {
    if (!t) return "-";
    auto pair = [](const char* name, const TreeNode* n) {
        return std::string(name) + "(" + Dump(n->left) + "," + Dump(n->right) + ")";
    };
    std::string out;
    switch (t->type) {
    case NODE_COMMAND: out = "cmd" + ShowWords(t->words); break;
    case NODE_SUBSHELL: out = "sub(" + Dump(t->left) + ")"; break;
    case NODE_BRACE: out = "brace(" + Dump(t->left) + ")"; break;
    case NODE_ASYNC: out = "async(" + Dump(t->left) + ")"; break;
    case NODE_THEN: out = pair("then", t); break;
    case NODE_PIPE: out = pair("pipe", t); break;
    case NODE_LIST: out = pair("list", t); break;
    case NODE_OR: out = pair("or", t); break;
    case NODE_AND: out = pair("and", t); break;
    case NODE_IF: out = pair("if", t); break;
    case NODE_ELIF: out = pair("elif", t); break;
    case NODE_WHILE: out = pair("while", t); break;
    case NODE_UNTIL: out = pair("until", t); break;
    case NODE_FOR:
    case NODE_SELECT:
        out = std::string(t->type == NODE_FOR ? "for " : "select ") + Show(t->str) +
              (t->words ? ShowWords(t->words) : "") + "(" + Dump(t->left) + ")";
        break;
    case NODE_CASE: out = "case " + Show(t->str) + "(" + Dump(t->left) + ")"; break;
    case NODE_PATTERN: out = "pat" + ShowWords(t->words) + "(" + Dump(t->left) + ")"; break;
    case NODE_FUNCTION: out = "func " + Show(t->str) + "(" + Dump(t->left) + ")"; break;
    default: out = "?" + std::to_string(t->type); break;
    }
    return out + ShowIo(t->ioact);
}

// The outcome of one ParseCommandLine: the tree's shape, or "unwound" with
// what was written to standard error.
struct Outcome {
    bool unwound = false;
    std::string shape;
    std::string errors;
    TreeNode* tree = nullptr;
};

inline Outcome ParseOnce() {
    Outcome o;
    testing::internal::CaptureStderr();
    try {
        o.tree = ParseCommandLine();
        o.shape = Dump(o.tree);
    } catch (const CommandLoopUnwind&) {
        o.unwound = true;
    }
    o.errors = testing::internal::GetCapturedStderr();
    return o;
}

}  // namespace lexparse
