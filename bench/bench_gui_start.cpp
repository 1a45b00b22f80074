// The whole desktop program, as a user starts it: a new process on the offscreen platform that
// loads the stored 36-race day, paints its first race into a picture and ends. Budget: 150 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

#include "bench_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs the program once with the environment given; its exit status, or -1 when it did not run.
int RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// From exec to the window with its first race painted into a picture (a BMP file, so the saving
// adds next to nothing) and the process ended.
void BM_ProgramStartToFirstRace(benchmark::State& state) {
    const fs::path home = lunavel::bench::MakeTempFolder("start");
    const fs::path data = home / "data";
    fs::copy(lunavel::bench::BigDayFolder(), data);
    const fs::path runtime = home / "run";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);  // Qt insists on a private runtime folder
    const std::string shot = (home / "first-race.bmp").string();
    std::vector<std::string> env = {"HOME=" + home.string(),
                                    "XDG_CONFIG_HOME=" + (home / "config").string(),
                                    "XDG_RUNTIME_DIR=" + runtime.string(),
                                    "LUNAVEL_HOME=" + data.string(),
                                    "QT_QPA_PLATFORM=offscreen",
                                    "LC_ALL=C.UTF-8"};
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    const std::vector<std::string> args = {LUNAVEL_GUI_EXE, "--screenshot", shot};
    for (auto _ : state) {
        if (RunProgram(args, env) != 0 || !fs::exists(shot)) {
            state.SkipWithError("the program did not paint its first race");
            break;
        }
        fs::remove(shot);
    }
}
BENCHMARK(BM_ProgramStartToFirstRace)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
