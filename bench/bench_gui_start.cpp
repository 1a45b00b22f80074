// The whole desktop program, as a user starts it: a new process on the offscreen platform that shows
// its splash, loads the stored 36-race day and paints its first race; and its floor, a minimal Qt
// Widgets program (qt_floor_program.cpp) started and painted the same way. Each is started ten
// times, the twenty starts in random order, and the medians count: the start within 1.2 times the
// floor's, the peak memory within the floor's and 6 MiB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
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

// A home folder of the program holding the stored 36-race day, and the named pipe the picture goes
// into, the same for both programs.
struct Home {
    fs::path folder;
    std::string shot;
    int pipe = -1;
    std::vector<std::string> env;
};

Home& StartHome() {
    static Home home = [] {
        Home made;
        made.folder = lunavel::bench::MakeTempFolder("start");
        const fs::path data = made.folder / "data";
        fs::copy(lunavel::bench::BigDayFolder(), data);
        const fs::path runtime = made.folder / "run";
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all);  // Qt insists on a private runtime folder
        made.shot = (made.folder / "first-race.bmp").string();
        // Held open for reading and writing, the pipe never blocks the program's open nor ends early.
        if (::mkfifo(made.shot.c_str(), 0600) == 0) made.pipe = ::open(made.shot.c_str(), O_RDWR | O_CLOEXEC);
        made.env = {
            "HOME=" + made.folder.string(),        "XDG_CONFIG_HOME=" + (made.folder / "config").string(),
            "XDG_RUNTIME_DIR=" + runtime.string(), "LUNAVEL_HOME=" + data.string(),
            "QT_QPA_PLATFORM=offscreen",           "LC_ALL=C.UTF-8"};
        if (const char* path = std::getenv("PATH")) made.env.push_back(std::string("PATH=") + path);
        return made;
    }();
    return home;
}

// From exec to the first picture painted: the program paints its window into a picture and then
// writes it as a BMP into a pipe; the clock stops at the picture's first bytes. Passing the rest of
// the picture and the process's end are not counted. The counter `peakMiB` is the process's peak
// resident memory over its whole run (wait4's ru_maxrss). `options` come before the picture's path.
void StartAndPaint(benchmark::State& state, const char* program, const std::vector<std::string>& options) {
    Home& home = StartHome();
    if (home.pipe < 0) return state.SkipWithError("no named pipe");
    std::vector<std::string> args = {program};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(home.shot);
    double peakKiB = 0;
    for (auto _ : state) {
        const pid_t started = Spawn(args, home.env);
        std::vector<unsigned char> picture;
        bool painted = started > 0 && ReceivePicture(home.pipe, started, picture, 6);
        state.PauseTiming();
        painted = painted && ReceivePicture(home.pipe, started, picture, 0);
        int status = 0;
        rusage usage{};
        if (started > 0) ::wait4(started, &status, 0, &usage);
        if (!painted || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program did not paint its first picture");
            break;
        }
        peakKiB = std::max(peakKiB, static_cast<double>(usage.ru_maxrss));
        state.ResumeTiming();
    }
    state.counters["peakMiB"] = peakKiB / 1024;
}

void BM_ProgramStartToFirstRace(benchmark::State& state) {
    StartAndPaint(state, LUNAVEL_GUI_EXE, {"--screenshot"});
}
// One start a repetition: the median of ten starts, interleaved with the floor's (see main).
BENCHMARK(BM_ProgramStartToFirstRace)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(10);

void BM_QtFloorStartToFirstPaint(benchmark::State& state) {
    StartAndPaint(state, LUNAVEL_QT_FLOOR_EXE, {});
}
BENCHMARK(BM_QtFloorStartToFirstPaint)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(10);

}  // namespace

// The starts of the program and of its floor alternate (in random order), so a change of the
// machine's load during the run weighs on both alike.
int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
