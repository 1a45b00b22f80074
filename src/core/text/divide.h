#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lunavel {

using TArrStr = std::vector<std::string>;

// Splits a text at every delimiter byte (and at NUL bytes): k delimiters give k + 1 fields, empty
// ones included; nothing is trimmed. TDivide("a,,b", ',').GetItems() == {"a", "", "b"}.
class TDivide {
public:
    TDivide(std::string_view text, char delimiter);
    int Count() const { return static_cast<int>(items_.size()); }
    const TArrStr& GetItems() const { return items_; }

private:
    TArrStr items_;
};

}  // namespace lunavel
