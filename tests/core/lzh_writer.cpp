/*
 * Builds LHA archive bytes in memory for tests: each entry becomes a level-0 or level-2 header
 * followed by its data stored as-is, and a single zero byte ends the archive. MakeLzh works out
 * each entry's sizes, using the declared fields when they are set, and the CRC-16 of its data
 * before it picks a header builder. PutLe appends little-endian fields, while SetLe16 patches
 * fields whose value is known only once the header is complete. The level-2 builder also runs
 * LzhCrc16 over its own finished header, and WriteLzh writes the result to a file.
 */
#include "core/lzh_writer.h"

#include <fstream>
#include <stdexcept>

namespace lunavel::test {

namespace {

// Appends the low `bytes` bytes of value, least significant first; for example, 0x1234 with 2
// appends 0x34 and then 0x12.
void PutLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFFu);
}

// Overwrites two existing bytes in place, so at + 1 must already lie inside out.
void SetLe16(std::string& out, std::size_t at, std::uint32_t value) {
    out[at] = static_cast<char>(value & 0xFFu);
    out[at + 1] = static_cast<char>((value >> 8) & 0xFFu);
}

// After the two leading bytes the header holds 22 fixed bytes plus the name, so the 200-byte limit
// keeps the size within the single byte at h[0]; a 200-byte name gives 222.
std::string Level0Header(const LzhEntry& entry, std::uint32_t size, std::uint32_t original,
                         std::uint16_t crc) {
    if (entry.name.size() > 200) throw std::invalid_argument("name too long for a level-0 header");
    std::string h(2, '\0');  // header size and checksum, filled below
    h += entry.directory ? "-lhd-" : "-lh0-";
    PutLe(h, size, 4);      // compressed size
    PutLe(h, original, 4);  // original size
    PutLe(h, 0x0000, 2);    // MS-DOS time 00:00:00
    PutLe(h, 0x3AC7, 2);    // MS-DOS date 2009-06-07
    h += entry.directory ? '\x10' : '\x20';
    h += '\0';  // level
    h += static_cast<char>(entry.name.size());
    h += entry.name;
    PutLe(h, crc, 2);
    unsigned sum = 0;
    for (std::size_t i = 2; i < h.size(); ++i)
        sum += static_cast<unsigned char>(h[i]);
    // The size and the checksum both cover only the bytes after the first two; for example, a
    // one-byte name gives a size of 23.
    h[0] = static_cast<char>(h.size() - 2);
    h[1] = static_cast<char>(sum & 0xFFu);
    return h;
}

std::string Level2Header(const LzhEntry& entry, std::uint32_t size, std::uint32_t original,
                         std::uint16_t crc) {
    std::string h(2, '\0');  // total header size, filled below
    h += entry.directory ? "-lhd-" : "-lh0-";
    PutLe(h, size, 4);
    PutLe(h, original, 4);
    PutLe(h, 1244332800u, 4);  // 2009-06-07 00:00 UTC
    h += '\x20';
    h += '\x02';  // level
    PutLe(h, crc, 2);
    h += 'M';  // MS-DOS
    // Extended headers: size (counting its own two bytes, the type and the data), type, data.
    const std::size_t headerCrcAt = h.size() + 3;
    if (!entry.withoutHeaderCrc) {
        PutLe(h, 5, 2);
        h += '\x00';  // header CRC, computed over the whole header with this field zero
        PutLe(h, 0, 2);
    }
    // The 3 counts the two size bytes and the type byte.
    PutLe(h, static_cast<std::uint32_t>(3 + entry.name.size()), 2);
    h += '\x01';  // file name
    h += entry.name;
    PutLe(h, 0, 2);  // no further extended header
    SetLe16(h, 0, static_cast<std::uint32_t>(h.size()));
    // This must come after the total size is patched in and while the CRC field is still zero,
    // because the CRC covers the header as it finally stands.
    if (!entry.withoutHeaderCrc) SetLe16(h, headerCrcAt, LzhCrc16(h));
    return h;
}

}  // namespace

std::uint16_t LzhCrc16(const std::string& bytes) {
    std::uint16_t crc = 0;
    for (const char c : bytes) {
        crc = static_cast<std::uint16_t>(crc ^ static_cast<unsigned char>(c));
        for (int bit = 0; bit < 8; ++bit) {
            // The bits are processed low bit first, which makes this the reflected form.
            crc = static_cast<std::uint16_t>((crc & 1u) ? (crc >> 1) ^ 0xA001u : crc >> 1);
        }
    }
    return crc;
}

std::string MakeLzh(const std::vector<LzhEntry>& entries, int level) {
    if (level != 0 && level != 2) throw std::invalid_argument("only level-0 and level-2 headers");
    std::string out;
    for (const auto& entry : entries) {
        // Directories carry no data even when entry.data is set; binding the temporary to a const
        // reference keeps it alive through the loop body.
        const std::string& data = entry.directory ? std::string() : entry.data;
        const auto size =
            entry.declaredSize != 0 ? entry.declaredSize : static_cast<std::uint32_t>(data.size());
        const std::uint32_t original = entry.declaredOriginalSize != 0 ? entry.declaredOriginalSize : size;
        // The CRC always covers the real data, so a header with a false size still carries the
        // true CRC.
        const std::uint16_t crc = LzhCrc16(data);
        out +=
            level == 0 ? Level0Header(entry, size, original, crc) : Level2Header(entry, size, original, crc);
        out += data;
    }
    // A header-size byte of zero is where the next header would start, marking the end.
    out += '\0';  // end of archive
    return out;
}

void WriteLzh(const std::filesystem::path& path, const std::vector<LzhEntry>& entries, int level) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string bytes = MakeLzh(entries, level);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed as well, so this one check also catches a file that
    // could not be created.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace lunavel::test
