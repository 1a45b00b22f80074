#pragma once

#include <string>
#include <string_view>

namespace lunavel {

// A fixed-width field of a record line: 1-based byte position and byte length of the CP932 line.
struct Field {
    int pos;
    int len;
};

// The raw bytes of a field; a field past the end of a short line is shorter or empty, never an error.
std::string_view CutField(std::string_view line, Field field);

// The field decoded from CP932 to UTF-8, as stored (blanks kept). A double-byte character cut in
// half at the field's edge decodes as U+FFFD.
std::string FieldText(std::string_view line, Field field);

// The field decoded and stripped of leading and trailing blanks (bytes up to 0x20), as name fields
// are read.
std::string FieldName(std::string_view line, Field field);

}  // namespace lunavel
