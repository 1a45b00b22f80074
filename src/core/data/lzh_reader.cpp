#include "core/data/lzh_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <lha_decoder.h>
#include <lha_file_header.h>
#include <lha_input_stream.h>
#include <lha_reader.h>

#include "core/text/cp932.h"

namespace lunavel {

namespace fs = std::filesystem;

// The archive file as liblhasa reads it: every read and skip goes through here, so the position
// of the reader in the file is known (for the progress, and to tell the end mark from damage).
struct LzhArchive::Source {
    int fd = -1;
    std::uint64_t size = 0;         // the file's size when it was opened; nothing past it is read
    std::uint64_t position = 0;     // the next byte liblhasa is given
    std::uint64_t headerStart = 0;  // where the header being read (or the end mark) begins
    bool cutOff = false;            // a read wanted bytes past the end of the file
    int readError = 0;              // errno of a read that failed
    std::uint64_t skipWanted = 0;   // a skip past the end of the file: the bytes it wanted,
    std::uint64_t skipHad = 0;      // and those there were
    // The decoders ask for a few bytes at a time: the file is read in pieces of 64 KiB.
    std::vector<char> piece = std::vector<char>(64 * 1024);
    std::uint64_t pieceStart = 0;
    std::size_t pieceLength = 0;
};

namespace {

constexpr int kBadFormat = EILSEQ;  // a damaged or truncated archive, as libarchive reported it
constexpr int kBadData = -1;        // damaged data

// The smallest header of any level: the part liblhasa reads before it knows the level.
constexpr std::uint64_t kCommonHeaderBytes = 22;

int SourceRead(void* handle, void* buffer, std::size_t length) {
    auto& s = *static_cast<LzhArchive::Source*>(handle);
    std::size_t want = length;
    if (want > s.size - s.position) {
        want = static_cast<std::size_t>(s.size - s.position);
        s.cutOff = true;
    }
    std::size_t got = 0;
    while (got < want) {
        if (s.position < s.pieceStart || s.position >= s.pieceStart + s.pieceLength) {
            s.pieceStart = s.position;
            s.pieceLength = 0;
            const auto fill =
                static_cast<std::size_t>(std::min<std::uint64_t>(s.piece.size(), s.size - s.position));
            ssize_t n = 0;
            do {
                n = ::pread(s.fd, s.piece.data(), fill, static_cast<off_t>(s.position));
            } while (n < 0 && errno == EINTR);
            if (n < 0) s.readError = errno;
            if (n <= 0) {  // failed, or the file shrank since it was opened
                s.cutOff = true;
                break;
            }
            s.pieceLength = static_cast<std::size_t>(n);
        }
        const auto offset = static_cast<std::size_t>(s.position - s.pieceStart);
        const std::size_t take = std::min(want - got, s.pieceLength - offset);
        std::memcpy(static_cast<char*>(buffer) + got, s.piece.data() + offset, take);
        got += take;
        s.position += take;
    }
    return static_cast<int>(got);
}

// Passes over data: liblhasa skips what is left of an entry, then reads the next header.
int SourceSkip(void* handle, std::size_t bytes) {
    auto& s = *static_cast<LzhArchive::Source*>(handle);
    if (bytes > s.size - s.position) {
        s.skipWanted = bytes;
        s.skipHad = s.size - s.position;
        s.position = s.size;
        s.headerStart = s.size;
        return 0;
    }
    s.position += bytes;
    s.headerStart = s.position;
    return 1;
}

const LHAInputStreamType kSourceType = {SourceRead, SourceSkip, nullptr};

// CRC-16 as LHA stores it (polynomial 0xA001, reflected, initial value 0).
constexpr std::array<std::uint16_t, 256> kCrcTable = [] {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xA001u : crc >> 1;
        table[i] = static_cast<std::uint16_t>(crc);
    }
    return table;
}();

std::uint16_t Crc16(std::uint16_t crc, const char* data, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        crc = static_cast<std::uint16_t>(kCrcTable[(crc ^ static_cast<unsigned char>(data[i])) & 0xFFu] ^
                                         (crc >> 8));
    return crc;
}

unsigned Le16(const std::uint8_t* p) {
    return p[0] | (static_cast<unsigned>(p[1]) << 8);
}
std::uint64_t Le32(const std::uint8_t* p) {
    return Le16(p) | (static_cast<std::uint64_t>(Le16(p + 2)) << 16);
}

// Bytes up to the first NUL, as a C string holds them.
std::string CString(const std::uint8_t* p, std::size_t length) {
    const auto* end = std::find(p, p + length, std::uint8_t{0});
    return {reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p)};
}

