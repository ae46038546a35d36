#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/config_index.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

namespace test_support {

// Scenario programs (ombrix_add_scenarios) run one named case per process. Their sc_main is
//   int sc_main(int argc, char* argv[]) { return test_support::scenario_main(argc, argv, cases); }
// A case returns the process status (0 passed). Cases that end the process themselves (exit codes, exact
// standard output) are checked from a parent case, which runs this same program on a child case in a fresh
// working directory with run_scenario and looks at its status, output and files. Child cases are just further
// entries of `cases`; only the parent cases are listed to CTest.
using ScenarioCases = std::map<std::string, std::function<int()>>;

int scenario_main(int argc, char* argv[], const ScenarioCases& cases);

// The running program's own path.
std::string self_program();

// Writes `index` (configfiles.json, configfiles.avsc) into `dir`, then runs `program` with `args` there, with
// the SystemC banner switched off. The caller keeps `dir` to inspect the files the run left.
ProcessResult run_scenario(const TempDir& dir, const ConfigIndex& index, const std::string& program,
                           const std::vector<std::string>& args, double timeout_seconds = 60);

}  // namespace test_support
