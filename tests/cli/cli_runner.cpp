/*
 * Builds shell command lines from single-quoted words, runs them with popen while reading their
 * stdout, and turns the pclose status into a CliRun. RunShell is StartShell then FinishShell, and
 * FinishShell is what closes each pipe StartShell opens.
 */
#include "cli_runner.h"

#include <sys/wait.h>

namespace lunavel::test {

std::string ShellQuoted(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string CliCommand(std::string_view cli, std::string_view home, const std::vector<std::string>& args) {
    std::string command = ShellQuoted(cli) + " --home " + ShellQuoted(home);
    for (const std::string& arg : args)
        command += " " + ShellQuoted(arg);
    return command;
}

FILE* StartShell(const std::string& command) {
    return ::popen(command.c_str(), "r");
}

CliRun FinishShell(FILE* pipe) {
    CliRun run;
    if (pipe == nullptr) return run;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    // A command killed by a signal, or one that did not exit, gets -1, the same as a pipe that
    // never opened.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

CliRun RunShell(const std::string& command) {
    return FinishShell(StartShell(command));
}

}  // namespace lunavel::test
