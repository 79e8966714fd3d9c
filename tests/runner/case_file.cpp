// Script cases: the file format and running one case.
#include "tests/runner/case_file.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

// Turns a text file of script cases into ScriptCase records and runs one of them against a shell
// program in a scratch directory. ReadCaseFile goes line by line, filling header fields and
// section texts, with SplitWords cutting section lines and list values into words. Byte escapes
// are decoded once the whole file is read, while the @ marks wait for RunCase, which is the first
// to know the scratch directory. Parse errors are thrown; a run that cannot be set up reports it
// in the result's failure text. Comparing output with the expected texts is left to the caller.
std::vector<std::string> SplitWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    // Kept apart from word being non-empty, so that a quoted empty string counts: a '' b gives
    // three words.
    bool inWord = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '\'' || c == '"') {
            inWord = true;
            size_t end = text.find(c, i + 1);
            if (end == std::string::npos) throw std::runtime_error("unclosed quote in: " + text);
            // A quoted part joins its neighbours, so a"b c"d is the single word ab cd. A backslash
            // inside quotes is kept as it is.
            word += text.substr(i + 1, end - i - 1);
            i = end;
        } else if (c == '\\' && i + 1 < text.size()) {
            inWord = true;
            word += text[++i];
        } else {
            inWord = true;
            word += c;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

// Replaces each \x and two hex digits by that byte: \x1b gives 1 * 16 + 11 = 27. Incomplete or
// malformed escapes are copied unchanged.
std::string DecodeBytes(const std::string& text) {
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && hex(text[i + 2]) >= 0 &&
            hex(text[i + 3]) >= 0) {
            out += static_cast<char>(hex(text[i + 2]) * 16 + hex(text[i + 3]));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

namespace {

void DecodeCase(ScriptCase& c) {
    // The arguments have been through SplitWords, which drops an unquoted backslash, so an escape
    // reaches this point only if it was quoted or its backslash doubled.
    for (std::string& a : c.args) a = DecodeBytes(a);
    for (std::string& e : c.env) e = DecodeBytes(e);
    for (auto& [name, text] : c.files) {
        name = DecodeBytes(name);
        text = DecodeBytes(text);
    }
    c.stdinText = DecodeBytes(c.stdinText);
    c.expectedStdout = DecodeBytes(c.expectedStdout);
    c.expectedStderr = DecodeBytes(c.expectedStderr);
}

}  // namespace

// One pass from left to right: replacement text is not scanned again, and an unknown @ mark is
// copied as it stands.
std::string Substitute(const std::string& text, const std::string& tmp, const std::string& shell) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 5, "@TMP@") == 0) {
            out += tmp;
            i += 5;
        } else if (text.compare(i, 7, "@SHELL@") == 0) {
            out += shell;
            i += 7;
        } else if (text.compare(i, 5, "@DOS@") == 0) {
            out += MORVANE_DOS_PATH;
            i += 5;
        } else if (text.compare(i, 5, "@OS2@") == 0) {
            out += MORVANE_OS2_PATH;
            i += 5;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::vector<ScriptCase> ReadCaseFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<ScriptCase> cases;
    std::string line;
    int number = 0;
    // Points into the newest case, whose strings may move when the lists grow. It is therefore
    // cleared before a case is added and set again after a file is.
    std::string* section = nullptr;
    bool noeol = false;
    auto endSection = [&] {
        // Every body line was stored with a newline, so noeol takes off just the last one; an
        // empty section stays empty.
        if (section && noeol && !section->empty() && section->back() == '\n') section->pop_back();
        section = nullptr;
        noeol = false;
    };
    bool inHeader = false;
    while (std::getline(in, line)) {
        ++number;
        // Tested before the section body, so a body line cannot start with this mark or the
        // section mark literally. With "bytes: yes" it can be written as \x3d== instead.
        if (line.rfind("=== ", 0) == 0) {
            endSection();
            cases.emplace_back();
            cases.back().file = fs::path(path).filename().string();
            cases.back().line = number;
            cases.back().name = line.substr(4);
            inHeader = true;
            continue;
        }
        if (cases.empty()) continue;  // comments before the first case
        ScriptCase& c = cases.back();
        if (line.rfind("--- ", 0) == 0) {
            endSection();
            inHeader = false;
            std::vector<std::string> words = SplitWords(line.substr(4));
            if (words.empty()) throw std::runtime_error(path + ":" + std::to_string(number) + ": empty section");
            const std::string& kind = words[0];
            // Index of the word that may be noeol: in "--- file a.txt noeol" it is 2, after the
            // name, and for stdout it is 1.
            size_t rest = 1;
            if (kind == "file") {
                if (words.size() < 2) throw std::runtime_error(path + ": file section needs a name");
                c.files.emplace_back(words[1], "");
                section = &c.files.back().second;
                rest = 2;
            } else if (kind == "stdin") {
                section = &c.stdinText;
                c.hasStdin = true;
            } else if (kind == "stdout") {
                section = &c.expectedStdout;
            } else if (kind == "stderr") {
                section = &c.expectedStderr;
            } else if (kind == "status") {
                if (words.size() < 2) throw std::runtime_error(path + ": status needs a number");
                c.expectedStatus = std::stoi(words[1]);
                rest = 2;
            } else {
                throw std::runtime_error(path + ":" + std::to_string(number) + ": unknown section " + kind);
            }
            noeol = words.size() > rest && words[rest] == "noeol";
            continue;
        }
        // Comes before the header test so that blank lines and lines starting with # stay part of
        // the body.
        if (section) {
            *section += line;
            *section += '\n';
            continue;
        }
        if (inHeader) {
            if (line.empty() || line[0] == '#') continue;
            // Only the first colon and space divide the line, so a value may contain more of them.
            // Without any, the whole line is the key and the value is empty.
            size_t colon = line.find(": ");
            std::string key = line.substr(0, colon);
            std::string value = colon == std::string::npos ? "" : line.substr(colon + 2);
            if (key == "builds") c.builds = SplitWords(value);
            else if (key == "args") c.args = SplitWords(value);
            else if (key == "argv0") c.argv0 = value;
            else if (key == "env") c.env.push_back(value);
            else if (key == "timeout") c.timeoutSeconds = std::stoi(value);
            else if (key == "bytes") c.bytes = value == "yes";
            else throw std::runtime_error(path + ":" + std::to_string(number) + ": unknown header " + key);
        }
    }
    endSection();
    // Waits until the end because the bytes header may follow the args or env lines it applies to.
    for (ScriptCase& c : cases)
        if (c.bytes) DecodeCase(c);
    return cases;
}

