/*
 * Converts between CP932 and UTF-8 through iconv and measures UTF-8 text in CP932 bytes. Each
 * direction keeps one iconv handle per thread, opened on first use and reset before each
 * conversion; pure ASCII skips iconv, and a handle that failed to open makes the converter return
 * its input unchanged. Widths count ASCII and half-width katakana as one byte and everything else
 * as two.
 */
#include "core/text/cp932.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>

#include <iconv.h>
#include <langinfo.h>

namespace lunavel {

namespace {

// One converter per direction and thread: opening iconv is far dearer than converting a field.
class Converter {
public:
    // iconv_open reports failure as (iconv_t)-1; it is kept so valid() can test it and the
    // destructor closes only a real handle. Copying is deleted so a handle is never closed twice.
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (valid()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const {
        // Runs each time the handle is handed out, so state left by an earlier conversion on this
        // thread cannot affect the next.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // reset shift state
        return cd_;
    }

private:
    iconv_t cd_;
};

iconv_t Decoder() {
    // Built on the first call in each thread; if opening failed, every later call in that thread
    // also gets nullptr.
    thread_local Converter converter("UTF-8", "CP932");
    return converter.valid() ? converter.get() : nullptr;
}

iconv_t Encoder() {
    thread_local Converter converter("CP932", "UTF-8");
    return converter.valid() ? converter.get() : nullptr;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kCp932Question = "\x81\x48";    // ？

bool IsAscii(std::string_view s) {
    for (const char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Converts with `cd`, appending `replacement` for each input step that does not convert.
std::string Convert(iconv_t cd, std::string_view input, std::string_view replacement, bool utf8Input) {
    std::string out;
    out.reserve(input.size() * 3 / 2 + 4);
    char buffer[1024];
    const char* in = input.data();
    std::size_t inLeft = input.size();
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t rc = iconv(cd, const_cast<char**>(&in), &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (rc != static_cast<std::size_t>(-1)) break;
        // E2BIG only means the buffer filled: the output is already appended and the loop converts
        // the rest.
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL: skip the offending unit and go on.
        out += replacement;
        std::size_t skip = 1;
        // CP932 input skips one byte; UTF-8 input skips the whole character, clamped to what is
        // left so a truncated last character cannot run past the end.
        if (utf8Input) skip = Utf8CharLength(static_cast<unsigned char>(*in));
        if (skip > inLeft) skip = inLeft;
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

}  // namespace

std::string DecodeCp932(std::string_view bytes) {
    if (IsAscii(bytes)) return std::string(bytes);
    iconv_t cd = Decoder();
    // Without a converter the bytes come back undecoded, so the result need not be UTF-8.
    if (cd == nullptr) return std::string(bytes);
    return Convert(cd, bytes, kReplacement, false);
}

std::string EncodeCp932(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    iconv_t cd = Encoder();
    if (cd == nullptr) return std::string(utf8);
    return Convert(cd, utf8, kCp932Question, true);
}

namespace {

// CP932 width of the UTF-8 character at s[i], and its UTF-8 length in `len`.
std::size_t CharWidth(std::string_view s, std::size_t i, std::size_t& len) {
    const auto lead = static_cast<unsigned char>(s[i]);
    len = Utf8CharLength(lead);
    // len is clamped to the bytes left, so len == 3 below guarantees s[i + 1] and s[i + 2] exist.
    if (len > s.size() - i) len = s.size() - i;
    if (lead < 0x80) return 1;
    // Half-width katakana U+FF61..U+FF9F: EF BD A1..EF BD BF, EF BE 80..EF BE 9F.
    if (len == 3 && lead == 0xEF) {
        const auto b1 = static_cast<unsigned char>(s[i + 1]);
        const auto b2 = static_cast<unsigned char>(s[i + 2]);
        if ((b1 == 0xBD && b2 >= 0xA1) || (b1 == 0xBE && b2 <= 0x9F)) return 1;
    }
    // Any other lead, a stray byte or a four-byte character counts 2, the width of the "？"
    // EncodeCp932 writes for what it cannot convert.
    return 2;
}

}  // namespace

std::size_t Cp932Width(std::string_view utf8) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t len = 0;
        width += CharWidth(utf8, i, len);
        i += len;
    }
    return width;
}

std::string Cp932Left(std::string_view utf8, std::size_t bytes) {
    std::size_t width = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t len = 0;
        const std::size_t w = CharWidth(utf8, i, len);
        // Stops at the first character that would overflow even if a narrower one follows: "東京都ｱ"
        // with 5 ends after "東京", though "ｱ" alone would fit.
        if (width + w > bytes) break;
        width += w;
        i += len;
    }
    return std::string(utf8.substr(0, i));
}

std::size_t Utf8CharLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

std::vector<std::string_view> Utf8Characters(std::string_view utf8) {
    std::vector<std::string_view> chars;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t length =
            std::min(Utf8CharLength(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        chars.push_back(utf8.substr(i, length));
        i += length;
    }
    return chars;
}

bool IsCp932LeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool EnsureUtf8Locale() {
    const char* current = std::setlocale(LC_CTYPE, "");
    // Only the exact codeset name "UTF-8" counts; otherwise the fallbacks are tried in order and
    // the first one setlocale accepts is kept without checking its codeset.
    if (current != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return true;
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
        if (std::setlocale(LC_CTYPE, name) != nullptr) return true;
    }
    return false;
}

}  // namespace lunavel
