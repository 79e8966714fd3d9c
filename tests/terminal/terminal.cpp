// The terminal harness: tmux driven through its command line.
#include "terminal.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// The limit counts only the sleeps: 10000 / 20 gives at most 500 polls, and the time the tmux
// commands take comes on top.
constexpr int POLL_MS = 20;
constexpr int WAIT_LIMIT_MS = 10000;

// Within single quotes only the quote itself is special, so it is closed, escaped and reopened:
// it's becomes 'it'\''s'. An empty word becomes '' and still counts as an argument.
std::string Quote(const std::string& word) {
    std::string out = "'";
    for (char c : word) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Returns once the command closes its output. A command that cannot start and one that prints
// nothing both give an empty string.
std::string Capture(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    pclose(pipe);
    return out;
}

int CountOf(const std::string& haystack, const std::string& needle) {
    int count = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + needle.size()))
        ++count;
    return count;
}

}  // namespace

std::string ProgramPath(const std::string& build) { return build == "os2" ? MORVANE_OS2_PATH : MORVANE_DOS_PATH; }

Terminal::Terminal(const TerminalOptions& options) {
    char pattern[] = "/tmp/morvane-terminal-XXXXXX";
    char* made = mkdtemp(pattern);
    dir_ = made ? made : "/tmp";
    socket_ = dir_ + "/.tmux";
    log_ = dir_ + "/.output";
    std::string shell = Quote(ProgramPath(options.build));
    for (const std::string& a : options.args) shell += " " + Quote(a);
    // env -i clears the environment first. The options' variables come after these, and env lets
    // the later of two equal names win, so a test can replace a default.
    std::string command = "env -i HOME=" + Quote(dir_) + " PATH=/usr/bin:/bin TERM=screen LANG=C";
    for (std::string e : options.env) {
        for (size_t at = e.find("@DIR@"); at != std::string::npos; at = e.find("@DIR@", at)) e.replace(at, 5, dir_);
        command += " " + Quote(e);
    }
    for (const auto& [name, content] : options.files) WriteFile(name, content);
    std::string program = shell;
    if (!options.wrapper.empty()) {
        program = options.wrapper;
        for (size_t at = program.find("@SHELL@"); at != std::string::npos; at = program.find("@SHELL@", at))
            program.replace(at, 7, shell);
        // Quoting nests: the program and its arguments were quoted word by word, and the wrapper
        // that now holds them is quoted again as the one argument of sh -c.
        command += " /bin/sh -c " + Quote(program);
    } else {
        command += " " + program;
    }
    // A sleep holds the session open while the option and the log pipe are set up; respawn-pane -k
    // then puts the real program in its place.
    Tmux({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(options.columns), "-y",
          std::to_string(options.lines), "-c", dir_, "-s", "t", "sleep 3600"});
    // A finished program leaves its pane behind, so its last screen can still be read and Ended
    // can ask for pane_dead.
    Tmux({"set-option", "-g", "remain-on-exit", "on"});
    // The pane's output is logged from its first byte: the program starts
    // once the pipe is there.
    Tmux({"pipe-pane", "-o", "-t", "t", "cat >> " + Quote(log_)});
    Tmux({"respawn-pane", "-k", "-t", "t", command});
}

Terminal::~Terminal() {
    Tmux({"kill-server"});
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

// Errors are dropped, so a failed call looks like an empty answer to the callers.
std::string Terminal::Tmux(const std::vector<std::string>& args) {
    std::string command = "tmux -S " + Quote(socket_);
    for (const std::string& a : args) command += " " + Quote(a);
    return Capture(command + " 2>/dev/null");
}

void Terminal::WriteFile(const std::string& name, const std::string& content) const {
    std::ofstream out(dir_ + "/" + name, std::ios::binary);
    out << content;
}

std::string Terminal::ReadFile(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Terminal::Raw() {
    if (tty_.empty()) {
        // Asked for once and kept. The newline has to go, or it would become part of the path
        // quoted for stty.
        tty_ = Tmux({"display-message", "-p", "-t", "t", "#{pane_tty}"});
        while (!tty_.empty() && tty_.back() == '\n') tty_.pop_back();
    }
    return Capture("stty -F " + Quote(tty_) + " -a 2>/dev/null").find("-icanon") != std::string::npos;
}

// The mode is checked once, before the first key; after the time limit the keys go out all the
// same. With -l, Text("Enter") types five letters, where Key("Enter") presses the key.
void Terminal::Send(const std::vector<Keys>& keys) {
    for (int waited = 0; waited < WAIT_LIMIT_MS && !Raw(); waited += POLL_MS)
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
    for (const Keys& k : keys) {
        if (k.named)
            Tmux({"send-keys", "-t", "t", k.text});
        else if (!k.text.empty())
            Tmux({"send-keys", "-t", "t", "-l", k.text});
    }
}

std::string Terminal::Screen() {
    std::string screen = Tmux({"capture-pane", "-p", "-t", "t"});
    // Trailing blank lines go.
    while (!screen.empty() && screen.back() == '\n') screen.pop_back();
    return screen;
}

bool Terminal::WaitForCount(const std::string& text, int count) {
    for (int waited = 0; waited < WAIT_LIMIT_MS; waited += POLL_MS) {
        if (CountOf(Screen(), text) >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
    }
    return false;
}

bool Terminal::WaitFor(const std::string& text) { return WaitForCount(text, 1); }

std::string Terminal::Output() {
    std::ifstream in(log_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Terminal::Run(const std::string& command) {
    // The typed line holds the marker split by quotes: only the output
    // shows it whole.
    std::string n = std::to_string(++runs_);
    // The number sets this marker apart from earlier ones still on the screen, and the closing =
    // keeps a search for =done1= from matching =done10=.
    Line(command + "; echo =''done" + n + "=");
    WaitFor("=done" + n + "=");
}

void Terminal::Resize(int columns, int lines) {
    Tmux({"resize-window", "-t", "t", "-x", std::to_string(columns), "-y", std::to_string(lines)});
}

// With the server gone tmux answers nothing, so this stays false after HangUp.
bool Terminal::Ended() { return Tmux({"display-message", "-p", "-t", "t", "#{pane_dead}"}) == "1\n"; }

bool Terminal::WaitForEnd() {
    for (int waited = 0; waited < WAIT_LIMIT_MS; waited += POLL_MS) {
        if (Ended()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
    }
    return false;
}

long Terminal::ProcessId() {
    return std::atol(Tmux({"display-message", "-p", "-t", "t", "#{pane_pid}"}).c_str());
}

// Without a prompt, find gives npos, the loop does not run and the result is 0. ESC ] opens a
// title and the next bell closes it uncounted, so a bell, a title with its closing bell and
// another bell give 2.
size_t BellsAfterThePrompt(const std::string& output) {
    size_t bells = 0;
    bool title = false;
    for (size_t i = output.find("1$ "); i < output.size(); ++i) {
        if (output.compare(i, 2, "\033]") == 0) title = true;
        if (output[i] == '\a') {
            if (!title) ++bells;
            title = false;
        }
    }
    return bells;
}
