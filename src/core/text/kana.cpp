#include "core/text/kana.h"

#include <array>
#include <cstddef>

#include "core/text/cp932.h"

namespace lunavel {

namespace {

// The 37 half-width signs and their full-width partners, position by position.
constexpr std::array<std::uint8_t, 37> kHalfSigns = {
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x3D, 0x60, 0x7C,
    0x2D, 0x5E, 0x5C, 0x7E, 0x7B, 0x40, 0x5B, 0x2B, 0x2A, 0x7D, 0x3B, 0x3A, 0x5D,
    0x3C, 0x3E, 0x3F, 0x5F, 0xA4, 0xA1, 0xA5, 0x2C, 0x2E, 0x2F, 0xB0,
};
constexpr std::array<std::uint16_t, 37> kFullSigns = {
    0x8140, 0x8149, 0x8168, 0x8194, 0x8190, 0x8193, 0x8195, 0x8166, 0x8169, 0x816A, 0x8181, 0x8165, 0x8162,
    0x817C, 0x814F, 0x818F, 0x8150, 0x816F, 0x8197, 0x8175, 0x817B, 0x8196, 0x8170, 0x8147, 0x8146, 0x8176,
    0x8183, 0x8184, 0x8148, 0x8151, 0x8141, 0x8142, 0x8145, 0x8143, 0x8144, 0x815E, 0x815B,
};

constexpr std::uint8_t kVoicedMark = 0xDE;            // ﾞ
constexpr std::uint8_t kSemiVoicedMark = 0xDF;        // ﾟ
constexpr std::uint16_t kJisVoicedMark = 0x212B;      // ゛
constexpr std::uint16_t kJisSemiVoicedMark = 0x212C;  // ゜

// JIS row-5 cell of the half-width kana 0xA6-0xDD (0 for ｰ 0xB0, which is a sign, not a kana).
constexpr std::array<std::uint8_t, 56> kKanaCell = {
    0x72, 0x21, 0x23, 0x25, 0x27, 0x29, 0x63, 0x65, 0x67, 0x43,  // ｦ ｧ ｨ ｩ ｪ ｫ ｬ ｭ ｮ ｯ
    0x00, 0x22, 0x24, 0x26, 0x28, 0x2A,                          // ｰ ｱ ｲ ｳ ｴ ｵ
    0x2B, 0x2D, 0x2F, 0x31, 0x33, 0x35, 0x37, 0x39, 0x3B, 0x3D,  // ｶ ｷ ｸ ｹ ｺ ｻ ｼ ｽ ｾ ｿ
    0x3F, 0x41, 0x44, 0x46, 0x48, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E,  // ﾀ ﾁ ﾂ ﾃ ﾄ ﾅ ﾆ ﾇ ﾈ ﾉ
    0x4F, 0x52, 0x55, 0x58, 0x5B, 0x5E, 0x5F, 0x60, 0x61, 0x62,  // ﾊ ﾋ ﾌ ﾍ ﾎ ﾏ ﾐ ﾑ ﾒ ﾓ
    0x64, 0x66, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6F, 0x73,  // ﾔ ﾕ ﾖ ﾗ ﾘ ﾙ ﾚ ﾛ ﾜ ﾝ
};

// Half-width form of the kana cells 0x21-0x76 of JIS rows 4 and 5: byte 0xA6 + (v mod 56) followed by
// nothing, ﾞ or ﾟ as v div 56 is 0, 1 or 2. ヮ ヰ ヱ ヲ ヵ ヶ have no half-width form and take the
// nearest kana; ヲ becomes ｵ, not ｦ, on purpose.
constexpr std::uint8_t V(std::uint8_t halfWidth, int mark) {
    return static_cast<std::uint8_t>(halfWidth - 0xA6 + 56 * mark);
}
constexpr std::array<std::uint8_t, 0x56> kHalfKana = {
    V(0xA7, 0), V(0xB1, 0), V(0xA8, 0), V(0xB2, 0), V(0xA9, 0), V(0xB3, 0), V(0xAA, 0), V(0xB4, 0),  // ァ-エ
    V(0xAB, 0), V(0xB5, 0),  // ォ オ
    V(0xB6, 0), V(0xB6, 1), V(0xB7, 0), V(0xB7, 1), V(0xB8, 0), V(0xB8, 1), V(0xB9, 0), V(0xB9, 1),  // カ-ゲ
    V(0xBA, 0), V(0xBA, 1), V(0xBB, 0), V(0xBB, 1), V(0xBC, 0), V(0xBC, 1), V(0xBD, 0), V(0xBD, 1),  // コ-ズ
    V(0xBE, 0), V(0xBE, 1), V(0xBF, 0), V(0xBF, 1), V(0xC0, 0), V(0xC0, 1), V(0xC1, 0), V(0xC1, 1),  // セ-ヂ
    V(0xAF, 0), V(0xC2, 0), V(0xC2, 1), V(0xC3, 0), V(0xC3, 1), V(0xC4, 0), V(0xC4, 1),  // ッ-ド
    V(0xC5, 0), V(0xC6, 0), V(0xC7, 0), V(0xC8, 0), V(0xC9, 0),                          // ナ-ノ
    V(0xCA, 0), V(0xCA, 1), V(0xCA, 2), V(0xCB, 0), V(0xCB, 1), V(0xCB, 2), V(0xCC, 0), V(0xCC, 1),  // ハ-ブ
    V(0xCC, 2), V(0xCD, 0), V(0xCD, 1), V(0xCD, 2), V(0xCE, 0), V(0xCE, 1), V(0xCE, 2),  // プ-ポ
    V(0xCF, 0), V(0xD0, 0), V(0xD1, 0), V(0xD2, 0), V(0xD3, 0),                          // マ-モ
    V(0xAC, 0), V(0xD4, 0), V(0xAD, 0), V(0xD5, 0), V(0xAE, 0), V(0xD6, 0),              // ャ-ヨ
    V(0xD7, 0), V(0xD8, 0), V(0xD9, 0), V(0xDA, 0), V(0xDB, 0),                          // ラ-ロ
    V(0xDC, 0), V(0xDC, 0), V(0xB2, 0), V(0xB4, 0), V(0xB5, 0), V(0xDD, 0), V(0xB3, 1),  // ヮ-ヴ
    V(0xB6, 0), V(0xB9, 0),                                                              // ヵ ヶ
};

bool IsAsciiAlnum(std::uint8_t b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// ｶ-ﾄ and ﾊ-ﾎ: the kana whose voiced forms are the following JIS cells.
bool TakesVoicedCell(std::uint8_t b) {
    return (b >= 0xB6 && b <= 0xC4) || (b >= 0xCA && b <= 0xCE);
}

void AppendWord(std::string& out, std::uint16_t code) {
    out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
}

std::uint8_t ByteAt(std::string_view s, std::size_t i) {
    return static_cast<std::uint8_t>(s[i]);
}

}  // namespace

std::string ToZenkaku(std::string_view sjis) {
    std::string out;
    out.reserve(sjis.size() * 2);
    std::size_t i = 0;
    while (i < sjis.size()) {
        const std::uint8_t b = ByteAt(sjis, i);
        if (IsAsciiAlnum(b)) {
            AppendWord(out, JisToSjis(static_cast<std::uint16_t>(0x2300 + b)));
            ++i;
        } else if (IsCp932LeadByte(b)) {
            out += sjis.substr(i, 2);
            i += 2;
        } else if ((b >= 0xA6 && b <= 0xAF) || (b >= 0xB1 && b <= 0xDD)) {
            const std::uint8_t cell = kKanaCell[b - 0xA6];
            const std::uint8_t next = i + 1 < sjis.size() ? ByteAt(sjis, i + 1) : 0;
            const bool marked = next == kVoicedMark || next == kSemiVoicedMark;
            if (marked && TakesVoicedCell(b)) {
                const int step = next == kVoicedMark ? 1 : 2;
                AppendWord(out, JisToSjis(static_cast<std::uint16_t>(0x2500 + cell + step)));
            } else {
                AppendWord(out, JisToSjis(static_cast<std::uint16_t>(0x2500 + cell)));
                if (marked)
                    AppendWord(out, JisToSjis(next == kVoicedMark ? kJisVoicedMark : kJisSemiVoicedMark));
            }
            i += marked ? 2 : 1;
        } else {
            const std::uint16_t sign = ZenkakuSymbol(b);
            if (sign != 0) {
                AppendWord(out, sign);
            } else {
                out += static_cast<char>(b);
            }
            ++i;
        }
    }
    return out;
}

std::string ToHankaku(std::string_view sjis) {
    std::string out;
    out.reserve(sjis.size());
    std::size_t i = 0;
    while (i < sjis.size()) {
        const std::uint8_t lead = ByteAt(sjis, i);
        if (!IsCp932LeadByte(lead)) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // A lead byte cut off at the end is read with 0x40 as its second byte.
        const bool complete = i + 1 < sjis.size();
        const std::uint8_t trail = complete ? ByteAt(sjis, i + 1) : 0x40;
        const auto c = static_cast<std::uint16_t>(lead << 8 | trail);
        const std::uint16_t jis = SjisToJis(c);
        const int row = jis >> 8;
        const int cell = jis & 0xFF;
        if (row == 0x24 || row == 0x25) {
            if (cell < 0x21 || cell > 0x76) {
                // No kana there: the lead byte stands alone and the next byte is read on its own.
                out += static_cast<char>(lead);
                ++i;
                continue;
            }
            const std::uint8_t v = kHalfKana[static_cast<std::size_t>(cell - 0x21)];
            out += static_cast<char>(0xA6 + v % 56);
            if (v / 56 == 1) out += static_cast<char>(kVoicedMark);
            if (v / 56 == 2) out += static_cast<char>(kSemiVoicedMark);
        } else {
            std::size_t sign = 0;
            while (sign < kFullSigns.size() && kFullSigns[sign] != c)
                ++sign;
            if (sign < kFullSigns.size()) {
                out += static_cast<char>(kHalfSigns[sign]);
            } else if (row == 0x23) {
                out += static_cast<char>(cell);
            } else {
                // Unchanged; the made-up second byte of a cut character is not written.
                out += sjis.substr(i, 2);
            }
        }
        i += 2;
    }
    return out;
}

std::string ToZenkakuUtf8(std::string_view utf8) {
    return DecodeCp932(ToZenkaku(EncodeCp932(utf8)));
}

std::string ToHankakuUtf8(std::string_view utf8) {
    return DecodeCp932(ToHankaku(EncodeCp932(utf8)));
}

std::uint16_t JisToSjis(std::uint16_t jis) {
    const int row = jis >> 8;
    const int cell = jis & 0xFF;
    int lead = ((row + 1) >> 1) + 0x70;
    if (lead >= 0xA0) lead += 0x40;
    int trail = 0;
    if (row & 1) {
        trail = cell + 0x1F;
        if (trail >= 0x7F) ++trail;
    } else {
        trail = cell + 0x7E;
    }
    return static_cast<std::uint16_t>(((lead & 0xFF) << 8) | (trail & 0xFF));
}

std::uint16_t SjisToJis(std::uint16_t sjis) {
    const int lead = sjis >> 8;
    const int trail = sjis & 0xFF;
    int row = (lead - (lead >= 0xE0 ? 0xB0 : 0x70)) << 1;
    int cell = 0;
    if (trail < 0x9F) {
        --row;
        cell = trail - 0x1F;
        if (trail >= 0x80) --cell;
    } else {
        cell = trail - 0x7E;
    }
    return static_cast<std::uint16_t>(((row & 0xFF) << 8) | (cell & 0xFF));
}

std::string WordToStr(std::uint16_t code) {
    std::string out;
    AppendWord(out, code);
    return out;
}

// A missing second byte counts as 0, so a one-byte text gives its byte in the high half.
std::uint16_t StrToWord(std::string_view s) {
    const int high = s.empty() ? 0 : ByteAt(s, 0);
    const int low = s.size() < 2 ? 0 : ByteAt(s, 1);
    return static_cast<std::uint16_t>(high << 8 | low);
}

std::uint16_t ZenkakuSymbol(std::uint8_t byte) {
    for (std::size_t i = 0; i < kHalfSigns.size(); ++i) {
        if (kHalfSigns[i] == byte) return kFullSigns[i];
    }
    return 0;
}

}  // namespace lunavel
