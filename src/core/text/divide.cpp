#include "core/text/divide.h"

#include <utility>

namespace lunavel {

// Byte-wise on purpose: the texts split here are comma-separated, and "," never occurs inside a
// double-byte character. A NUL byte separates fields just like the delimiter.
TDivide::TDivide(std::string_view text, char delimiter) {
    std::string field;
    for (const char c : text) {
        if (c == delimiter || c == '\0') {
            items_.push_back(std::move(field));
            field.clear();
        } else {
            field += c;
        }
    }
    items_.push_back(std::move(field));
}

}  // namespace lunavel
