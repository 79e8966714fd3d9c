// Driving the lexer and the parser over a text, as a command turn does, and
// showing what they built compactly.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/chars.h"
#include "parse/tree.h"
#include "tests/unit/parse_session.h"

namespace lexparse {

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
