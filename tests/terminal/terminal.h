// A shell in a real terminal for the tests: a tmux server of its own (one
// socket per test, so tests run side by side), keys sent to the pane and
// the screen read back, every wait a bounded poll.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// One key or text for Send: Key("Up") is a tmux key name, anything else is
// typed as it stands.
struct Keys {
    std::string text;
    bool named = false;
};
inline Keys Key(const std::string& name) { return Keys{name, true}; }
inline Keys Text(const std::string& text) { return Keys{text, false}; }

struct TerminalOptions {
    std::string build = "dos";          // "dos" or "os2"
    std::vector<std::string> args;      // after the program
    std::vector<std::string> env;       // NAME=value, added to HOME, PATH, TERM; @DIR@
                                        // stands for the scratch directory
    // Files written into the scratch directory before the program starts.
    std::vector<std::pair<std::string, std::string>> files;
    int columns = 80;
    int lines = 25;
    // A host command line run in place of the shell alone; @SHELL@ stands
    // for the program with its arguments.
    std::string wrapper;
};

// The tests of one subject run on both builds: the parameter is the build.
class BuildTest : public ::testing::TestWithParam<std::string> {
protected:
    TerminalOptions Options(int columns = 80, int lines = 25) const {
        TerminalOptions o;
        o.build = GetParam();
        o.columns = columns;
        o.lines = lines;
        return o;
    }
};

class Terminal {
public:
    explicit Terminal(const TerminalOptions& options = {});
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // The scratch directory: the shell's HOME and working directory.
    const std::string& Dir() const { return dir_; }
    void WriteFile(const std::string& name, const std::string& content) const;
    std::string ReadFile(const std::string& name) const;

    // Sends the keys once the program reads the keyboard in raw mode (at
    // most about 10 s): keys sent while a command runs would be echoed and
    // edited by the terminal itself.
    void Send(const std::vector<Keys>& keys);
    // Whether the pane's terminal is in raw mode now.
    bool Raw();
    void Type(const std::string& text) { Send({Text(text)}); }
    void Line(const std::string& text) { Send({Text(text), Key("Enter")}); }

    // The screen, its lines without trailing blanks (tmux drops them: wait
    // for "1$", not "1$ ").
    std::string Screen();
    // Waits (at most about 10 s) until the screen holds text; gives whether
    // it came.
    bool WaitFor(const std::string& text);
    // Waits until text occurs at least count times.
    bool WaitForCount(const std::string& text, int count);
    // Everything the program wrote to the terminal so far (the pane's output
    // as bytes: bells and escape sequences included).
    std::string Output();
    // Runs a command on the shell's line and waits for the next prompt line
    // marker it prints: Line(command + "; echo =done<n>") and wait.
    void Run(const std::string& command);
    // Gives the window a new size (the program gets SIGWINCH).
    void Resize(int columns, int lines);
    // Whether the program in the pane has ended.
    bool Ended();
    bool WaitForEnd();
    // The host process id of the program in the pane.
    long ProcessId();
    // The terminal goes away (its tmux server ends), as when a window closes.
    void HangUp() { Tmux({"kill-server"}); }

private:
    std::string Tmux(const std::vector<std::string>& args);
    std::string socket_;
    std::string dir_;
    std::string log_;
    std::string tty_;
    int runs_ = 0;
};

// The bells in output from the first prompt ("1$ ") on; the bell that ends
// a window-title sequence (the OS/2 build's task-list title) is none.
size_t BellsAfterThePrompt(const std::string& output);

// The tested programs.
std::string ProgramPath(const std::string& build);
