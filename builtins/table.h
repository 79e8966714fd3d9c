// The builtin table: one sorted row per builtin command, the flags that tell
// the executor how to treat it, the lookup, the usage report, and the
// handlers of every builtin.
#pragma once

#include <cstdint>

struct TreeNode;

// A builtin gets the number of strings in vector and the vector itself
// (null-terminated; element 0 is the command name as typed) and gives the
// command's exit status.
using BuiltinHandler = int (*)(int count, char** vector);

constexpr uint16_t BUILTIN_ALWAYS = 0x01;     // builtin -d cannot clear PREFERRED
constexpr uint16_t BUILTIN_PREFERRED = 0x02;  // found before functions and programs
constexpr uint16_t BUILTIN_NOGLOB = 0x04;     // (with PREFERRED) no file-name generation
constexpr uint16_t BUILTIN_SPECIAL = 0x08;    // (with PREFERRED) assignments stay
constexpr uint16_t BUILTIN_NOSPLIT = 0x10;    // (with NOGLOB, PREFERRED) no field splitting

struct BuiltinEntry {
    const char* name;  // null ends the table
    BuiltinHandler handler;
    uint16_t flags;    // changed at run time by the builtin command
};

// The rows of this build in byte order of their names, ended by a row whose
// name is null: the rows both builds share merged with the build's own.
extern BuiltinEntry* const BuiltinTable;
// The number of rows (without the end row).
int BuiltinCount();

struct BuiltinMatch {
    BuiltinHandler handler;  // null when the name is no builtin
    uint16_t flags;          // 0 when the name is no builtin
};

// Every command word is looked up twice, once to choose how the rest of
// the words are expanded and once to run the command, through the same
// pointer: the last name looked up and its row are kept.  The text is
// compared as well (the pointer may have been freed and given out again),
// and the row's handler and flags are read afresh (builtin -a and -d
// change the flags).  A drive name is never kept, so a name that matches
// the kept text is none.
struct KeptBuiltinLookup {
    const char* pointer = nullptr;  // null: nothing kept
    char text[16];
    const BuiltinEntry* row = nullptr;  // null: no builtin
};
extern KeptBuiltinLookup KeptLookup;

// FindBuiltin past the kept name.
BuiltinMatch FindBuiltinAfresh(const char* name);

// Looks a command name up, ignoring the case of letters; a name of a letter
// and ':' is the drive change.
inline BuiltinMatch FindBuiltin(const char* name) {
    if (name == KeptLookup.pointer) {
        const char* a = name;
        const char* b = KeptLookup.text;
        while (*a && *a == *b) ++a, ++b;
        if (*a == *b) {
            const BuiltinEntry* row = KeptLookup.row;
            return row ? BuiltinMatch{row->handler, row->flags} : BuiltinMatch{nullptr, 0};
        }
    }
    return FindBuiltinAfresh(name);
}

// Runs a builtin and then checks its standard output (flushed, and the
// stream's error flag): a write that failed is reported through
// ReportWriteFailure and the status is 1.
int CallBuiltin(BuiltinHandler handler, int count, char** vector);

// "Usage: %s\n" through the error report; gives 2.
int PrintUsage(const char* text);

// Reads a decimal number that makes up the whole text; -1 when the text is
// not one (so "-1" is no number either).  Large values stop at INT32_MAX.
int32_t DecimalArgument(const char* text);

// The handlers.  Rows that name the same handler share it; a shared handler
// looks at vector[0] where the names behave differently.
int BuiltinCommand(int count, char** vector);   // builtin
int ChangeDrive(int count, char** vector);      // a: b: c: ...

int DotCommand(int count, char** vector);       // .
int NullCommand(int count, char** vector);      // : true extproc
int FalseCommand(int count, char** vector);     // false
int BreakCommand(int count, char** vector);     // break continue
int EvalCommand(int count, char** vector);      // eval
int ExecCommand(int count, char** vector);      // exec
// exec as the executor runs it: with the command node and its expanded
// command words ("exec" first).
int RunExec(TreeNode* node, char** command);
int ExitCommand(int count, char** vector);      // exit
int ReturnCommand(int count, char** vector);    // return
int ShiftCommand(int count, char** vector);     // shift
int TrapCommand(int count, char** vector);      // trap

int TestCommand(int count, char** vector);      // [ [[ test
int AliasCommand(int count, char** vector);     // alias
int UnaliasCommand(int count, char** vector);   // unalias
int TypeCommand(int count, char** vector);      // type whence
int CdCommand(int count, char** vector);        // cd
int PwdCommand(int count, char** vector);       // pwd
int UmaskCommand(int count, char** vector);     // umask
int SwapCommand(int count, char** vector);      // swap
int VerCommand(int count, char** vector);       // ver
int PrintCommand(int count, char** vector);     // echo print
int ReadCommand(int count, char** vector);      // read
int SetCommand(int count, char** vector);       // set
int TypesetCommand(int count, char** vector);   // typeset
int ExportCommand(int count, char** vector);    // export
int ReadonlyCommand(int count, char** vector);  // readonly
int MsdosCommand(int count, char** vector);     // msdos
int UnsetCommand(int count, char** vector);     // unset unfunction
int FunctionsCommand(int count, char** vector); // functions
int LetCommand(int count, char** vector);       // let
int GetoptsCommand(int count, char** vector);   // getopts
int FcCommand(int count, char** vector);        // fc
int HistoryCommand(int count, char** vector);   // history

// The OS/2 build's own rows (with extproc, the null command).
int DetachCommand(int count, char** vector);    // detach
int JobsCommand(int count, char** vector);      // jobs
int KillCommand(int count, char** vector);      // kill
int StartCommand(int count, char** vector);     // start
int WaitCommand(int count, char** vector);      // wait
