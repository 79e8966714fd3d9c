// The start-up variables, the import of the process environment and the
// environment built for child programs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/options.h"
#include "exec/executor.h"
#include "vars/environment.h"
#include "vars/variables.h"

namespace {

// Each test works in a subshell scope of its own, so nothing it assigns
// outlives it, and leaves the process in the directory it found.
class Environment : public testing::Test {
protected:
    uint32_t savedLetters = 0;
    std::string savedDirectory;
    // Records what the variable scope does not cover, the option letters and the working
    // directory, and then opens the scope. TearDown drops the scope and puts the other two back.
    void SetUp() override {
        char buffer[4096];
        savedDirectory = getcwd(buffer, sizeof buffer) ? buffer : "/";
        savedLetters = Options.letters;
        ASSERT_EQ(PushVariableScope(SCOPE_SUBSHELL), 0);
    }
    void TearDown() override {
        PopVariableScopes();
        Options.letters = savedLetters;
        if (chdir(savedDirectory.c_str()) != 0) ADD_FAILURE() << "cannot return to " << savedDirectory;
    }
    // The extra bits join the export attribute, so a test can ask for formatting such as VAR_LOWER
    // in the same call. The attributes are set before the value.
    static void Export(const char* name, const char* value, uint16_t extra = 0) {
        SetAttribute(name, VAR_EXPORT | extra);
        SetValue(name, value);
    }
    static std::vector<std::string> Strings(char** environment) {
        std::vector<std::string> strings;
        // A null environment, which BuildEnvironment gives when it refuses, yields an empty list
        // here.
        for (char** e = environment; e && *e; ++e) strings.emplace_back(*e);
        return strings;
    }
    // The "=" is part of the comparison, so looking for "X" does not find "XY=1". The result is
    // the whole string, "X=def" for instance, or an empty one when the name is absent.
    static std::string Find(const std::vector<std::string>& strings, const std::string& name) {
        for (const auto& s : strings)
            if (s.compare(0, name.size() + 1, name + "=") == 0) return s;
        return "";
    }
    // The bytes an environment takes: each string with its terminator.
    static long Size(char** environment) {
        // "A=1" counts as 4 bytes. The null pointer that ends the vector is not counted, and the
        // vector itself must not be null.
        long total = 0;
        for (char** e = environment; *e; ++e) total += static_cast<long>(std::strlen(*e)) + 1;
        return total;
    }
};

// The variables are set out of order and must come back sorted, with HIDDEN left out because it
// was not exported.
TEST_F(Environment, ExportedVariablesInNameOrder) {
    Export("ZED", "3");
    Export("ALPHA", "1");
    Export("MID_DLE", "2");
    SetValue("HIDDEN", "x");
    AreaGuard area(1);
    std::vector<std::string> strings = Strings(BuildEnvironment());
    std::vector<std::string> ours;
    for (const auto& s : strings) {
        std::string name = s.substr(0, s.find('='));
        if (name == "ZED" || name == "ALPHA" || name == "MID_DLE" || name == "HIDDEN") ours.push_back(s);
    }
    EXPECT_EQ(ours, (std::vector<std::string>{"ALPHA=1", "MID_DLE=2", "ZED=3"}));
    // Names are compared without their values, since "=" sorts after the digits: as whole strings
    // "A1=" comes before "A=", but the name "A" comes before "A1". The strict comparison also
    // rules out a name listed twice.
    for (size_t i = 1; i < strings.size(); ++i)
        EXPECT_LT(strings[i - 1].substr(0, strings[i - 1].find('=')), strings[i].substr(0, strings[i].find('=')));
}

TEST_F(Environment, ValuesAreFormattedByTheirAttributes) {
    VarEntry* x = LookupVariable("X", true);
    // The flags and the width are written straight into the entry, before the value is set. A
    // width of 3 with VAR_RIGHT keeps the right-hand end, so "abcdef" reaches the child as "def".
    x->flags |= VAR_RIGHT | VAR_EXPORT;
    x->width = 3;
    SetValue("X", "abcdef");
    Export("LOW", "MiXed", VAR_LOWER);
    SetAttribute("N", VAR_INTEGER | VAR_EXPORT);
    // An integer variable takes an expression, so the child sees the result 7 and not the text
    // "3+4".
    SetValue("N", "3+4");
    AreaGuard area(1);
    std::vector<std::string> strings = Strings(BuildEnvironment());
    EXPECT_EQ(Find(strings, "X"), "X=def");
    EXPECT_EQ(Find(strings, "LOW"), "LOW=mixed");
    EXPECT_EQ(Find(strings, "N"), "N=7");
}

// Backslashes need two things together: the variable's VAR_DOSFORMAT attribute, and either the
// argument true or the option m. PLAIN lacks the attribute and keeps its slashes in both cases.
TEST_F(Environment, MsDosFormatOnlyWithTheOptionOrTheProgramsEntry) {
    Export("COMSPEC", "c:/dos/command.com", VAR_DOSFORMAT);
    Export("PLAIN", "c:/a/b");
    AreaGuard area(1);
    std::vector<std::string> normal = Strings(BuildEnvironment());
    EXPECT_EQ(Find(normal, "COMSPEC"), "COMSPEC=c:/dos/command.com");

    std::vector<std::string> exported = Strings(BuildEnvironment(true));
    EXPECT_EQ(Find(exported, "COMSPEC"), "COMSPEC=c:\\dos\\command.com");
    EXPECT_EQ(Find(exported, "PLAIN"), "PLAIN=c:/a/b");

    // The option is global and not part of the variable scope; TearDown takes it back through the
    // saved letters.
    SetOption('m');
    std::vector<std::string> withM = Strings(BuildEnvironment());
    EXPECT_EQ(Find(withM, "COMSPEC"), "COMSPEC=c:\\dos\\command.com");
    EXPECT_EQ(Find(withM, "PLAIN"), "PLAIN=c:/a/b");
}

TEST_F(Environment, RefusedAtTheLimitAndBuiltJustBelowIt) {
    // Values that change from one build to the next stay out.
    ClearAttribute("SECONDS", VAR_EXPORT);
    ClearAttribute("RANDOM", VAR_EXPORT);
    AreaGuard area(1);
    // The padding variable sorts last, so only its length changes the total.
    long base = Size(BuildEnvironment());
    long room = ENVIRONMENT_LIMIT - 1 - base;  // bytes left for "zz=value\0"
    ASSERT_GT(room, 10);
    // "zz=" and the terminator take 4 bytes, so a value of room - 4 fills the room exactly. With a
    // room of 20, the value has 16 characters and 3 + 16 + 1 = 20, which brings the total to
    // ENVIRONMENT_LIMIT - 1.
    Export("zz", std::string(room - 4, 'v').c_str());
    char** fits = BuildEnvironment();
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(Size(fits), ENVIRONMENT_LIMIT - 1);

    // One more character brings the total to ENVIRONMENT_LIMIT itself, which is already refused:
    // the limit is the first size that does not fit.
    SetValue("zz", std::string(room - 3, 'v').c_str());
    EXPECT_EQ(BuildEnvironment(), nullptr);
}

TEST_F(Environment, SpecialsReachChildrenWithCurrentValues) {
    SetAttribute("SECONDS", VAR_INTEGER | VAR_EXPORT);
    AssignWord("SECONDS=500");
    AreaGuard area(1);
    std::string seconds = Find(Strings(BuildEnvironment()), "SECONDS");
    ASSERT_FALSE(seconds.empty());
    // "SECONDS=" is 8 characters long, so the number starts at offset 8. The clock may have moved
    // on since the assignment, hence at least 500 and not exactly 500.
    EXPECT_GE(std::atoi(seconds.c_str() + 8), 500);
}

// The prompts stay in the table with an empty value and without the export bit; they are not
// unset.
TEST_F(Environment, ClearPromptsEmptiesAndUnexports) {
    Export("PS1", "$ ");
    Export("PS2", "> ");
    Export("PS3", "#? ");
    ClearPrompts();
    for (const char* name : {"PS1", "PS2", "PS3"}) {
        EXPECT_STREQ(GetValue(name, false), "") << name;
        EXPECT_FALSE(LookupVariable(name, false)->flags & VAR_EXPORT) << name;
    }
}

// "c:/usr/me" needs a slash before the file name, while "c:/" already ends in one and must not get
// a second.
TEST_F(Environment, HomeFileNameAddsOneSlash) {
    AreaGuard area(1);
    SetValue("HOME", "c:/usr/me");
    EXPECT_STREQ(HomeFileName("profile"), "c:/usr/me/profile");
    SetValue("HOME", "c:/");
    EXPECT_STREQ(HomeFileName("profile"), "c:/profile");
}

TEST_F(Environment, InitialTableGivesNumbersAndPrompts) {
    UnsetVariable("_", true);  // others may have exported it
    InitialiseVariables();
    EXPECT_EQ(GetIntegerValue("COLUMNS"), 80);
    EXPECT_EQ(GetIntegerValue("LINES"), 25);
    EXPECT_EQ(GetIntegerValue("HISTSIZE"), 100);
    EXPECT_TRUE(LookupVariable("COLUMNS", false)->flags & VAR_INTEGER);
    EXPECT_STREQ(GetValue("PS1", false), "%e$ ");
    EXPECT_STREQ(GetValue("IFS", false), " \t\n");
    EXPECT_STREQ(GetValue("PATH", false), ";c:/bin;c:/usr/bin");
    // Masking first and comparing with both bits demands that both are set, and ignores whatever
    // other attributes PATH has.
    EXPECT_EQ(LookupVariable("PATH", false)->flags & (VAR_EXPORT | VAR_PERMANENT), VAR_EXPORT | VAR_PERMANENT);
    EXPECT_FALSE(LookupVariable("_", false)->flags & VAR_EXPORT) << "the table gives _ no attributes";
}

// The whole import, with a process environment of our own.
class Import : public Environment {
protected:
    // Prepares one variable for each rule of the import: a usable name, a name with a hyphen, a
    // path with backslashes, a special variable and a path list. SHELL is removed so that its
    // value has to come from the program name or the default.
    void SetUp() override {
        Environment::SetUp();
        savedArea = CurrentArea;
        setenv("MY_VAR", "1", 1);
        setenv("MY-VAR", "2", 1);
        setenv("COMSPEC", "C:\\COMMAND.COM", 1);
        setenv("SECONDS", "12345", 1);
        setenv("PATH", "c:\\bin;c:\\dos", 1);
        unsetenv("SHELL");
    }
    void TearDown() override {
        for (const char* name : {"MY_VAR", "MY-VAR", "COMSPEC", "SECONDS"}) unsetenv(name);
        CurrentArea = savedArea;
        Environment::TearDown();
    }
    MemoryArea savedArea = 0;

