// The loopback data service of the download tests as a program, for trying a purchase by hand: it
// serves the bundled sample day's two archives on 127.0.0.1 with a CA made for the run, prints the two
// settings that point the program at it, and ends after ten minutes or when its input closes.
#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <string>

#include "core/fileio.h"
#include "core/text/cp932.h"
#include "download_loopback.h"

int main() {
    lunavel::EnsureUtf8Locale();
    lunavel::test::LoopbackService service;
    service.SetSettei(service.Settei(
        "[SYUTSUBA+KYOUSOUBA_ALL]\nPATHB=/g/,/m/\nPATHN=/g/,/m/\nPRICE=300,200\nFILE=hb090607.lzh\n"
        "[OZZ]\nPATHB=/o/\nPATHN=/o/\nPRICE=100\nFILE=j090607.lzh\n"));
    for (const char* name : {"hb090607.lzh", "j090607.lzh"})
        service.AddArchive(name, lunavel::ReadFileBytes(std::string(LUNAVEL_SAMPLE_DIR) + "/" + name));
    std::cout << "Data/SettingsHost=" << service.host() << "\nData/CAFile=" << service.caFile().string()
              << "\nsign in as member / pw\n"
              << std::flush;
    auto input = std::async(std::launch::async, [] {
        std::string line;
        while (std::getline(std::cin, line)) {
        }
    });
    input.wait_for(std::chrono::minutes(10));
    // Ending here takes the service down; a reader still waiting on the terminal is left to the exit.
    std::_Exit(0);
}
