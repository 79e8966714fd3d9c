// Variable scopes against a model that copies every variable when a scope
// opens and copies back what a command scope keeps when it closes: random
// assignments, attributes, unsets, traps and nested scopes of both kinds
// must leave the store exactly as the model says, after every step.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/chars.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/options.h"
#include "exec/executor.h"
#include "vars/arithmetic.h"
#include "vars/symbol_tree.h"
#include "vars/variables.h"
#include "vars/variables_internal.h"

namespace {

struct Var {
    std::string value;
    uint16_t flags = 0;
    bool operator==(const Var&) const = default;
};
using Store = std::map<std::string, Var>;

struct ModelScope {
    Store saved;
    bool command;
};

bool IsTrap(const std::string& name) { return name.size() > 1 && name[0] == '~'; }

// The store as the shell has it: every entry of the tree, with its raw
// value (an integer's number in decimal) and its attribute bits.
Store Actual() {
    Store store;
    SymbolForEach(VariableTree, [&](void* key) {
        auto* entry = static_cast<VarEntry*>(key);
        store[entry->name] = Var{GetValue(entry->name, false), entry->flags};
    });
    return store;
}

struct ScopesTest : ::testing::Test {
    ErrorFrame savedEnv;
    ShellOptions savedOptions;
    void SetUp() override {
        CountUnderscoreAsLetter();
        savedEnv = ShellEnv;
        savedOptions = Options;
        State.interactive = 1;
        ClearOption('a');
        ArithmeticLastBase = -1;  // integers read back in decimal
        ClearStore();
        SetValue("~", "");  // no directory to go back to
    }
    void TearDown() override {
        ClearStore();
        ShellEnv = savedEnv;
        Options = savedOptions;
        FreeArea(1);
    }
    static void ClearStore() {
        ExecutionDepth = 0;
        PopVariableScopes();
        SymbolFreeTree(&VariableTree, ReleaseEntry);
        SpecialsOff = 0;
    }
};

// One random run: the model and the store step together.
void RunRandomSteps(unsigned seed, int steps) {
    std::mt19937 random(seed);
    const char* names[] = {"a", "b", "c", "d", "n", "~2", "~5"};
    Store model = Actual();
    std::vector<ModelScope> scopes;
    AreaGuard area(1);

    for (int step = 0; step < steps; ++step) {
        std::string name = names[random() % 7];
        bool trap = IsTrap(name);
        int action = static_cast<int>(random() % 100);
        if (action < 30) {
            std::string value = "v" + std::to_string(random() % 5);
            if (!trap && model.count(name) && (model[name].flags & VAR_INTEGER)) value = std::to_string(random() % 50);
            SetValue(name.c_str(), value.c_str());
            model[name].value = value;
        } else if (action < 38 && !trap) {
            // An integer: its number reads back in decimal.
            if (!model.count(name) || !(model[name].flags & VAR_INTEGER)) {
                SetAttribute(name.c_str(), VAR_INTEGER);
                SetIntegerValue(name.c_str(), 0);
                model[name].flags |= VAR_INTEGER;
            }
            int32_t number = static_cast<int32_t>(random() % 1000);
            SetIntegerValue(name.c_str(), number);
            model[name].value = std::to_string(number);
        } else if (action < 46 && !trap) {
            uint16_t bit = random() % 2 ? VAR_LOCAL : VAR_EXPORT;
            SetAttribute(name.c_str(), bit);
            model[name].flags |= bit;
        } else if (action < 58) {
            UnsetVariable(name.c_str(), true);
            model.erase(name);
        } else if (action < 76 && scopes.size() < 12) {
            bool command = random() % 3 != 0;
            ExecutionDepth = static_cast<int16_t>(scopes.size() + 1);
            ASSERT_EQ(PushVariableScope(command ? SCOPE_COMMAND : SCOPE_SUBSHELL), 0);
            scopes.push_back(ModelScope{model, command});
            if (command) std::erase_if(model, [](const auto& v) { return IsTrap(v.first); });
        } else if (!scopes.empty()) {
            // Close one scope, or now and then all of them down to a depth.
            size_t keep = random() % 4 == 0 ? random() % scopes.size() : scopes.size() - 1;
            ExecutionDepth = static_cast<int16_t>(keep + 1);
            PopVariableScopes();
            while (scopes.size() > keep) {
                Store closed = model;
                model = scopes.back().saved;
                if (scopes.back().command)
                    for (const auto& [n, v] : closed)
                        if (!(v.flags & VAR_LOCAL) && !IsTrap(n)) model[n] = v;
                scopes.pop_back();
            }
        }
        ASSERT_EQ(ScopeCount, static_cast<int16_t>(scopes.size())) << "step " << step;
        Store actual = Actual();
        ASSERT_EQ(actual.size(), model.size()) << "step " << step;
        for (const auto& [n, v] : model) {
            ASSERT_TRUE(actual.count(n)) << n << " at step " << step;
            EXPECT_EQ(actual[n].value, v.value) << n << " at step " << step;
            ASSERT_EQ(actual[n].flags, v.flags) << n << " at step " << step;
            // The lookup finds the entry the tree holds.
            ASSERT_NE(LookupVariable(n.c_str(), false), &NullEntry) << n;
        }
        for (const char* n : names) {
            if (!model.count(n)) {
                ASSERT_EQ(LookupVariable(n, false), &NullEntry) << n << " at step " << step;
            }
        }
        FreeArea(1);
    }
    ExecutionDepth = 0;
    PopVariableScopes();
}

TEST_F(ScopesTest, BehaveAsCopiesOfEveryVariable) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        ClearStore();
        SetValue("~", "");
        RunRandomSteps(seed, 3000);
        if (HasFatalFailure()) return;
    }
}

