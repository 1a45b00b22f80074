#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace lunavel {

// Why an archive or one of its entries could not be read: an errno-like code and the reason, as the
// extraction message lists them (EILSEQ for a damaged or truncated archive, -1 for damaged data).
struct LzhError {
    int code = 0;
    std::string message;
};

// An LZH archive read entry by entry with liblhasa from a regular file opened here: a FIFO or a
// device would block the reader or never end, so it is refused before liblhasa sees it. Every read
// stays within the size the file had when it was opened.
class LzhArchive {
public:
    // Opens the archive and reads its first header: an archive without one (not an LZH archive, or
    // one that is empty or damaged from its start) is not opened.
    explicit LzhArchive(const std::filesystem::path& path);
    ~LzhArchive();
    LzhArchive(const LzhArchive&) = delete;
    LzhArchive& operator=(const LzhArchive&) = delete;

    // False when the path is no regular file that could be opened (regular() is then false too),
    // when memory ran out (error().code ENOMEM) or when it holds no LZH archive (error()).
    bool opened() const { return opened_; }
    bool regular() const { return regular_; }
    // The file's size when it was opened, and how much of it has been read or passed over.
    std::uint64_t size() const;
    std::uint64_t consumed() const;

    struct Entry {
        // The stored folder and file name, decoded from CP932 to UTF-8, DOS separators ("\") as "/".
        std::string name;
        // A file with data of its own: not a folder or a link (the "-lhd-" method).
        bool regularFile = true;
        // The size of the data as the header declares it. The data read never exceeds it.
        std::uint64_t size = 0;
    };
    enum class Next { Entry, End, Damaged };
    // Moves to the next entry, passing over what is left of the current one's data. Damaged (with
    // error()) when its header cannot be read, holds no CRC of itself (levels 2 and 3) or a name
    // that is no CP932, or when the data before it is cut off: the archive ends there.
    Next NextEntry(Entry& entry);

    // Reads the current entry's data: the number of bytes put in `buffer` (at most `capacity`), 0
    // at its end once the length and CRC of the header matched, kEntryDamaged (error() says why; the
    // next entry may still be read) or kArchiveDamaged (nothing more can be read).
    static constexpr std::ptrdiff_t kEntryDamaged = -1;
    static constexpr std::ptrdiff_t kArchiveDamaged = -2;
    std::ptrdiff_t Read(char* buffer, std::size_t capacity);

    const LzhError& error() const { return error_; }

    struct Source;  // the file, as liblhasa's input stream reads it

private:
    std::ptrdiff_t Fail(std::ptrdiff_t result, int code, std::string message);
    bool StartReader(std::uint64_t at);
    void StopReader();
    bool ReadHeader();
    bool HeaderWhereExpected() const;
    bool PassFolderHeader(std::uint64_t at, Entry& entry);
    Next Ended();
    Next Damaged(std::uint64_t at);
    Next Finish(Next why);

    std::unique_ptr<Source> source_;
    void* stream_ = nullptr;  // LHAInputStream
    void* reader_ = nullptr;  // LHAReader
    void* header_ = nullptr;  // LHAFileHeader of the current entry, owned by the reader
    bool opened_ = false;
    bool regular_ = false;
    bool pending_ = false;   // the first header (or folder_) is read but not yet handed out
    Entry folder_;           // a folder entry that liblhasa refuses, read and passed over here
    bool finished_ = false;  // no further header: `last_` says why
    Next last_ = Next::End;
    bool reading_ = false;  // the current entry's data has been started
    bool ended_ = false;    // the current entry's data has been read to its end or failed
    std::uint64_t decoded_ = 0;
    std::uint16_t crc_ = 0;
    LzhError error_;
};

}  // namespace lunavel