// The stored name, byte for byte: liblhasa's own name fields are made for extracting with it
// (upper-case DOS names in lower case, "/" in a file name turned into "_", "." and ".." taken out of
// folders, a CP932 trail byte 0x5C taken for a separator), which would hide what the import must
// see and refuse. The folder (extended header 0x02, separators 0xFF as "/") and then the name (the
// name field of levels 0 and 1, or extended header 0x01), each up to a NUL. liblhasa has checked
// that the name and the extended headers lie within the header.
std::string StoredName(const std::uint8_t* raw, std::size_t length, int level) {
    std::string folder;
    std::string file;
    std::size_t at = 0;
    std::size_t field = 2;  // bytes of an extended header's size
    if (level == 0 || level == 1) {
        if (length < kCommonHeaderBytes) return {};
        const std::size_t nameLength = raw[21];
        if (22 + nameLength > length) return {};
        file = CString(raw + 22, nameLength);
        if (level == 0) return file;
        at = raw[0];  // the last two bytes of the base header: the size of the first extended header
    } else if (level == 2) {
        at = 24;
    } else if (level == 3) {
        at = 28;
        field = 4;
    } else {
        return {};
    }
    while (at + field <= length) {
        const std::uint64_t size = field == 4 ? Le32(raw + at) : Le16(raw + at);
        if (size < field + 1 || size > length - at) break;  // 0 ends the chain
        const std::uint8_t* data = raw + at + field + 1;
        const std::size_t dataLength = static_cast<std::size_t>(size) - field - 1;
        if (raw[at + field] == 0x01) file = CString(data, dataLength);
        if (raw[at + field] == 0x02) {
            folder = CString(data, dataLength);
            std::replace(folder.begin(), folder.end(), '\xFF', '/');
        }
        at += static_cast<std::size_t>(size);
    }
    return folder + file;
}

// Whether `head` (the first 22 bytes of a header) starts like an LHA or LArc header.
bool LooksLikeHeader(const std::uint8_t* head) {
    return head[2] == '-' && head[3] == 'l' && (head[4] == 'h' || head[4] == 'z') && head[6] == '-' &&
           head[20] <= 3;
}

bool StoredMethod(const char* method) {
    return std::strcmp(method, "-lh0-") == 0 || std::strcmp(method, "-lz4-") == 0 ||
           std::strcmp(method, "-pm0-") == 0;
}

LHAReader* AsReader(void* reader) {
    return static_cast<LHAReader*>(reader);
}

}  // namespace

