// The whole desktop program, as a user starts it: a new process on the offscreen platform that shows
// its splash, loads the stored 36-race day and paints its first race. Budget: 150 ms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_support.h"

namespace {

namespace fs = std::filesystem;

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // The offscreen platform's remarks would fill the benchmark's output.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

// Reads from the pipe the program writes its BMP picture into: `until` bytes, or the whole picture
// (its header gives its size) when `until` is 0. False when the program ends first.
bool ReceivePicture(int pipe, pid_t program, std::vector<unsigned char>& bytes, std::size_t until) {
    unsigned char buffer[65536];
    for (;;) {
        if (bytes.size() >= 6) {
            if (bytes[0] != 'B' || bytes[1] != 'M') return false;
            const std::uint32_t size =
                bytes[2] | bytes[3] << 8 | bytes[4] << 16 | std::uint32_t{bytes[5]} << 24;
            if (bytes.size() >= (until > 0 ? until : size)) return true;
        }
        pollfd ready{pipe, POLLIN, 0};
        if (::poll(&ready, 1, 100) == 0) {
            if (::waitpid(program, nullptr, WNOHANG) == program) return false;
            continue;
        }
        const ssize_t n = ::read(pipe, buffer, until > 0 ? until - bytes.size() : sizeof buffer);
        if (n <= 0) return false;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

// From exec to the window's first race painted: --screenshot paints the window into a picture and
// then writes it as a BMP into a pipe; the clock stops at the picture's first bytes. Passing the
// rest of the picture and the process's end are not counted.
void BM_ProgramStartToFirstRace(benchmark::State& state) {
    const fs::path home = lunavel::bench::MakeTempFolder("start");
    const fs::path data = home / "data";
    fs::copy(lunavel::bench::BigDayFolder(), data);
    const fs::path runtime = home / "run";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);  // Qt insists on a private runtime folder
    const std::string shot = (home / "first-race.bmp").string();
    // Held open for reading and writing, the pipe never blocks the program's open nor ends early.
    if (::mkfifo(shot.c_str(), 0600) != 0) return state.SkipWithError("no named pipe");
    const int pipe = ::open(shot.c_str(), O_RDWR | O_CLOEXEC);
    std::vector<std::string> env = {"HOME=" + home.string(),
                                    "XDG_CONFIG_HOME=" + (home / "config").string(),
                                    "XDG_RUNTIME_DIR=" + runtime.string(),
                                    "LUNAVEL_HOME=" + data.string(),
                                    "QT_QPA_PLATFORM=offscreen",
                                    "LC_ALL=C.UTF-8"};
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    const std::vector<std::string> args = {LUNAVEL_GUI_EXE, "--screenshot", shot};
    for (auto _ : state) {
        const pid_t program = Spawn(args, env);
        std::vector<unsigned char> picture;
        bool painted = program > 0 && ReceivePicture(pipe, program, picture, 6);
        state.PauseTiming();
        painted = painted && ReceivePicture(pipe, program, picture, 0);
        int status = 0;
        if (program > 0) ::waitpid(program, &status, 0);
        if (!painted || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program did not paint its first race");
            break;
        }
        state.ResumeTiming();
    }
    ::close(pipe);
}
BENCHMARK(BM_ProgramStartToFirstRace)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
