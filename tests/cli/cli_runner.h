#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Running the command-line program (or any shell command line) from a test and gathering what it
// printed on stdout and its exit status.
namespace lunavel::test {

struct CliRun {
    int status = -1;  // the exit status; -1 when it could not start or did not exit
    std::string out;
    std::string err;  // filled by callers that send stderr to a file of their own
};

// `text` as one word for the shell: in single quotes, a quote inside closed, escaped and reopened.
std::string ShellQuoted(std::string_view text);

// "'cli' --home 'home' 'arg' …": the program on a data folder with the test's own words.
std::string CliCommand(std::string_view cli, std::string_view home, const std::vector<std::string>& args);

// A started command line; FinishShell reads its stdout to the end and waits for it.
FILE* StartShell(const std::string& command);
CliRun FinishShell(FILE* pipe);

// StartShell and FinishShell at once.
CliRun RunShell(const std::string& command);

}  // namespace lunavel::test