LzhArchive::LzhArchive(const fs::path& path) : source_(std::make_unique<Source>()) {
    Source& s = *source_;
    s.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (s.fd < 0) return;
    struct stat st {};
    if (::fstat(s.fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    regular_ = true;
    s.size = static_cast<std::uint64_t>(st.st_size);
    const int flags = ::fcntl(s.fd, F_GETFL);
    if (flags >= 0) ::fcntl(s.fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!StartReader(0)) return;

    std::uint8_t head[kCommonHeaderBytes] = {};
    const bool full = ::pread(s.fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head);
    // liblhasa looks for the first header anywhere in the first 64 KiB, past a self-extractor's
    // code. Only a self-extractor ("MZ") may have one: elsewhere a header found further on means
    // the first one is damaged, and the entries after it are not the whole archive.
    const bool selfExtractor = full && head[0] == 'M' && head[1] == 'Z';
    if (ReadHeader() && (selfExtractor || HeaderWhereExpected())) {
        opened_ = true;
        pending_ = true;
        return;
    }
    if (header_ == nullptr && PassFolderHeader(0, folder_)) {
        opened_ = true;
        pending_ = true;
        return;
    }
    if (full && head[0] != 0 && LooksLikeHeader(head)) {  // an archive, damaged from its first header
        opened_ = true;
        finished_ = true;
        last_ = Damaged(0);
        return;
    }
    error_ = {kBadFormat, "Unrecognized archive format"};
}

LzhArchive::~LzhArchive() {
    StopReader();
    if (source_->fd >= 0) ::close(source_->fd);
}

std::uint64_t LzhArchive::size() const {
    return source_->size;
}
std::uint64_t LzhArchive::consumed() const {
    return source_->position;
}

bool LzhArchive::StartReader(std::uint64_t at) {
    Source& s = *source_;
    s.position = at;
    s.headerStart = at;
    stream_ = lha_input_stream_new(&kSourceType, &s);
    if (stream_ != nullptr) reader_ = lha_reader_new(static_cast<LHAInputStream*>(stream_));
    if (reader_ == nullptr) {
        error_ = {ENOMEM, "展開できません"};
        return false;
    }
    // Folders are only listed here, never made: their entries come as they stand in the archive.
    lha_reader_set_dir_policy(AsReader(reader_), LHA_READER_DIR_PLAIN);
    return true;
}

void LzhArchive::StopReader() {
    header_ = nullptr;
    if (reader_ != nullptr) lha_reader_free(AsReader(reader_));
    if (stream_ != nullptr) lha_input_stream_free(static_cast<LHAInputStream*>(stream_));
    reader_ = nullptr;
    stream_ = nullptr;
}

bool LzhArchive::ReadHeader() {
    source_->headerStart = source_->position;  // moved on by the skip of the last entry's rest
    header_ = lha_reader_next_file(AsReader(reader_));
    reading_ = false;
    ended_ = false;
    decoded_ = 0;
    crc_ = 0;
    return header_ != nullptr;
}

bool LzhArchive::HeaderWhereExpected() const {
    const auto* h = static_cast<const LHAFileHeader*>(header_);
    return source_->position == source_->headerStart + h->raw_data_len;
}

// liblhasa refuses a folder entry whose name holds no folder separator ("sub" rather than "sub\"),
// which other readers take as a folder. Such a header of level 0 is read here and passed over, and
// liblhasa started again after it; false when the header at `at` is none of these.
bool LzhArchive::PassFolderHeader(std::uint64_t at, Entry& entry) {
    const Source& s = *source_;
    if (s.skipWanted != 0 || s.readError != 0 || at >= s.size) return false;
    std::uint8_t raw[2 + 255] = {};
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(s.size - at, sizeof raw));
    if (want < kCommonHeaderBytes + 2 ||
        ::pread(s.fd, raw, want, static_cast<off_t>(at)) != static_cast<ssize_t>(want))
        return false;
    const std::size_t headerBytes = raw[0] + 2u;
    const std::size_t nameLength = raw[21];
    if (std::memcmp(raw + 2, LHA_COMPRESS_TYPE_DIR, 5) != 0 || raw[20] != 0 || headerBytes > want ||
        24 + nameLength > headerBytes)
        return false;
    unsigned sum = 0;
    for (std::size_t i = 2; i < headerBytes; ++i)
        sum += raw[i];
    if ((sum & 0xFFu) != raw[1]) return false;
    const std::uint64_t next = at + headerBytes + Le32(raw + 7);
    if (next > s.size) return false;
    entry.name = DecodeCp932(CString(raw + 22, nameLength));
    if (entry.name.find("\xEF\xBF\xBD") != std::string::npos) return false;
    std::replace(entry.name.begin(), entry.name.end(), '\\', '/');
    entry.regularFile = false;
    entry.size = Le32(raw + 11);
    StopReader();
    if (!StartReader(next)) {
        finished_ = true;
        last_ = Next::Damaged;
    }
    return true;
}

LzhArchive::Next LzhArchive::NextEntry(Entry& entry) {
    if (!opened_) return Next::End;
    if (finished_) return last_;
    if (pending_) {
        pending_ = false;
        if (header_ == nullptr) {  // a folder passed over
            entry = folder_;
            return Next::Entry;
        }
    } else if (!ReadHeader()) {
        if (PassFolderHeader(source_->headerStart, entry)) return Next::Entry;
        return Finish(Ended());
    } else if (!HeaderWhereExpected()) {  // liblhasa started again looked past bytes that are no header
        return Finish(Damaged(source_->headerStart));
    }
    const auto* h = static_cast<const LHAFileHeader*>(header_);
    // liblhasa checks the CRC of a whole header when it holds one; levels 2 and 3 always should.
    if (h->header_level >= 2 && !LHA_FILE_HAVE_EXTRA(h, LHA_FILE_COMMON_CRC)) {
        error_ = {kBadFormat, "LHa header CRC error"};
        return Finish(Next::Damaged);
    }
    entry.name = DecodeCp932(StoredName(h->raw_data, h->raw_data_len, h->header_level));
    if (entry.name.find("\xEF\xBF\xBD") != std::string::npos) {  // U+FFFD: bytes that are no CP932
        error_ = {kBadFormat, "Pathname cannot be converted from CP932 to Unicode."};
        return Finish(Next::Damaged);
    }
    std::replace(entry.name.begin(), entry.name.end(), '\\', '/');
    entry.regularFile = std::strcmp(h->compress_method, LHA_COMPRESS_TYPE_DIR) != 0;
    entry.size = h->length;
    return Next::Entry;
}

LzhArchive::Next LzhArchive::Finish(Next why) {
    finished_ = true;
    last_ = why;
    return why;
}

// Why liblhasa found no further header: the end of the archive (the end of the file, or its end
// mark, a 0 byte) or damage.
LzhArchive::Next LzhArchive::Ended() {
    const Source& s = *source_;
    if (s.skipWanted != 0) {
        error_ = {kBadData, "Truncated input file (needed " + std::to_string(s.skipWanted) + " bytes, only " +
                                std::to_string(s.skipHad) + " available)"};
        return Next::Damaged;
    }
    if (s.readError != 0) {
        error_ = {s.readError, std::string("Error reading file: ") + std::strerror(s.readError)};
        return Next::Damaged;
    }
    return Damaged(s.headerStart);
}

// The header at `at` (or the end mark there) was not read: end, or the damage as error().
LzhArchive::Next LzhArchive::Damaged(std::uint64_t at) {
    const Source& s = *source_;
    if (at >= s.size) return Next::End;
    std::uint8_t head[kCommonHeaderBytes] = {};
    const std::uint64_t left = s.size - at;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof head));
    if (::pread(s.fd, head, want, static_cast<off_t>(at)) != static_cast<ssize_t>(want)) {
        error_ = {errno, std::string("Error reading file: ") + std::strerror(errno)};
        return Next::Damaged;
    }
    if (head[0] == 0) return Next::End;
    if (want == sizeof head && !LooksLikeHeader(head)) {
        error_ = {kBadFormat, "Bad LHa file"};
        return Next::Damaged;
    }
    // A header that would run past the end of the file.
    std::uint64_t headerBytes = 0;
    if (want == sizeof head) headerBytes = head[20] < 2 ? head[0] + 2u : head[20] == 2 ? Le16(head) : 0;
    if (want < sizeof head || headerBytes > left) {
        error_ = {kBadFormat, "Truncated LHa header"};
        return Next::Damaged;
    }
    error_ = {kBadFormat, "Invalid LHa header"};
    return Next::Damaged;
}

