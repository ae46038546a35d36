/*
 * Selects one named case from the command line and makes its result the process status, and for a
 * parent test finds the running executable and starts a program in a prepared directory.
 */
#include "tests/support/scenario.h"

#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace test_support {

int scenario_main(int argc, char* argv[], const ScenarioCases& cases) {
    // The name is looked up before at() is called below, so at() cannot throw; a missing or
    // unknown name ends with 64.
    if (argc < 2 || cases.count(argv[1]) == 0) {
        fprintf(stderr, "usage: %s <case>; cases:", argc > 0 ? argv[0] : "scenarios");
        for (const auto& c : cases) fprintf(stderr, " %s", c.first.c_str());
        fprintf(stderr, "\n");
        return 64;
    }
    return cases.at(argv[1])();
}

std::string self_program() {
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the length it returns bounds the string.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) throw std::runtime_error("cannot read /proc/self/exe");
    return std::string(path, static_cast<size_t>(n));
}

ProcessResult run_scenario(const TempDir& dir, const ConfigIndex& index, const std::string& program,
                           const std::vector<std::string>& args, double timeout_seconds) {
    index.write(dir.path());
    return run_in(dir.path(), program, args, timeout_seconds);
}

}  // namespace test_support
