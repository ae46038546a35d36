#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/config_index.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

namespace test_support {

// A program that runs one named case per process (a probe, or an ombrix_add_scenarios program). Its sc_main
// is
//   int sc_main(int argc, char* argv[]) { return test_support::scenario_main(argc, argv, cases); }
// and a case returns the process status. Cases that end the process themselves (exit codes, exact standard
// output) are run as a child with run_scenario in a fresh working directory, from a gtest case (the probe's
// path passed as a compile definition) or from a parent case of the same program (self_program()); the parent
// then checks the child's status, output and the files it left.
using ScenarioCases = std::map<std::string, std::function<int()>>;

int scenario_main(int argc, char* argv[], const ScenarioCases& cases);

// The running program's own path.
std::string self_program();

// Writes `index` (configfiles.json, configfiles.avsc) into `dir`, then runs `program` with `args` there, with
// the SystemC banner switched off. The caller keeps `dir` to inspect the files the run left.
ProcessResult run_scenario(const TempDir& dir, const ConfigIndex& index, const std::string& program,
                           const std::vector<std::string>& args, double timeout_seconds = 60);

}  // namespace test_support
