// Ctrl-C while a swapped child runs, in a real terminal: the child ends,
// the shell comes back with its state and deletes its swap file; and the
// critical-error prompt answered from the keyboard.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::string Run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
    return out;
}

std::string Quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

int CountFiles(const std::string& dir) {
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

// A shell in a terminal of its own.
struct Terminal {
    std::string socket, dir;
    Terminal(const std::string& machine) {
        char pattern[] = "/tmp/morvane-term-XXXXXX";
        dir = mkdtemp(pattern);
        mkdir((dir + "/t").c_str(), 0700);
        socket = "morvane-swap-" + std::to_string(getpid());
        std::string shell = "cd " + dir + " && env -i PATH=/usr/bin:/bin HOME=" + dir + " TMP=" + dir +
                            "/t PS1='sh> ' MORVANE_MACHINE=" + Quoted(machine) + " " MORVANE_DOS_PATH " -i";
        Run("tmux -L " + socket + " -f /dev/null new-session -d -x 100 -y 30 " + Quoted(shell));
    }
    ~Terminal() {
        Run("tmux -L " + socket + " kill-server 2>/dev/null");
        Run("rm -rf " + Quoted(dir));
    }
    void Type(const std::string& keys) { Run("tmux -L " + socket + " send-keys -l " + Quoted(keys)); }
    void Press(const std::string& key) { Run("tmux -L " + socket + " send-keys " + key); }
    std::string Screen() { return Run("tmux -L " + socket + " capture-pane -p"); }
    bool Alive() { return Run("tmux -L " + socket + " has-session 2>&1").empty(); }
    // Waits (up to ten seconds, never as a measure) for a condition.
    template <typename F>
    bool WaitFor(F condition) {
        for (int i = 0; i < 200; ++i) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool Shows(const std::string& text) {
        return WaitFor([&] { return Screen().find(text) != std::string::npos; });
    }
};

bool HaveTmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

TEST(SwapInTerminal, CtrlCEndsTheSwappedChildAndTheShellComesBackIntact) {
    if (!HaveTmux()) GTEST_SKIP() << "no tmux";
    Terminal t("ems=none");
    ASSERT_TRUE(t.Shows("sh>")) << t.Screen();
    t.Type("x=kept");
    t.Press("Enter");
    t.Type("f() { echo \"function $1\"; }");
    t.Press("Enter");
    t.Type("/bin/sleep 60; echo not-here");
    t.Press("Enter");
    // The swap file is there while the child runs.
    ASSERT_TRUE(t.WaitFor([&] { return CountFiles(t.dir + "/t") == 1; }));
    t.Press("C-c");
    t.Type("echo \"back $x\"; f ok");
    t.Press("Enter");
    ASSERT_TRUE(t.Shows("function ok")) << t.Screen();
    std::string screen = t.Screen();
    EXPECT_NE(screen.find("back kept"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("\nnot-here"), std::string::npos) << screen;
    // The interrupt took the swap file with it.
    EXPECT_EQ(CountFiles(t.dir + "/t"), 0);
    t.Type("/bin/true; exit");
    t.Press("Enter");
    EXPECT_TRUE(t.WaitFor([&] { return !t.Alive(); }));
    EXPECT_EQ(CountFiles(t.dir + "/t"), 0);
}

TEST(SwapInTerminal, TheCriticalErrorPromptReadsOneKey) {
    if (!HaveTmux()) GTEST_SKIP() << "no tmux";
    Terminal t("d=/tmp protect=d");
    ASSERT_TRUE(t.Shows("sh>")) << t.Screen();
    t.Type("echo x >d:/morvane-protected; echo \"status $?\"");
    t.Press("Enter");
    ASSERT_TRUE(t.Shows("Abort, Ignore, Retry, Fail?")) << t.Screen();
    EXPECT_NE(t.Screen().find("Write-protect error when writing disk D:"), std::string::npos);
    t.Type("z");
    t.Type("f");
    ASSERT_TRUE(t.Shows("status -1")) << t.Screen();
    EXPECT_NE(t.Screen().find("Fail? F"), std::string::npos) << t.Screen();
}

}  // namespace
