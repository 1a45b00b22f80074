#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/cp932.h"
#include "core/text/kana.h"

namespace lunavel {
namespace {

struct Case {
    std::string_view input;
    std::string_view expected;
};

TEST(Kana, ToZenkaku) {
    const Case cases[] = {
        {"ｶﾞｷﾞﾊﾟ", "ガギパ"}, {"ｳﾞ", "ウ゛"},  // no voiced cell of its own: the full-width mark follows
        {"ﾅﾟ", "ナ゜"},       {"ｶﾟ", "キ"},    // the cell after the voiced one
        {"ﾎﾟﾎﾞﾎ", "ポボホ"},  {"ｦｧｯｰ", "ヲァッー"}, {"ﾜﾝ", "ワン"},      {"SS", "ＳＳ"}, {"az09", "ａｚ０９"},
        {"[A]", "「Ａ」"},    {"\\~ ", "￥￣　"},   {"｡､･", "。、・"},   {"｢｣", "｢｣"},  // no partners
        {"ﾞ", "ﾞ"},           {"ﾟﾞ", "ﾟﾞ"},         {"東京1", "東京１"}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToZenkakuUtf8(c.input), c.expected) << c.input;

    // Bytes no CP932 text holds pass through; a lead byte at the very end is copied alone.
    EXPECT_EQ(ToZenkaku("\x80\xA0\xFF"), "\x80\xA0\xFF");
    EXPECT_EQ(ToZenkaku("a\x93"), "\x82\x81\x93");
}

TEST(Kana, ToHankaku) {
    const Case cases[] = {
        {"ガンバレ", "ｶﾞﾝﾊﾞﾚ"},
        {"がんばれ", "ｶﾞﾝﾊﾞﾚ"},
        {"パピプペポ", "ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ"},
        {"ヲ", "ｵ"},
        {"ヮヰヱヵヶヴ", "ﾜｲｴｶｹｳﾞ"},
        {"ＡＢＣ１２３ａｚ", "ABC123az"},
        {"漢字", "漢字"},
        {"「」", "[]"},
        {"　ー、。・￥", " ｰ､｡･\\"},
        {"①ｱA", "①ｱA"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToHankakuUtf8(c.input), c.expected) << c.input;
}

TEST(Kana, ToHankakuOddBytes) {
    // A lead byte cut off at the end is read with 0x40 as its second byte.
    EXPECT_EQ(ToHankaku("\x81"), " ");       // 0x8140 is the full-width blank
    EXPECT_EQ(ToHankaku("A\x83"), "A\xA7");  // 0x8340 is ァ
    EXPECT_EQ(ToHankaku("\x88"), "\x88");    // no conversion: nothing is made up for the cut byte
    // Row 5 cell 0x77 (0x8397) has no kana: only the lead byte goes, 0x97 then leads the next pair.
    EXPECT_EQ(ToHankaku("\x83\x97\x83J"), "\x83\x97\x83J");
    EXPECT_EQ(ToHankaku("\x83\x97\x83\x4A\x83\x4A"), "\x83\x97\x83\x4A\xB6");
}

TEST(Kana, HalfAndFullWidthKanaRoundTrip) {
    // Every half-width kana comes back from its full-width form, except ｦ, which returns as ｵ.
    for (int b = 0xA6; b <= 0xDD; ++b) {
        if (b == 0xB0) continue;  // ｰ is a sign
        const std::string half(1, static_cast<char>(b));
        const std::string expected = b == 0xA6 ? "\xB5" : half;
        EXPECT_EQ(ToHankaku(ToZenkaku(half)), expected) << std::hex << b;
    }
    // Every katakana cell with a half-width form of its own comes back whole; hiragana halves alike.
    for (int cell = 0x21; cell <= 0x76; ++cell) {
        const std::string katakana = WordToStr(JisToSjis(static_cast<std::uint16_t>(0x2500 + cell)));
        const std::string half = ToHankaku(katakana);
        if (cell <= 0x73) {
            const std::string hiragana = WordToStr(JisToSjis(static_cast<std::uint16_t>(0x2400 + cell)));
            EXPECT_EQ(ToHankaku(hiragana), half) << std::hex << cell;
        }
        const bool ownForm = cell != 0x6E && cell != 0x70 && cell != 0x71 && cell != 0x72 && cell != 0x74 &&
                             cell != 0x75 && cell != 0x76;
        if (ownForm) {
            EXPECT_EQ(ToZenkaku(half), katakana) << std::hex << cell;
        }
    }
}

TEST(Kana, JisAndShiftJisArithmetic) {
    struct Pair {
        std::uint16_t jis;
        std::uint16_t sjis;
    };
    const Pair pairs[] = {
        {0x2121, 0x8140}, {0x2330, 0x824F}, {0x2422, 0x82A0}, {0x2560, 0x8380},  // ム: trail byte skips 0x7F
        {0x2572, 0x8392}, {0x5E7E, 0x9FFC}, {0x5F21, 0xE040}, {0x7E7E, 0xEFFC},
    };
    for (const Pair& p : pairs) {
        EXPECT_EQ(JisToSjis(p.jis), p.sjis) << std::hex << p.jis;
        EXPECT_EQ(SjisToJis(p.sjis), p.jis) << std::hex << p.sjis;
    }
    for (int row = 0x21; row <= 0x7E; ++row) {
        for (int cell = 0x21; cell <= 0x7E; ++cell) {
            const auto jis = static_cast<std::uint16_t>(row << 8 | cell);
            const std::uint16_t sjis = JisToSjis(jis);
            const int lead = sjis >> 8;
            const int trail = sjis & 0xFF;
            ASSERT_TRUE((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEF)) << std::hex << jis;
            ASSERT_TRUE(trail >= 0x40 && trail <= 0xFC && trail != 0x7F) << std::hex << jis;
            ASSERT_EQ(SjisToJis(sjis), jis) << std::hex << jis;
        }
    }
}

TEST(Kana, WordsAndSigns) {
    EXPECT_EQ(WordToStr(0x8140), "\x81\x40");
    EXPECT_EQ(StrToWord("\x81\x40x"), 0x8140);
    EXPECT_EQ(StrToWord("A"), 0x4100);
    EXPECT_EQ(StrToWord(""), 0);

    EXPECT_EQ(ZenkakuSymbol('['), 0x8175);
    EXPECT_EQ(ZenkakuSymbol('\\'), 0x818F);
    EXPECT_EQ(ZenkakuSymbol(0xB0), 0x815B);
    EXPECT_EQ(ZenkakuSymbol(0xA2), 0);  // ｢
    EXPECT_EQ(ZenkakuSymbol('A'), 0);
    EXPECT_EQ(ZenkakuSymbol(0xDE), 0);
    int signs = 0;
    for (int b = 0; b < 256; ++b) {
        const std::uint16_t full = ZenkakuSymbol(static_cast<std::uint8_t>(b));
        if (full == 0) continue;
        ++signs;
        EXPECT_EQ(ToHankaku(WordToStr(full)), std::string(1, static_cast<char>(b))) << std::hex << b;
    }
    EXPECT_EQ(signs, 37);
}

}  // namespace
}  // namespace lunavel
