// Tests of the error frames, the unwinding and the report prefixes.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "core/errors.h"
#include "core/memory.h"
#include "core/options.h"
#include "exec/command_source.h"
#include "input/files.h"
#include "input/sources.h"
#include "shell/leaving.h"
#include "shell/traps.h"
#include "vars/variables.h"

namespace {

// A clean environment with one named file-like source on the stack; the
// shell counts as interactive so that reports unwind instead of ending it.
class ErrorsTest : public testing::Test {
protected:
    ErrorFrame savedEnv;
    ShellOptions savedOptions;
    ShellState savedState;
    MemoryArea savedArea = CurrentArea;
    int16_t savedStatus = ExitStatus;

    void SetUp() override {
        savedEnv = ShellEnv;
        savedOptions = Options;
        savedState = State;
        // An empty frame has no previous one, so the frames TearDown pops are just those the test
        // pushed.
        ShellEnv = ErrorFrame{};
        // Slot 0 is the empty bottom of the stack. The source pushed at the end of SetUp lands in
        // slot 1, which is why the base already points there.
        ShellEnv.inputTop = &InputStack[0];
        ShellEnv.inputBase = &InputStack[1];
        State.interactive = 1;
        // With e set, a reported failure would end the shell; with n set, an error report would
        // return to its caller. Tests that want either one set it themselves.
        ClearOption('e');
        ClearOption('n');
        InSubshell = 0;
        // An area number for the tests, so that TearDown can free what they allocated in one call.
        CurrentArea = 40;
        PushStringSource("", PlainStringReader, "");
    }

    // Frames and sources are popped while ShellEnv still describes them, and the area is freed
    // after that. Copying the saved globals back first would lose the chain and the stack top
    // these loops work from.
    void TearDown() override {
        while (ShellEnv.previous) PopErrorFrame();
        while (ShellEnv.inputTop > &InputStack[0]) PopSource();
        FreeArea(40);
        ShellEnv = savedEnv;
        Options = savedOptions;
        State = savedState;
        CurrentArea = savedArea;
        ExitStatus = savedStatus;
        InSubshell = 0;
        InterruptSeen = 0;
        InterruptPending = 0;
        ReadingCommand = 0;
    }

    // Runs f, giving what it wrote to standard error.
    template <class F>
    static std::string Stderr(F&& f) {
        // The capture ends only if f returns. Code that unwinds must therefore be stopped inside
        // f, as the test of the lowest-level shell does with RunWithCommandLoopPoint.
        testing::internal::CaptureStderr();
        f();
        return testing::internal::GetCapturedStderr();
    }
};

// ReportError puts the shell's or the script's name in front and adds a newline if the text has
// none. ReportFailure prints its text as given and returns 1. Both leave the exit status at -1.
TEST_F(ErrorsTest, ReportPrefixes) {
    SetOption('n');  // the report returns
    EXPECT_EQ(Stderr([] { ReportError("boom %d", 7); }), "sh: boom 7\n");
    EXPECT_EQ(ExitStatus, -1);
    EXPECT_EQ(Stderr([] { ReportError("%s: %s\n", "x", "has its own newline"); }), "sh: x: has its own newline\n");

    PushStringSource("", PlainStringReader, "s.sh");
    // No line has been read from this source, so the count that appears in the message is set by
    // hand.
    ShellEnv.inputTop->lineCount = 3;
    EXPECT_EQ(Stderr([] { ReportError("syntax error"); }), "s.sh: at line 3, syntax error\n");

    ExitStatus = 0;
    int result = 0;
    EXPECT_EQ(Stderr([&] { result = ReportFailure("%s: %s\n", "cmd", "failed"); }), "cmd: failed\n");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ExitStatus, -1);
    EXPECT_EQ(Stderr([] { ReportAndRecover("%s: %s\n", "sh", "Out of memory"); }), "sh: Out of memory\n");
}