TEST_F(ScopesTest, NothingIsLeftBehindAfterTheScopesClose) {
    SetValue("keep", "x");
    ExecutionDepth = 1;
    PushVariableScope(SCOPE_COMMAND);
    ExecutionDepth = 0;
    PopVariableScopes();
    long blocks = VariableBlockCount, nodes = SymbolNodeCount;
    for (unsigned seed = 100; seed < 104; ++seed) {
        RunRandomSteps(seed, 500);
        // What the runs made stays; take it out again to compare.
        for (const char* n : {"a", "b", "c", "d", "n", "~2", "~5"}) UnsetVariable(n, true);
    }
    EXPECT_EQ(VariableBlockCount, blocks);
    EXPECT_EQ(SymbolNodeCount, nodes);
    EXPECT_EQ(DetachedCount, 0);
}

// A name the program keeps (VarName) finds what a lookup by text finds,
// through changes, unsets, scopes that put values back and entries that
// come and go.
TEST_F(ScopesTest, KeptNamesFollowEveryChange) {
    VarName x("x");
    auto both = [&] {
        std::string byText = GetValue("x", false);
        EXPECT_EQ(std::string(GetValue(x, false)), byText);
        EXPECT_EQ(LookupVariable(x, false), LookupVariable("x", false));
        return byText;
    };
    EXPECT_EQ(both(), "");
    SetValue("x", "outer");
    EXPECT_EQ(both(), "outer");
    SetValue(x, "changed");
    EXPECT_EQ(both(), "changed");
    ExecutionDepth = 1;
    PushVariableScope(SCOPE_SUBSHELL);
    SetIntegerValue(x, 7);
    EXPECT_EQ(both(), "7");
    UnsetVariable("x", false);
    EXPECT_EQ(both(), "");
    SetAttribute(x, VAR_EXPORT);  // made again, inside the scope
    EXPECT_EQ(both(), "");
    SetValue(x, "again");
    EXPECT_EQ(both(), "again");
    ExecutionDepth = 1;
    PopVariableScopes();
    EXPECT_EQ(both(), "changed");
    UnsetVariable("x", false);
    EXPECT_EQ(both(), "");
    ExecutionDepth = 1;
    PushVariableScope(SCOPE_SUBSHELL);
    SetValue(x, "only here");
    EXPECT_EQ(both(), "only here");
    ExecutionDepth = 1;
    PopVariableScopes();
    EXPECT_EQ(both(), "");
    EXPECT_EQ(GetIntegerValue(x), 0);
}

// The cases that the random runs reach only now and then, spelled out.
TEST_F(ScopesTest, UnsetInsideScopesAndMadeAgain) {
    SetValue("x", "outer");
    ExecutionDepth = 1;
    PushVariableScope(SCOPE_COMMAND);
    UnsetVariable("x", false);
    EXPECT_EQ(LookupVariable("x", false), &NullEntry);
    ExecutionDepth = 2;
    PushVariableScope(SCOPE_SUBSHELL);
    SetValue("x", "in the subshell");
    ExecutionDepth = 2;
    PopVariableScopes();
    EXPECT_EQ(LookupVariable("x", false), &NullEntry);  // still unset in the command scope
    ExecutionDepth = 2;
    PushVariableScope(SCOPE_COMMAND);
    SetValue("x", "kept by the inner command scope");
    PopVariableScopes();
    EXPECT_EQ(std::string(GetValue("x", false)), "kept by the inner command scope");
    ExecutionDepth = 1;
    PopVariableScopes();
    // An unset in a command scope does not reach the scope around it, but
    // a value made again after it does.
    EXPECT_EQ(std::string(GetValue("x", false)), "kept by the inner command scope");

    ExecutionDepth = 1;
    PushVariableScope(SCOPE_SUBSHELL);
    ExecutionDepth = 2;
    PushVariableScope(SCOPE_COMMAND);
    UnsetVariable("x", false);
    SetValue("x", "again");
    ExecutionDepth = 2;
    PopVariableScopes();
    EXPECT_EQ(std::string(GetValue("x", false)), "again");
    ExecutionDepth = 1;
    PopVariableScopes();
    EXPECT_EQ(std::string(GetValue("x", false)), "kept by the inner command scope");
    EXPECT_EQ(DetachedCount, 0);
}

TEST_F(ScopesTest, ALocalOfAnOuterScopeIsPutBackByAnInnerCommandScope) {
    ExecutionDepth = 1;
    PushVariableScope(SCOPE_COMMAND);  // a function
    SetValue("x", "local");
    SetAttribute("x", VAR_LOCAL);
    ExecutionDepth = 2;
    PushVariableScope(SCOPE_COMMAND);  // a function it calls
    SetValue("x", "changed");
    PopVariableScopes();
    EXPECT_EQ(std::string(GetValue("x", false)), "local");
    ExecutionDepth = 1;
    PopVariableScopes();
    EXPECT_EQ(LookupVariable("x", false), &NullEntry);
}

}  // namespace
