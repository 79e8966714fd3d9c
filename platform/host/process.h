// Programs of the emulated machines as host files, and the host processes
// their loaders start.
//
// A program file is a host file.  A host executable that is not text (an
// ELF binary, or any executable file the script test refuses: empty, or a
// byte below 8 in its first 512 bytes) also answers to its name with ".exe"
// appended, for the existence tests and the loaders: /usr/bin/ls is seen
// as c:/usr/bin/ls.exe.  Text files stay scripts.
//
// The Morvane programs carry a mark (a section of their own in the
// executable), so that a loader can tell them from host programs: a
// Morvane child gets what the real system would give it (the start record
// of program_start.h, the environment unchanged), a host child gets an
// argument vector and the environment in host form (environment_block.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/host/drive_map.h"

// Whether the host file is an executable program that is not text.
bool HostIsBinaryProgram(const std::string& host);

// For the existence tests: when out (resolved from path) is not an existing
// entry and path names "name.exe" (any case) where name is a binary host
// program, out is made to stand for that program (found, its host path; the
// relative part keeps the name as asked, ".exe" included).  Gives whether
// it did.
bool HostResolveProgramAlias(const char* path, HostPath* out);

// The program file a loader is asked to start: the path itself when it is
// an existing entry, or the program it stands for with ".exe".  Gives
// false (out->status tells why) when there is neither.
bool HostResolveProgram(const char* path, HostPath* out);

// Whether the host file is one of the Morvane programs.
bool HostIsMorvaneProgram(const std::string& host);

// One machine path as a host path (a relative one stays relative).
std::string HostPathText(std::string_view path);
// An argument for a host child: a drive path ("x:/..." or "x:\..." of a
// drive that exists) becomes its host path, so that a host program (a
// script's interpreter above all) can open the files it is given; any
// other argument is passed as it is.  "@" followed by a drive path (a
// response file) keeps its "@" before the host path.
std::string HostArgument(const std::string& argument);

// How a child ended.
struct HostChildEnd {
    bool signalled;  // killed by a signal
    int code;        // the exit status, or the signal number
};

// What a loader starts.
struct HostStart {
    std::string file;               // host path of the program file
    std::vector<std::string> argv;  // argument vector (a Morvane child: its name only)
    std::vector<std::string> env;   // environment strings, as the child gets them
    // A Morvane child: the machine ("dos", "os2"), its program path as the
    // system gives it, and the payload of its start record.
    bool morvane = false;
    std::string machine;
    std::string program;
    std::string payload;
};

// Starts the child.  Gives its process id, or -1 with errno set to why the
// program could not be run (found out in the child, before it runs).
long HostStartProcess(const HostStart& start);
// Waits for the child (again after an interrupted wait).
bool HostWaitProcess(long pid, HostChildEnd* end);
// The program takes the place of this process.  Comes back only when it
// could not be run, with the errno.
int HostReplaceProcess(const HostStart& start);
