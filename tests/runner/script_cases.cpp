// Runs every script case of tests/cases on both programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/runner/case_file.h"

namespace fs = std::filesystem;

namespace {

// One case paired with one program; a case that names no builds yields two of these.
struct CaseRun {
    ScriptCase c;
    std::string build;
};

// GoogleTest finds this by argument type and uses it to describe the parameter instead of dumping
// its bytes.
void PrintTo(const CaseRun& run, std::ostream* os) { *os << run.c.file << ":" << run.c.line << " " << run.build; }

std::vector<CaseRun> AllRuns() {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(CASES_DIR))
        if (entry.path().extension() == ".cases") files.push_back(entry.path().string());
    // Directory order is unspecified, so sorting keeps the order of the tests stable.
    std::sort(files.begin(), files.end());
    std::vector<CaseRun> runs;
    for (const auto& f : files)
        for (const auto& c : ReadCaseFile(f))
            for (const char* build : {"dos", "os2"})
                if (c.builds.empty() || std::find(c.builds.begin(), c.builds.end(), build) != c.builds.end())
                    runs.push_back({c, build});
    return runs;
}

std::string TestName(const testing::TestParamInfo<CaseRun>& info) {
    std::string name = fs::path(info.param.c.file).stem().string() + "_L" + std::to_string(info.param.c.line) +
                       "_" + info.param.build + "_";
    for (char ch : info.param.c.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

class ScriptCaseTest : public testing::TestWithParam<CaseRun> {};

TEST_P(ScriptCaseTest, Runs) {
    const CaseRun& run = GetParam();
    std::string program = run.build == "dos" ? MORVANE_DOS_PATH : MORVANE_OS2_PATH;
    CaseResult r = RunCase(run.c, program);
    SCOPED_TRACE(run.c.file + ":" + std::to_string(run.c.line) + ": " + run.c.name);
    // Stops here when nothing was run, as the comparisons below would only add noise.
    ASSERT_TRUE(r.failure.empty()) << r.failure;
    ASSERT_FALSE(r.timedOut) << "timed out; stdout so far:\n" << r.stdoutText << "stderr so far:\n" << r.stderrText;
    // Expected texts are expanded with the values of this very run, since the scratch path differs
    // each time.
    EXPECT_EQ(r.stdoutText, Substitute(run.c.expectedStdout, r.tmp, r.shell));
    EXPECT_EQ(r.stderrText, Substitute(run.c.expectedStderr, r.tmp, r.shell));
    EXPECT_EQ(r.status, run.c.expectedStatus);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptCaseTest, testing::ValuesIn(AllRuns()), TestName);

}  // namespace
