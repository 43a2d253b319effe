// Runs the sidelane executable as a child process and captures what it says.
#pragma once

#include <string>
#include <vector>

namespace sidelane::test_support {

struct ProcessResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs program with args in working_dir (empty: the current one), feeding
// stdin_text to its standard input. extra_env entries ("NAME=value") replace
// variables of the same name. HOME, XDG_CONFIG_HOME, XDG_STATE_HOME and
// XDG_RUNTIME_DIR point into a scratch folder of the test process unless
// extra_env names them.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::string& working_dir = {}, const std::string& stdin_text = {},
                          const std::vector<std::string>& extra_env = {});

// Starts program without waiting for it: standard input from stdin_file,
// output discarded, the environment as for run_process. Returns its pid;
// the caller waits for it (waitpid).
int start_process(const std::string& program, const std::vector<std::string>& args, const std::string& stdin_file,
                  const std::vector<std::string>& extra_env = {});

}  // namespace sidelane::test_support