TEST_F(ErrorsTest, AFrameSavesAndRestoresTheEnvironment) {
    char buffer[8];
    ShellEnv.wordStart = ShellEnv.wordNext = buffer;
    ShellEnv.wordLimit = buffer + 5;
    ErrorFrame before = ShellEnv;

    // A push takes its unwind point from this variable. Nothing unwinds to it in this test, so any
    // recognisable number will do.
    PendingUnwindPoint = 77;
    ASSERT_EQ(PushErrorFrame(0), 0);
    ErrorFrame* saved = ShellEnv.previous;
    ASSERT_NE(saved, nullptr);
    EXPECT_FALSE(IsLiveBlock(saved));  // kept apart from the memory areas: freeing an area never takes it
    EXPECT_EQ(ShellEnv.errorPoint, 77u);
    EXPECT_EQ(ShellEnv.leaveAtEnd, 0);

    // Changes a word pointer, the flag, the source stack and its base inside the frame. The pop
    // must undo them all, which includes dropping the source pushed here.
    ShellEnv.wordNext = buffer + 3;
    ShellEnv.leaveAtEnd = 1;
    PushStringSource("x", PlainStringReader, "");
    ShellEnv.inputBase = ShellEnv.inputTop;

    PopErrorFrame();
    EXPECT_EQ(ShellEnv.wordNext, before.wordNext);
    EXPECT_EQ(ShellEnv.inputTop, before.inputTop);
    EXPECT_EQ(ShellEnv.inputBase, before.inputBase);
    EXPECT_EQ(ShellEnv.errorPoint, NO_UNWIND_POINT);
    EXPECT_EQ(ShellEnv.leaveAtEnd, 0);
    EXPECT_EQ(ShellEnv.previous, nullptr);
    // The block of a popped frame serves the next push.
    ASSERT_EQ(PushErrorFrame(0), 0);
    EXPECT_EQ(ShellEnv.previous, saved);
    PopErrorFrame();
    PopErrorFrame();  // nothing saved: nothing happens
    EXPECT_EQ(ShellEnv.inputTop, before.inputTop);
}

// The argument tells the two arrivals at a push apart: 0 means the frame is being set up, and any
// other code means an error has come back to it. In the second case the frame is popped and the
// code is returned.
TEST_F(ErrorsTest, ANonZeroCodePopsTheFrame) {
    PendingUnwindPoint = 5;
    ASSERT_EQ(PushErrorFrame(0), 0);
    EXPECT_EQ(PushErrorFrame(1), 1);
    EXPECT_EQ(ShellEnv.previous, nullptr);
    EXPECT_EQ(ShellEnv.errorPoint, NO_UNWIND_POINT);
}

// Frames are restored innermost first; an error goes to the innermost frame
// only, and the work around it carries on.
TEST_F(ErrorsTest, AnErrorUnwindsToTheInnermostFrame) {
    std::string trail;
    bool outer = RunInErrorFrame([&] {
        UnwindPoint outerPoint = ShellEnv.errorPoint;
        InputSource* outerTop = ShellEnv.inputTop;
        testing::internal::CaptureStderr();
        // The report does not return, so "not reached" stays out of the trail, and the inner call
        // gives false. The error is used up there: the outer work adds its own word and completes
        // with true.
        bool inner = RunInErrorFrame([&] {
            PushStringSource("nested", PlainStringReader, "");
            trail += "inner ";
            ReportError("bad");
            trail += "not reached ";
        });
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "sh: bad\n");
        EXPECT_FALSE(inner);
        EXPECT_EQ(ExitStatus, -1);
        EXPECT_EQ(ShellEnv.errorPoint, outerPoint);
        EXPECT_EQ(ShellEnv.inputTop, outerTop);
        trail += "outer";
    });
    EXPECT_TRUE(outer);
    EXPECT_EQ(trail, "inner outer");
    EXPECT_EQ(ShellEnv.previous, nullptr);
    EXPECT_EQ(ShellEnv.errorPoint, NO_UNWIND_POINT);
}

// Neither of the two error frames may stop this unwind. Both are popped on the way, and sources
// "a" and "b" go with them, so the stack top is back where it was before the call.
TEST_F(ErrorsTest, AnUnwindToTheCommandLoopPopsEveryFrameOnItsWay) {
    InputSource* top = ShellEnv.inputTop;
    bool completed = RunWithCommandLoopPoint([&] {
        RunInErrorFrame([&] {
            PushStringSource("a", PlainStringReader, "");
            RunInErrorFrame([&] {
                PushStringSource("b", PlainStringReader, "");
                UnwindToCommandLoop();
            });
        });
    });
    EXPECT_FALSE(completed);
    EXPECT_EQ(ShellEnv.previous, nullptr);
    EXPECT_EQ(ShellEnv.inputTop, top);
}