std::ptrdiff_t LzhArchive::Fail(std::ptrdiff_t result, int code, std::string message) {
    ended_ = true;
    error_ = {code, std::move(message)};
    return result;
}

std::ptrdiff_t LzhArchive::Read(char* buffer, std::size_t capacity) {
    if (header_ == nullptr || finished_ || ended_ || capacity == 0) return 0;
    auto* h = static_cast<LHAFileHeader*>(header_);
    if (!reading_) {
        reading_ = true;
        source_->cutOff = false;
        if (lha_decoder_for_name(h->compress_method) == nullptr)
            return Fail(kEntryDamaged, kBadFormat,
                        "Unsupported lzh compression method " + std::string(h->compress_method));
        // MacLHA's entries may start with a MacBinary header, which liblhasa would take off what it
        // hands out; the data stays whole here, as the header's length and CRC count it.
        if (h->os_type == LHA_OS_TYPE_MACOS) h->os_type = LHA_OS_TYPE_UNKNOWN;
    }
    const std::size_t n = lha_reader_read(AsReader(reader_), buffer, capacity);
    if (n > 0) {
        decoded_ += n;
        crc_ = Crc16(crc_, buffer, n);
        return static_cast<std::ptrdiff_t>(n);
    }
    if (source_->readError != 0)
        return Fail(kArchiveDamaged, source_->readError,
                    std::string("Error reading file: ") + std::strerror(source_->readError));
    // Data cut off by the end of the file: whatever came out of it, nothing after it can be read.
    if (source_->cutOff)
        return Fail(kArchiveDamaged, kBadFormat,
                    StoredMethod(h->compress_method) ? "Truncated LHa file data" : "Truncated LHa file body");
    if (decoded_ != h->length) return Fail(kEntryDamaged, kBadData, "Bad lzh data");
    if (crc_ != h->crc) return Fail(kEntryDamaged, kBadData, "LHa data CRC error");
    ended_ = true;
    return 0;
}

}  // namespace lunavel
