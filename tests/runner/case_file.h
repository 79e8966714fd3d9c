// Script cases: the file format and running one case.
//
//   === name of the case
//   builds: dos                 (optional: dos or os2; both by default)
//   args: -n 'a b' c            (words, with '...' and "..." quoting)
//   argv0: sh                   (optional; the program's path by default)
//   env: NAME=value             (repeatable; added to a small clean environment)
//   timeout: 20                 (optional, seconds; 10 by default)
//   bytes: yes                  (optional: "\xHH" in every text of the case,
//                                headers, file names and sections alike,
//                                stands for the byte HH)
//   --- file NAME               (a file in the scratch directory)
//   --- stdin
//   --- stdout                  (expected; empty when missing)
//   --- stderr                  (expected; empty when missing)
//   --- status N                (expected; 0 when missing)
//
// A section holds the lines up to the next "---" or "===" line, each ending
// with a newline; "noeol" after a section header drops the last newline.
// In every text, @TMP@ stands for the scratch directory (host path) and
// @SHELL@ for the argv[0] the program was given, @DOS@ and @OS2@ for the
// paths of the two programs.  Lines starting with "#"
// before the first case are comments.
#pragma once

#include <map>
#include <string>
#include <vector>

struct ScriptCase {
    std::string file;
    int line = 0;
    std::string name;
    std::vector<std::string> builds;  // empty: both
    std::vector<std::string> args;
    std::string argv0;
    std::vector<std::string> env;
    std::vector<std::pair<std::string, std::string>> files;
    std::string stdinText;
    bool hasStdin = false;
    std::string expectedStdout;
    std::string expectedStderr;
    int expectedStatus = 0;
    int timeoutSeconds = 10;
    bool bytes = false;
};

struct CaseResult {
    std::string stdoutText;
    std::string stderrText;
    int status = -1;
    bool timedOut = false;
    std::string failure;  // set when the case could not be run
    std::string tmp;      // the scratch directory it ran in (now removed)
    std::string shell;    // the argv[0] it was given
};

std::vector<ScriptCase> ReadCaseFile(const std::string& path);
std::vector<std::string> SplitWords(const std::string& text);
// text with each "\xHH" (two hexadecimal digits) replaced by the byte HH.
std::string DecodeBytes(const std::string& text);
CaseResult RunCase(const ScriptCase& c, const std::string& program);
std::string Substitute(const std::string& text, const std::string& tmp, const std::string& shell);
