#include "test_support.h"

#include <fstream>
#include <random>

#include "core/text/cp932.h"

namespace lunavel::test {

namespace fs = std::filesystem;

RecordLine& RecordLine::Set(Field field, std::string_view utf8) {
    return SetRaw(field, EncodeCp932(utf8));
}

RecordLine& RecordLine::SetRaw(Field field, std::string_view bytes) {
    const auto start = static_cast<std::size_t>(field.pos - 1);
    const auto len = static_cast<std::size_t>(field.len);
    if (bytes_.size() < start + len) bytes_.resize(start + len, ' ');
    std::string value(bytes.substr(0, len));
    value.resize(len, ' ');
    bytes_.replace(start, len, value);
    return *this;
}

TempDir::TempDir() {
    std::random_device device;
    path_ =
        fs::temp_directory_path() / ("lunavel-test-" + std::to_string(device()) + std::to_string(device()));
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

void WriteBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace lunavel::test
