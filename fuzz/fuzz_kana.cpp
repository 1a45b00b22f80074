// The kana conversions on arbitrary bytes: the CP932 rules, the UTF-8 wrappers and the JIS/Shift-JIS
// arithmetic. Input: any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/text/kana.h"

using namespace lunavel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string zen = ToZenkaku(bytes);
    const std::string han = ToHankaku(bytes);
    (void)ToHankaku(zen);
    (void)ToZenkaku(han);
    (void)ToZenkakuUtf8(bytes);
    (void)ToHankakuUtf8(bytes);
    if (size >= 2) {
        const std::uint16_t word = StrToWord(bytes);
        if (WordToStr(word) != bytes.substr(0, 2)) std::abort();
        (void)SjisToJis(word);
        // Every JIS X 0208 code (row and cell 0x21 … 0x7E) goes to Shift-JIS and back unchanged.
        const int row = word >> 8;
        const int cell = word & 0xFF;
        if (row >= 0x21 && row <= 0x7E && cell >= 0x21 && cell <= 0x7E && SjisToJis(JisToSjis(word)) != word)
            std::abort();
    }
    for (std::size_t i = 0; i < size; ++i)
        (void)ZenkakuSymbol(data[i]);
    return 0;
}
