// A race-day archive through ImportArchive into a private data folder: extraction, md3 conversion,
// loading and the renames into place. Input: the archive's bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "core/import/import_archive.h"
#include "fuzz_support.h"

using namespace lunavel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto root = fuzz::WorkFolder();
    const auto inbox = root / "inbox";
    const auto dataFolder = root / "data";
    fuzz::ResetFolder(inbox);
    fuzz::ResetFolder(dataFolder);
    // A race-card archive's name; no odds archive lies beside it.
    const auto archive = inbox / "hb090607.lzh";
    fuzz::WriteBytes(archive, std::string_view(reinterpret_cast<const char*>(data), size));

    RaceDay day;
    try {
        (void)ImportArchive(archive, dataFolder, day);
    } catch (const InputError&) {
    } catch (const IoError&) {
    } catch (const ConversionError&) {
    }
    return 0;
}
