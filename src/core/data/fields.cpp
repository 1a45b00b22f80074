/*
 * Cuts fixed-width byte fields from CP932 lines by 1-based position and decodes them to UTF-8.
 */
#include "core/data/fields.h"

#include "core/text/cp932.h"
#include "core/text/strings.h"

namespace lunavel {

std::string_view CutField(std::string_view line, Field field) {
    if (field.pos < 1 || field.len <= 0) return {};
    // With pos 3 and len 4 on a 5-byte line, start is 2 and substr clamps to the 3 bytes left.
    const auto start = static_cast<std::size_t>(field.pos - 1);
    if (start >= line.size()) return {};
    return line.substr(start, static_cast<std::size_t>(field.len));
}

std::string FieldText(std::string_view line, Field field) {
    return DecodeCp932(CutField(line, field));
}

std::string FieldName(std::string_view line, Field field) {
    return DecodeCp932(TrimBlanks(CutField(line, field)));
}

}  // namespace lunavel
