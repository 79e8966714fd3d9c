// For the tests of the argument builder: the vector a program gets when a
// machine's loader starts it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/program_start.h"
#include "platform/system.h"
#include "support/argument_builder.h"

// machine is "dos" or "os2", program the full path the system gives,
// payload the tail or the whole argument block.
inline std::vector<std::string> StartedByLoader(const char* machine, const std::string& program,
                                                const std::string& payload) {
    setenv(START_VARIABLE, EncodeStartRecord(getpid(), machine, program, payload).c_str(), 1);
    char a0[] = "host";
    char* host[] = {a0, nullptr};
    int argc = 1;
    char** argv = host;
    SysStartProgram(argc, argv);
    BuildArguments(&argc, &argv);
    EXPECT_EQ(argv[argc], nullptr);
    return std::vector<std::string>(argv, argv + argc);
}