    // The import in a scope of its own, starting from what the fixture had.
    static uint8_t ImportFresh(const char* name) {
        // The depth is 1 for both the push and the pop of this scope, and back at 0 afterwards,
        // where the fixture's own scope is popped. What one call imports is therefore gone before
        // the next.
        ExecutionDepth = 1;
        PushVariableScope(SCOPE_SUBSHELL);
        uint8_t restricted = ImportEnvironment(name);
        PopVariableScopes();
        ExecutionDepth = 0;
        return restricted;
    }
};

TEST_F(Import, NamesAreImportedAndExportedAgain) {
    // Starts from 0 so that the 12345 in the process environment would show if the import assigned
    // it.
    SecondsBase = 0;
    EXPECT_EQ(ImportEnvironment("c:/bin/sh.exe"), 0);
    EXPECT_STREQ(GetValue("MY_VAR", false), "1");
    EXPECT_TRUE(LookupVariable("MY_VAR", false)->flags & VAR_EXPORT);
    // A lookup that may not create gives the shared NullEntry for an unknown name, not a null
    // pointer, so absence is tested by its address.
    EXPECT_EQ(LookupVariable("MY-VAR", false), &NullEntry);
    EXPECT_STREQ(GetValue("COMSPEC", false), "C:/COMMAND.COM");
    EXPECT_TRUE(LookupVariable("COMSPEC", false)->flags & VAR_DOSFORMAT);
    EXPECT_STREQ(GetValue("PATH", false), "c:/bin;c:/dos");
    EXPECT_EQ(SecondsBase, 0) << "SECONDS is not imported";
    EXPECT_STREQ(GetValue("SHELL", false), "c:/bin/sh.exe");
    EXPECT_STREQ(GetValue("_", false), "c:/bin/sh.exe");
    EXPECT_EQ(GetIntegerValue("OSMODE"), 0);
    EXPECT_NE(GetIntegerValue("$"), 0);

    std::string directory = GetValue("~", false);
    // Skips the drive letter and checks what follows it, as in "c:/work". The directory must be in
    // lower case throughout, and PWD must hold the same text.
    EXPECT_EQ(directory.substr(1, 2), ":/");
    for (char c : directory) EXPECT_FALSE(c >= 'A' && c <= 'Z') << directory;
    EXPECT_EQ(directory, GetValue("PWD", false));

    AreaGuard area(1);
    std::vector<std::string> children = Strings(BuildEnvironment());
    EXPECT_EQ(Find(children, "MY_VAR"), "MY_VAR=1");
    // The child environment is built from the shell's variables, so a name dropped at import does
    // not reach a child even though the process still has it.
    EXPECT_EQ(Find(children, "MY-VAR"), "");
}

// The last part of the path decides, without its extension and in either case: "RSH.EXE" is
// restricted, but "rsh2" is not, nor is "sh" inside a directory called "rsh.d". An imported SHELL
// that names rsh restricts a program called "sh" as well.
TEST_F(Import, RestrictedByProgramNameOrByShell) {
    EXPECT_EQ(ImportFresh("c:/bin/rsh.exe"), 1);
    EXPECT_EQ(ImportFresh("RSH.EXE"), 1);
    EXPECT_EQ(ImportFresh("c:\\bin\\rsh"), 1);
    EXPECT_EQ(ImportFresh("c:/bin/rsh2"), 0);
    EXPECT_EQ(ImportFresh("c:/rsh.d/sh"), 0);
    setenv("SHELL", "c:\\bin\\rsh", 1);
    EXPECT_EQ(ImportFresh("sh"), 1);
    unsetenv("SHELL");
}

TEST_F(Import, ShellFromTheNameOrTheDefault) {
    // This program name is not taken over and SHELL gets the default, whereas "c:/bin/sh.exe" in
    // the test of the whole import is used as it stands.
    ImportEnvironment("/usr/local/morvane");
    EXPECT_STREQ(GetValue("SHELL", false), "c:/bin/sh");
    setenv("SHELL", "c:\\tools\\ksh", 1);
    ImportEnvironment("c:/bin/sh.exe");
    unsetenv("SHELL");
    EXPECT_STREQ(GetValue("SHELL", false), "c:/tools/ksh") << "an imported SHELL stays";
}

}  // namespace