// The first push saves the state the test began with. Popping through that block removes frames 3,
// 2 and 1 in turn, so the flag set after the first push must be gone again.
TEST_F(ErrorsTest, PoppingThroughAFrameTakesTheFramesAboveItFirst) {
    ErrorFrame before = ShellEnv;
    PendingUnwindPoint = 1;
    PushErrorFrame(0);
    ErrorFrame* first = ShellEnv.previous;
    ShellEnv.leaveAtEnd = 1;
    PendingUnwindPoint = 2;
    PushErrorFrame(0);
    PendingUnwindPoint = 3;
    PushErrorFrame(0);
    PopErrorFramesThrough(first);
    EXPECT_EQ(ShellEnv.previous, nullptr);
    EXPECT_EQ(ShellEnv.errorPoint, before.errorPoint);
    EXPECT_EQ(ShellEnv.leaveAtEnd, before.leaveAtEnd);
    PopErrorFramesThrough(first);  // no longer on the chain: nothing happens
}

// A body that completes mostly leaves its frame innermost; when it leaves
// frames of its own above it, they go first, and when it has popped its
// frame itself, nothing more is popped.
TEST_F(ErrorsTest, AFrameRunIsClosedWhateverTheBodyLeftAboveIt) {
    ErrorFrame before = ShellEnv;
    for (int leftAbove : {0, 1, 3}) {
        UnwindPoint point = NO_UNWIND_POINT;
        EXPECT_TRUE(RunInErrorFrame([&] {
            point = ShellEnv.errorPoint;
            ShellEnv.leaveAtEnd = 1;
            for (int i = 0; i < leftAbove; ++i) {
                PendingUnwindPoint = 100 + i;
                PushErrorFrame(0);
            }
        })) << leftAbove;
        EXPECT_NE(point, NO_UNWIND_POINT);
        EXPECT_EQ(ShellEnv.previous, nullptr) << leftAbove;
        EXPECT_EQ(ShellEnv.errorPoint, before.errorPoint) << leftAbove;
        EXPECT_EQ(ShellEnv.leaveAtEnd, before.leaveAtEnd) << leftAbove;
    }
    // An outer frame stays when the body popped its own frame already.
    PendingUnwindPoint = 9;
    PushErrorFrame(0);
    ErrorFrame* outer = ShellEnv.previous;
    EXPECT_TRUE(RunInErrorFrame([&] { PopErrorFrame(); }));
    EXPECT_EQ(ShellEnv.previous, outer);
    EXPECT_EQ(ShellEnv.errorPoint, 9u);
    PopErrorFrame();
    EXPECT_EQ(ShellEnv.previous, nullptr);
}

// "a" and "b" occupy slots 2 and 3, and the base is moved up to slot 3. With no frame to restore
// from, the report itself brings both top and base back to slot 1 and returns.
TEST_F(ErrorsTest, WithoutAFrameRecoveryDropsTheNestedSources) {
    PushStringSource("a", PlainStringReader, "");
    PushStringSource("b", PlainStringReader, "");
    ShellEnv.inputBase = ShellEnv.inputTop;
    EXPECT_EQ(Stderr([] { ReportError("oops"); }), "sh: oops\n");
    EXPECT_EQ(ShellEnv.inputTop, &InputStack[1]);
    EXPECT_EQ(ShellEnv.inputBase, &InputStack[1]);
}

// A process status has 8 bits, so -1 comes out as 255. The second case also gives 255, not 4,
// because the report sets the status to -1 before the shell ends. Each block runs in a child, so
// its changes to the globals do not reach the later tests.
TEST_F(ErrorsTest, TheShellEndsWithTheLowBitsOfTheStatus) {
    EXPECT_EXIT(
        {
            ExitStatus = -1;
            LeaveShell();
        },
        testing::ExitedWithCode(255), "");
    EXPECT_EXIT(
        {
            State.interactive = 0;
            ExitStatus = 4;
            ReportError("fatal");
        },
        testing::ExitedWithCode(255), "sh: fatal");
    EXPECT_EXIT(
        {
            SetOption('e');
            ReportFailure("x\n");
        },
        testing::ExitedWithCode(255), "x");
}

