#include "core/data/fields.h"

#include "core/text/cp932.h"

namespace lunavel {

std::string_view CutField(std::string_view line, Field field) {
    if (field.pos < 1 || field.len <= 0) return {};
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

std::string_view TrimBlanks(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20)
        --end;
    return text.substr(begin, end - begin);
}

}  // namespace lunavel
