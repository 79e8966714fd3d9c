// alias and unalias, which manage the alias store, and type and whence
// (one handler), which tell how a name would be run.
#include <cstdio>
#include <cstring>

#include "builtins/option_parser.h"
#include "builtins/table.h"
#include "core/chars.h"
#include "core/errors.h"
#include "exec/search.h"
#include "input/lexer.h"
#include "parse/aliases.h"
#include "parse/functions.h"
#include "platform/system.h"

namespace {

// Hands back ReportFailure's result, so a caller can report and return in one statement.
int ReportInvalidName(const char* name) { return ReportFailure("%s: %s (%s)\n", "alias", "Invalid alias name", name); }

// A program's path as type and whence show it: "/" for "\", and in lower
// case unless its drive keeps the case of names (HPFS).
void ShowPath(char* path) {
    // Drive 0 stands for a path without a drive letter; "C:\BIN" gives 'c' - 'a' + 1 = 3. The
    // underscore is ruled out separately, whatever IsLetter says of it.
    int drive = 0;
    if (path[0] && path[1] == ':' && IsLetter(static_cast<unsigned char>(path[0])) && path[0] != '_')
        drive = ToLowerAscii(static_cast<unsigned char>(path[0])) - 'a' + 1;
    const char* system = SysFileSystemName(drive);
    // A drive whose file system has no name counts as not keeping case, so its paths are shown in
    // lower case.
    bool keepCase = system && std::strcmp(system, "HPFS") == 0;
    for (char* p = path; *p; ++p) {
        if (*p == '\\')
            *p = '/';
        else if (!keepCase)
            *p = ToLowerAscii(static_cast<unsigned char>(*p));
    }
}

// The line for a builtin, a function or a keyword: the name and, when
// verbose, what it is.
void ShowKind(const char* name, const char* kind, bool verbose) {
    if (verbose)
        std::printf("%s %s\n", name, kind);
    else
        std::printf("%s\n", name);
}

}  // namespace

int AliasCommand(int count, char** vector) {
    int first = 1;
    // Only the first argument can be -t; further on it is taken as a name like the others.
    bool tracked = count > 1 && std::strcmp(vector[1], "-t") == 0;
    if (tracked) first = 2;
    if (first >= count) {
        ListAliases(tracked);
        return 0;
    }
    int status = 0;
    for (int i = first; i < count; ++i) {
        char* argument = vector[i];
        if (tracked) {
            // An invalid name ends the command at once; the aliases defined before it stay.
            if (!IsValidName(argument)) return ReportInvalidName(argument);
            char path[PROGRAM_PATH_SIZE] = "";
            // A name with no program is still defined as a tracked alias, with an empty path as
            // its value.
            if (FindProgram(path, argument) == PROGRAM_NONE) path[0] = '\0';
            if (!DefineAlias(argument, path, true)) status = 1;
            continue;
        }
        char* equals = std::strchr(argument, '=');
        // The argument is cut in place, so name and value need no copies: "ll=ls -l" becomes "ll"
        // and "ls -l". Only the first "=" splits, so a value may contain more. Each way out below
        // must put the "=" back, since the words belong to the caller.
        if (equals) *equals = '\0';
        bool valid = IsValidName(argument);
        if (!valid) {
            // Reported while the argument is still cut, so that the message shows the name without
            // its value.
            int report = ReportInvalidName(argument);
            if (equals) *equals = '=';
            return report;
        }
        if (equals) {
            bool defined = DefineAlias(argument, equals + 1, false);
            *equals = '=';
            if (!defined) status = 1;
        } else if (!FindAlias(argument)) {
            // The loop goes on after an unknown name, and a later success does not clear the
            // status.
            status = ReportFailure("%s: %s is not an alias\n", "alias", argument);
        } else {
            PrintAlias(argument);
        }
    }
    return status;
}

// Each name is handled on its own: an unknown one is reported, the rest are still removed, and the
// result stays 0.
int UnaliasCommand(int count, char** vector) {
    for (int i = 1; i < count; ++i) {
        if (FindAlias(vector[i]))
            RemoveAlias(vector[i]);
        else
            ReportFailure("%s: %s is not an alias\n", "unalias", vector[i]);
    }
    return 0;
}

int TypeCommand(int count, char** vector) {
    // One handler serves both names and tells them apart by the first letter; type starts out
    // verbose, whence needs -v.
    bool isType = ToLowerAscii(static_cast<unsigned char>(vector[0][0])) == 't';
    bool verbose = isType;
    bool pathOnly = false;
    // The parser's position is global and still holds what the last user of it left there.
    ResetOptions();
    for (int c; (c = NextOption(count, vector, "pv", 0)) != -1;) {
        if (c == 'p')
            pathOnly = true;
        else if (c == 'v')
            verbose = true;
        else
            return PrintUsage(isType ? "type [ -pv ] name ..." : "whence [ -pv ] name ...");
    }
    for (int i = OptIndex; i < count; ++i) {
        const char* name = vector[i];
        // Aliases come first and are shown even with -p, which skips only builtins, functions and
        // keywords.
        if (AliasRecord* alias = LookupAlias(name, false)) {
            if (verbose)
                std::printf("%s is %s alias for %s\n", name, alias->tracked ? "a tracked" : "an", alias->value);
            else
                std::printf("%s\n", alias->value);
            continue;
        }
        BuiltinMatch builtin = FindBuiltin(name);
        // Only builtins flagged as preferred are answered here, ahead of functions and programs;
        // the others wait until both searches have failed.
        if (!pathOnly && builtin.handler && (builtin.flags & BUILTIN_PREFERRED)) {
            ShowKind(name, "is a shell internal command", verbose);
            continue;
        }
        if (!pathOnly && FindFunction(name)) {
            ShowKind(name, "is a function", verbose);
            continue;
        }
        char path[PROGRAM_PATH_SIZE] = "";
        if (FindProgram(path, name) != PROGRAM_NONE && path[0]) {
            ShowPath(path);
            if (verbose)
                std::printf("%s %s%s\n", name, "is ", path);
            else
                std::printf("%s\n", path);
            continue;
        }
        if (!pathOnly && builtin.handler) {
            ShowKind(name, "is a shell internal command", verbose);
            continue;
        }
        if (!pathOnly && LookupKeyword(name)) {
            ShowKind(name, "is a shell keyword", verbose);
            continue;
        }
        // Without verbose an unknown name prints nothing, and in both cases the result is still 0.
        if (verbose) ReportFailure("%s %s\n", name, "not found");
    }
    return 0;
}