TEST_F(ErrorsTest, ASubshellOrTheLowestLevelShellUnwindsInstead) {
    InSubshell = 1;
    // False means that the work did not run to its end: LeaveShell unwound to the command loop and
    // the process lives on.
    EXPECT_FALSE(RunWithCommandLoopPoint([] { LeaveShell(); }));
    InSubshell = 0;

    // A lowest-level shell that can still read its input refuses to end.
    int fd = OpenFile(false, "/dev/null", 0, 0);
    ASSERT_GE(fd, 0);
    // The fixture's string source is dropped first, so that the source reading from this open
    // descriptor is the one in slot 1.
    SourceTemplate = SourceDescriptor{};
    SourceTemplate.fd = static_cast<int16_t>(fd);
    while (ShellEnv.inputTop > &InputStack[0]) PopSource();
    PushSource(&SourceTemplate, FileReader, "");
    State.lowestLevel = 1;
    EXPECT_EQ(Stderr([] { EXPECT_FALSE(RunWithCommandLoopPoint([] { LeaveShell(); })); }),
              "sh: ignoring attempt to leave lowest level shell\n");
    State.lowestLevel = 0;
}

// The handler just sets two flags, and CheckInterrupt acts on them later. While an InterruptGuard
// exists, the check leaves the pending flag set, so the interrupt is delayed and not lost.
TEST_F(ErrorsTest, AnInterruptIsActedOnAtTheNextSafePoint) {
    OnInterrupt(SIGINT);
    EXPECT_EQ(InterruptSeen, 1);
    EXPECT_EQ(InterruptPending, 1);
    {
        InterruptGuard held;
        CheckInterrupt();  // held off: nothing happens yet
        EXPECT_EQ(InterruptPending, 1);
    }
    // With this flag set, the interrupt writes a newline before it unwinds.
    ReadingCommand = 1;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(RunWithCommandLoopPoint([] { CheckInterrupt(); }));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\n");
    EXPECT_EQ(InterruptPending, 0);

    // The command loop cleared InterruptSeen meanwhile: the interrupt is dropped.
    OnInterrupt(SIGINT);
    InterruptSeen = 0;
    EXPECT_TRUE(RunWithCommandLoopPoint([] { CheckInterrupt(); }));
    EXPECT_EQ(InterruptPending, 0);

    // A trapped interrupt only records the signal.
    OnInterrupt(SIGINT);
    // Clears InterruptSeen and notes the signal in PendingSignal, so the check that follows drops
    // the interrupt and returns normally.
    RecordSignal(SIGINT);
    EXPECT_EQ(InterruptSeen, 0);
    EXPECT_EQ(PendingSignal, SIGINT);
    EXPECT_TRUE(RunWithCommandLoopPoint([] { CheckInterrupt(); }));
    PendingSignal = 0;
    // Leaves SIGINT with its default action for the code that follows.
    std::signal(SIGINT, SIG_DFL);

    // A shell that is not interactive has no prompt to return to, so the same check ends it with
    // status 1.
    EXPECT_EXIT(
        {
            State.interactive = 0;
            OnInterrupt(SIGINT);
            CheckInterrupt();
        },
        testing::ExitedWithCode(1), "");
}

TEST_F(ErrorsTest, TheExitTrapRunsOnce) {
    SetValue("~0", "\n");
    RunTrap(0);
    EXPECT_STREQ(GetValue("~0", false), "");
    EXPECT_EQ(InDebugTrap, 0);
}