// Executes program, while argv0 changes only the name the shell sees. The status is the exit code,
// or 128 plus the signal number: 137 after SIGKILL.
CaseResult RunCase(const ScriptCase& c, const std::string& program) {
    CaseResult result;
    char pattern[] = "/tmp/morvane-case-XXXXXX";
    if (!mkdtemp(pattern)) {
        result.failure = "cannot make a scratch directory";
        return result;
    }
    std::string tmp = pattern;
    std::string shell = c.argv0.empty() ? program : c.argv0;
    result.tmp = tmp;
    result.shell = shell;
    for (const auto& [name, text] : c.files) {
        fs::path p = fs::path(tmp) / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << Substitute(text, tmp, shell);
    }

    std::vector<std::string> args{shell};
    for (const auto& a : c.args) args.push_back(Substitute(a, tmp, shell));
    // This is the whole environment of the shell; nothing is inherited from the runner.
    std::vector<std::string> env{"PATH=/usr/bin:/bin", "HOME=" + tmp, "LC_ALL=C"};
    for (const auto& e : c.env) env.push_back(Substitute(e, tmp, shell));

    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) {
        result.failure = "cannot make pipes";
        return result;
    }
    // A shell that closes its standard input before reading all of it would
    // otherwise end the runner with SIGPIPE; the shell itself starts with
    // the default action.
    std::signal(SIGPIPE, SIG_IGN);
    pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // Also closes the child's copy of the input pipe's write end, without which the shell
        // would never see the end of its input.
        for (int fd = 3; fd < 256; ++fd) close(fd);
        if (chdir(tmp.c_str()) != 0) _exit(126);
        setsid();
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // The runner must not hold the write ends of the output pipes, or its reads would never reach
    // end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    std::string input = Substitute(c.stdinText, tmp, shell);
    // A blocking write of a long input could stall the runner while the shell waits for its own
    // output to be read.
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    size_t written = 0;
    if (input.empty()) {
        close(in[1]);
        in[1] = -1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(c.timeoutSeconds);
    bool outOpen = true, errOpen = true;
    // Ends when both output pipes are closed, not when the shell exits, so a background process
    // holding one keeps the loop going until the deadline.
    while (outOpen || errOpen) {
        pollfd fds[3];
        int n = 0;
        if (outOpen) fds[n++] = {out[0], POLLIN, 0};
        if (errOpen) fds[n++] = {err[0], POLLIN, 0};
        if (in[1] >= 0) fds[n++] = {in[1], POLLOUT, 0};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            kill(-pid, SIGKILL);
            // The group exists only once the child has called setsid, so the child is killed by
            // its own number too.
            kill(pid, SIGKILL);
            break;
        }
        int r = poll(fds, n, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        for (int i = 0; i < n; ++i) {
            // A hang-up also sets revents, and the read below then returns 0 and marks that pipe
            // finished.
            if (!fds[i].revents) continue;
            if (fds[i].fd == in[1]) {
                ssize_t w = write(in[1], input.data() + written, input.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                // Closing after the last byte gives the shell its end of file; a failed write, as
                // when the shell has closed its input, ends the feeding without failing the case.
                if (w < 0 || written == input.size()) {
                    close(in[1]);
                    in[1] = -1;
                }
                continue;
            }
            char buf[4096];
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got <= 0) {
                if (fds[i].fd == out[0]) outOpen = false;
                else errOpen = false;
                continue;
            }
            (fds[i].fd == out[0] ? result.stdoutText : result.stderrText).append(buf, static_cast<size_t>(got));
        }
    }
    if (in[1] >= 0) close(in[1]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
    std::error_code ec;
    fs::remove_all(tmp, ec);
    return result;
}
