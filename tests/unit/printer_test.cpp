// The tree printer on trees built by hand in the shapes the parser builds.
#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "parse/printer.h"
#include "parse/tree.h"
#include "tests/unit/lexparse_support.h"

namespace {

// Storage for the hand-built trees of one test.
struct Trees {
    // Deques, because push_back on them leaves existing elements where they are. The builders hand
    // out pointers into these containers, and those must stay valid while more nodes, arrays and
    // strings are added, until the Trees object goes.
    std::deque<TreeNode> nodes;
    std::deque<IoAction> actions;
    std::deque<std::vector<char*>> arrays;
    std::deque<std::vector<IoAction*>> ioArrays;
    std::deque<std::string> strings;

    char* S(const std::string& text) {
        strings.push_back(text);
        return strings.back().data();
    }
    // Builds a null-terminated array. The pointer comes from the stored copy, since the local
    // vector dies on return. An empty list still gives an array, holding just the null, which
    // differs from a node whose words are null.
    char** Words(std::initializer_list<const char*> words) {
        std::vector<char*> array;
        for (const char* w : words) array.push_back(S(w));
        array.push_back(nullptr);
        arrays.push_back(array);
        return arrays.back().data();
    }
    // TreeNode{} clears the members not set here, so a node starts without words, name or
    // redirections until a caller adds them.
    TreeNode* Node(int type, TreeNode* left = nullptr, TreeNode* right = nullptr) {
        nodes.push_back(TreeNode{});
        TreeNode* n = &nodes.back();
        n->type = static_cast<int16_t>(type);
        n->left = left;
        n->right = right;
        return n;
    }
    TreeNode* Cmd(std::initializer_list<const char*> words) {
        TreeNode* n = Node(NODE_COMMAND);
        n->words = Words(words);
        return n;
    }
    TreeNode* List(TreeNode* a, TreeNode* b) { return Node(NODE_LIST, a, b); }
    // Serves for, select, case and function nodes. The body or the item list goes on the left;
    // leaving words null means a loop without an "in" list.
    TreeNode* Named(int type, const char* str, TreeNode* left, char** words = nullptr) {
        TreeNode* n = Node(type, left);
        n->str = S(str);
        n->words = words;
        return n;
    }
    IoAction* Io(int unit, uint16_t flags, const char* name) {
        actions.push_back(IoAction{static_cast<int16_t>(unit), flags, name ? S(name) : nullptr});
        return &actions.back();
    }
    // Replaces any redirections the node had and returns the node, so that calls can be nested.
    // The order of the list is the order in which they are printed.
    TreeNode* WithIo(TreeNode* n, std::initializer_list<IoAction*> list) {
        std::vector<IoAction*> array(list);
        array.push_back(nullptr);
        ioArrays.push_back(array);
        n->ioact = ioArrays.back().data();
        return n;
    }
    // Adds the brace node itself, as the parser does for a definition, so callers pass just the
    // body.
    TreeNode* Function(const char* name, TreeNode* body) {
        return Named(NODE_FUNCTION, name, Node(NODE_BRACE, body));
    }
};

// Sets IndentLevel for each run, so the result does not depend on where an earlier print left it.
// The flush moves text still buffered in stdout into the capture.
std::string Printed(const TreeNode* node, int level = 0) {
    IndentLevel = static_cast<int16_t>(level);
    testing::internal::CaptureStdout();
    PrintTree(node);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Leaves IndentLevel as it finds it, since PrintFunction must start at the margin whatever the
// level is.
std::string Listed(const TreeNode* function) {
    testing::internal::CaptureStdout();
    PrintFunction(function);
    return testing::internal::GetCapturedStdout();
}

TEST(Printer, IfElseInAFunction) {
    Trees t;
    // f() { if a; then b; else c; fi; }
    TreeNode* f = t.Function("f", t.Node(NODE_IF, t.Cmd({"a"}), t.Node(NODE_THEN, t.Cmd({"b"}), t.Cmd({"c"}))));
    // One level is four columns, and every eight columns become a tab: level 1 is four blanks,
    // level 2 a tab, level 3 a tab and four blanks. The body of f is at level 1 and the parts of
    // the if at level 2.
    EXPECT_EQ(Listed(f), "f ()\n{\n    if\n\ta\n    then\n\tb\n    else\n\tc\n    fi\n}\n");
}

TEST(Printer, WhileAndUntilLoops) {
    Trees t;
    // The condition is printed with its own indentation after the keyword's blank, which makes
    // five blanks at level 0. "do" and the body share level 1, and "done" returns to the level of
    // the loop.
    EXPECT_EQ(Printed(t.Node(NODE_WHILE, t.Cmd({"c"}), t.Cmd({"d"}))), "while     c\n    do\n    d\ndone\n");
    EXPECT_EQ(Printed(t.Node(NODE_UNTIL, t.Cmd({"c"}), nullptr)), "until     c\n    do\ndone\n");
    // One level in: tabs and blanks add up.
    EXPECT_EQ(Printed(t.Node(NODE_WHILE, t.Cmd({"c"}), t.Cmd({"d"})), 1),
              "    while \tc\n\tdo\n\td\n    done\n");
}

TEST(Printer, RedirectionFollowsTheLastWord) {
    Trees t;
    TreeNode* f = t.Function("f", t.WithIo(t.Cmd({"echo", "hi"}), {t.Io(-1, IO_WRITE, "x")}));
    // The redirection follows the word without a blank, and unit -1 is written out as the default
    // for its direction, here 1.
    EXPECT_EQ(Listed(f), "f ()\n{\n    echo hi1>x\n}\n");
}

TEST(Printer, RedirectionForms) {
    // With unit -1, reading and here-documents print 0, while writing and a bare IO_DUP print 1.
    // IO_EXPAND does not show in the output, IO_STRIPTABS adds the "-", and a null name prints as
    // nothing.
    struct {
        int unit;
        uint16_t flags;
        const char* name;
        const char* printed;
    } cases[] = {
        {-1, IO_READ, "in", "0<in"},
        {3, IO_READ, "in", "3<in"},
        {-1, IO_HERE, "/tmp/sht1.tmp", "0<</tmp/sht1.tmp"},
        {-1, IO_HERE | IO_EXPAND, "t", "0<<t"},
        {-1, IO_WRITE, "out", "1>out"},
        {2, IO_WRITE | IO_APPEND, "log", "2>>log"},
        {2, IO_DUP, "1", "2>&1"},
        {-1, IO_DUP, "2x", "1>&2"},  // the first character only
        // The forms the parser builds besides those.
        {2, IO_WRITE | IO_DUP, "1", "2>&1"},
        {-1, IO_READ | IO_DUP, "3", "0<&3"},
        {4, IO_WRITE | IO_DUP | IO_CLOSE, "-", "4>&-"},
        {-1, IO_READ | IO_WRITE, "f", "0<>f"},
        {-1, IO_WRITE | IO_CLOBBER, "f", "1>|f"},
        {-1, IO_HERE | IO_STRIPTABS, "t", "0<<-t"},
        {-1, IO_HERE | IO_STRIPTABS | IO_EXPAND, "t", "0<<-t"},
        {-1, IO_HERE, nullptr, "0<<"},  // a body not yet collected
    };
    for (const auto& c : cases) {
        Trees t;
        TreeNode* n = t.WithIo(t.Cmd({"cmd"}), {t.Io(c.unit, c.flags, c.name)});
        EXPECT_EQ(Printed(n), std::string("cmd") + c.printed + "\n") << c.flags;
    }
    Trees t;
    // Several redirections are joined without blanks too: "a", "0<i" and "2>&1" come out as
    // "a0<i2>&1".
    TreeNode* two = t.WithIo(t.Cmd({"cmd", "a"}), {t.Io(-1, IO_READ, "i"), t.Io(2, IO_WRITE | IO_DUP, "1")});
    EXPECT_EQ(Printed(two), "cmd a0<i2>&1\n");
    // Redirections alone.
    TreeNode* bare = t.WithIo(t.Node(NODE_COMMAND), {t.Io(-1, IO_WRITE, "f")});
    EXPECT_EQ(Printed(bare), "1>f\n");
}

TEST(Printer, CaseItems) {
    Trees t;
    TreeNode* first = t.Node(NODE_PATTERN, t.Cmd({"x"}));
    first->words = t.Words({"a", "b"});
    TreeNode* second = t.Node(NODE_PATTERN);
    second->words = t.Words({"c*"});
    TreeNode* third = t.Node(NODE_PATTERN, t.List(t.Cmd({"y"}), t.Cmd({"z"})));
    third->words = t.Words({"*"});
    // The items nest to the left, list(list(first, second), third), as the parser builds them, and
    // must still print in source order.
    TreeNode* c = t.Named(NODE_CASE, "$w", t.List(t.List(first, second), third));
    // Within the function, case is at level 1, the patterns and ";;" at level 2 and the item
    // bodies at level 3. "esac" stands one blank further in than "case". An item without a body
    // goes straight from its patterns to ";;".
    EXPECT_EQ(Listed(t.Function("f", c)),
              "f ()\n{\n"
              "    case $w in\n"
              "\ta | b )\n\t    x\n\t;;\n"
              "\tc* )\n\t;;\n"
              "\t* )\n\t    y\n\t    z\n\t;;\n"
              "     esac\n"
              "}\n");
    EXPECT_EQ(Printed(t.Named(NODE_CASE, "w", nullptr)), "case w in\n esac\n");
}

TEST(Printer, AndOrListsAndPipelines) {
    Trees t;
    TreeNode* andOr = t.Node(NODE_OR, t.Node(NODE_AND, t.Cmd({"a"}), t.Cmd({"b"})), t.Cmd({"c"}));
    // Each operator gets a line of its own at the level of its operands.
    EXPECT_EQ(Printed(andOr), "a\n&&\nb\n||\nc\n");
    // a | b | c: the left side wrapped in a subshell.
    TreeNode* pipe = t.Node(NODE_PIPE, t.Node(NODE_SUBSHELL, t.Node(NODE_PIPE, t.Cmd({"a"}), t.Cmd({"b"}))),
                            t.Cmd({"c"}));
    // The wrapper around the left side is printed as a real subshell, so a | b | c is listed with
    // parentheses around a | b.
    EXPECT_EQ(Printed(pipe), "(\n    a\n    |\n    b\n)\n|\nc\n");
    EXPECT_EQ(Printed(t.List(t.List(t.Cmd({"a"}), t.Cmd({"b"})), t.Cmd({"c"}))), "a\nb\nc\n");
    // Without a right side the operator is left out as well.
    EXPECT_EQ(Printed(t.Node(NODE_AND, t.Cmd({"a"}), nullptr)), "a\n");
}

TEST(Printer, ElifChain) {
    Trees t;
    // if a; then b; elif c; then d; elif e; then f; else g; fi
    TreeNode* elif2 = t.Node(NODE_ELIF, t.Cmd({"e"}), t.Node(NODE_THEN, t.Cmd({"f"}), t.Cmd({"g"})));
    TreeNode* elif1 = t.Node(NODE_ELIF, t.Cmd({"c"}), t.Node(NODE_THEN, t.Cmd({"d"}), elif2));
    TreeNode* ifNode = t.Node(NODE_IF, t.Cmd({"a"}), t.Node(NODE_THEN, t.Cmd({"b"}), elif1));
    // An elif in the else position prints at the level of the if, with no "else" line and no
    // deeper nesting, however long the chain is. "else" appears just for a right side that is not
    // an elif.
    EXPECT_EQ(Printed(ifNode),
              "if\n    a\nthen\n    b\nelif\n    c\nthen\n    d\nelif\n    e\nthen\n    f\nelse\n    g\nfi\n");
    // if c; fi and if c; then d; fi
    EXPECT_EQ(Printed(t.Node(NODE_IF, t.Cmd({"c"}), nullptr)), "if\n    c\nfi\n");
    EXPECT_EQ(Printed(t.Node(NODE_IF, t.Cmd({"c"}), t.Node(NODE_THEN, t.Cmd({"d"})))), "if\n    c\nthen\n    d\nfi\n");
}

TEST(Printer, ForAndSelect) {
    Trees t;
    TreeNode* loop = t.Named(NODE_FOR, "x", t.Cmd({"echo", "$x"}), t.Words({"a", "b*"}));
    EXPECT_EQ(Printed(loop), "for x in a b*\ndo\n    echo $x\ndone\n");
    // Null words leave out "in" altogether, so the loop reads "for x".
    EXPECT_EQ(Printed(t.Named(NODE_FOR, "x", t.Cmd({"e"}))), "for x\ndo\n    e\ndone\n");
    EXPECT_EQ(Printed(t.Named(NODE_SELECT, "y", t.Cmd({"e"}), t.Words({"1"}))), "select y in 1\ndo\n    e\ndone\n");
}

TEST(Printer, SubshellBraceAndAsync) {
    Trees t;
    TreeNode* sub = t.WithIo(t.Node(NODE_SUBSHELL, t.Cmd({"a"})), {t.Io(-1, IO_WRITE, "f")});
    EXPECT_EQ(Printed(sub), "(\n    a\n)1>f\n");
    EXPECT_EQ(Printed(t.Node(NODE_SUBSHELL)), "(\n)\n");
    EXPECT_EQ(Printed(t.Node(NODE_BRACE)), "{\n}\n");
    EXPECT_EQ(Printed(t.Node(NODE_BRACE, t.Cmd({"a"}))), "{\n    a\n}\n");
    // cmd &, and a function body holding it.
    EXPECT_EQ(Printed(t.List(t.Node(NODE_ASYNC, t.Cmd({"sleep", "1"})), t.Cmd({"b"}))), "sleep 1\n&\nb\n");
    // "&" goes on the line after its command, at the same indentation, inside a function body too.
    EXPECT_EQ(Listed(t.Function("bg", t.Node(NODE_ASYNC, t.Cmd({"job"})))), "bg ()\n{\n    job\n    &\n}\n");
    EXPECT_EQ(Printed(nullptr), "");
    // A node of type 8 prints nothing, not even a newline, just as a null tree does.
    EXPECT_EQ(Printed(t.Node(8)), "");
}

TEST(Printer, QuotedCharactersGetTheirBackslash) {
    Trees t;
    std::string word = "a";
    // The high bit marks a character as quoted: '*' is 0x2a and becomes 0xaa. The printer clears
    // the bit and puts a backslash in front, while the quote characters below lack the bit and
    // pass through unchanged.
    word += static_cast<char>('*' | 0x80);
    word += "'q s'\"$x\"";
    TreeNode* n = t.Node(NODE_COMMAND);
    n->words = t.Words({"echo", word.c_str()});
    EXPECT_EQ(Printed(n), "echo a\\*'q s'\"$x\"\n");
}

TEST(Printer, FunctionListingStartsAtTheMargin) {
    Trees t;
    TreeNode* inner = t.Function("g", t.Cmd({"b"}));
    TreeNode* outer = t.Function("f", t.List(inner, t.Cmd({"c"})));
    // A level other than 0 shows that the listing resets it; without the reset the first line
    // would be indented. Closing g leaves the level at 0, so c, which follows it in f, prints at
    // the margin.
    IndentLevel = 5;
    // A nested definition is listed from the margin too, and the rest of
    // the outer body stays there.
    EXPECT_EQ(Listed(outer), "f ()\n{\ng ()\n{\n    b\n}\nc\n}\n");
    EXPECT_EQ(Printed(t.Function("h", t.Cmd({"x"}))), "h ()\n{\n    x\n}\n");
}

// A positive change takes effect after the text is printed, a negative one before it. From level
// 0, "a" prints at 0 and raises the level to 3, "b" prints at 3, "c" drops to 2 first and "d" to
// 0.
TEST(Printer, PrintIndented) {
    IndentLevel = 0;
    testing::internal::CaptureStdout();
    PrintIndented("a\n", 3);
    PrintIndented("b\n", 0);
    PrintIndented("c\n", -1);
    PrintIndented("d\n", -2);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "a\n\t    b\n\tc\nd\n");
    EXPECT_EQ(IndentLevel, 0);
}

// Definitions as the parser builds them, listed as `functions` lists them.
struct Listing {
    const char* source;
    const char* listing;
};

// Joins the parser and the printer, so the listings show what the parser added: the subshell
// around a piped or redirected compound command, and let for "(( ))". The text inside "[[ ]]"
// keeps its own blanks, hence two on each side.
TEST(Printer, ParsedDefinitions) {
    const Listing cases[] = {
        {"f() { if a; then b; else c; fi; }",
         "f ()\n{\n    if\n\ta\n    then\n\tb\n    else\n\tc\n    fi\n}\n"},
        {"f() { echo hi >x; }", "f ()\n{\n    echo hi1>x\n}\n"},
        {"f() { while c; do d; done; }", "f ()\n{\n    while \tc\n\tdo\n\td\n    done\n}\n"},
        {"f() { case $w in a|b) x;; *) y;; esac; }",
         "f ()\n{\n    case $w in\n\ta | b )\n\t    x\n\t;;\n\t* )\n\t    y\n\t;;\n     esac\n}\n"},
        {"f() { a && b || c; }", "f ()\n{\n    a\n    &&\n    b\n    ||\n    c\n}\n"},
        {"function g { for i in 1 2; do echo $i; done | sort; }",
         "g ()\n{\n    (\n\tfor i in 1 2\n\tdo\n\t    echo $i\n\tdone\n    )\n    |\n    sort\n}\n"},
        {"f() { a 2>&1 <in; }", "f ()\n{\n    a2>&10<in\n}\n"},
        {"f() { x & }", "f ()\n{\n    x\n    &\n}\n"},
        {"f() { if a; then b; elif c; then d; fi; }",
         "f ()\n{\n    if\n\ta\n    then\n\tb\n    elif\n\tc\n    then\n\td\n    fi\n}\n"},
        {"f() { echo \"a b\" 'c' \\$x; }", "f ()\n{\n    echo \"a b\" 'c' \\$x\n}\n"},
        {"f() { { a; } >out; (b); }", "f ()\n{\n    (\n\t{\n\t    a\n\t}\n    )1>out\n    (\n\tb\n    )\n}\n"},
        {"f() { [[ -f x ]] && (( y+1 )); }", "f ()\n{\n    [[  -f x  ]]\n    &&\n    let \" y+1 \"\n}\n"},
    };
    for (const Listing& c : cases) {
        // The newline ends the definition's line, as the parser requires. A new session for each
        // case keeps the trees apart.
        lexparse::Session session(std::string(c.source) + "\n");
        lexparse::Outcome o = lexparse::ParseOnce();
        ASSERT_FALSE(o.unwound) << c.source << ": " << o.errors;
        ASSERT_NE(o.tree, nullptr) << c.source;
        ASSERT_EQ(o.tree->type, NODE_FUNCTION) << c.source << ": " << o.shape;
        // Listing has to happen while the session lives, because the tree is in area 1, which the
        // session's destructor frees.
        EXPECT_EQ(Listed(o.tree), c.listing) << c.source << ": " << o.shape;
    }
}

}  // namespace