// DEBUG and ERR leave their flags as they found them, set or not, and
// whether a trap is set or not (the trap text here is one empty line).
TEST_F(ErrorsTest, TrapFlagsOutliveNoRunTrap) {
    for (int signal : {-1, -2}) {
        SCOPED_TRACE(signal);
        for (const char* text : {"", "\n"}) {
            SCOPED_TRACE(*text ? "a trap of one empty line" : "no trap");
            SetValue(signal == -1 ? "~DEBUG" : "~ERR", text);
            for (uint8_t debug : {0, 1})
                for (uint8_t err : {0, 1}) {
                    SCOPED_TRACE(testing::Message() << "DEBUG flag " << int(debug) << ", ERR flag " << int(err));
                    InDebugTrap = debug;
                    InErrTrap = err;
                    RunTrap(signal);
                    EXPECT_EQ(InDebugTrap, debug);
                    EXPECT_EQ(InErrTrap, err);
                }
        }
        SetValue(signal == -1 ? "~DEBUG" : "~ERR", "");
    }
    InDebugTrap = 0;
    InErrTrap = 0;
}

// A whole source runs to its end and comes back; one-line mode reads only
// the first command line.
TEST_F(ErrorsTest, RunCommandSourceReadsAsMuchAsItShould) {
    InputSource* top = ShellEnv.inputTop;
    SourceDescriptor text;
    text.serial = 0;  // used as it is, so what is left of it can be seen
    text.text = "\n\n\n";
    int status = RunCommandSource(&text, StringReader, true, "", nullptr);
    EXPECT_EQ(status, 0);  // a line without a command
    EXPECT_STREQ(text.text, "\n\n");
    EXPECT_EQ(ShellEnv.inputTop, top);
    EXPECT_EQ(ShellEnv.inputBase, &InputStack[1]);
    EXPECT_EQ(CurrentArea, 40);

    text.text = "\n\n\n";
    status = RunCommandSource(&text, StringReader, false, "", nullptr);
    EXPECT_EQ(status, 0);  // a text without a command, read to its end
    EXPECT_EQ(text.text, nullptr);
    EXPECT_EQ(ShellEnv.inputTop, top);
    EXPECT_EQ(ShellEnv.previous, nullptr);
    EXPECT_EQ(InSubshell, 0);
    EXPECT_EQ(ShellEnv.leaveAtEnd, 0);
}

// A source that is cut short (as an interrupt cuts it) before it has given
// a command.
int CutShortReader(InputSource*) { UnwindToCommandLoop(); }

TEST_F(ErrorsTest, RunCommandSourceCutShortBeforeAnyCommandGivesMinusOne) {
    InputSource* top = ShellEnv.inputTop;
    for (bool one : {true, false}) {
        SCOPED_TRACE(one ? "one line" : "whole source");
        SourceTemplate = SourceDescriptor{};
        EXPECT_EQ(RunCommandSource(&SourceTemplate, CutShortReader, one, "", nullptr), -1);
        EXPECT_EQ(ShellEnv.inputTop, top);
        EXPECT_EQ(InSubshell, 0);
    }
}

// The reader is a plain function with no argument for results, so it reports through these. The -1
// shows that it has not run, which a count of 0 would not.
int SeenCount = -1;
std::string SeenFirst;
// A source of one empty line that notes the parameters it is read under.
int ProbeReader(InputSource* s) {
    // The text pointer serves as a mark. It is null on the first call, which sets it and gives one
    // newline; the next call finds it set and returns 0, the end of the input.
    if (s->descriptor->text) return 0;
    s->descriptor->text = "";
    SeenCount = PositionalCount;
    SeenFirst = PositionalCount > 0 ? PositionalParameters[1] : "";
    return '\n';
}

TEST_F(ErrorsTest, RunCommandSourceStandsInTheParameters) {
    char zero[] = "dot", one[] = "a1", two[] = "a2";
    char* args[] = {zero, one, two, nullptr};
    char** saved = PositionalParameters;
    int16_t count = PositionalCount;
    // The descriptor must start with a null text, or ProbeReader would report the end at once and
    // note nothing.
    SourceTemplate = SourceDescriptor{};
    RunCommandSource(&SourceTemplate, ProbeReader, true, "", args);
    // Slot 0 holds the name "dot" and is not counted, so three words give a count of 2 and the
    // first parameter is "a1". The caller's own vector and count must be back afterwards.
    EXPECT_EQ(SeenCount, 2);
    EXPECT_EQ(SeenFirst, "a1");
    EXPECT_EQ(PositionalParameters, saved);
    EXPECT_EQ(PositionalCount, count);
}

}  // namespace
