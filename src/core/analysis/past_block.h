#pragma once

#include <string>
#include <string_view>

#include "core/data/fields.h"
#include "core/data/layout.h"

namespace lunavel {

// One past race of a horse line, i = 1 (the last race run) … 5: its fields at the block's positions.
// The line must outlive the block.
class PastBlock {
public:
    PastBlock(std::string_view line, int i) : line_(line), i_(i) {}

    // Raw CP932 bytes of the field `f`, given at PastRace1's positions.
    std::string_view Raw(Field f) const { return CutField(line_, layout::PastField(f, i_)); }
    // The field decoded to UTF-8, blanks kept.
    std::string Text(Field f) const { return FieldText(line_, layout::PastField(f, i_)); }
    // The field as a number; 0 when it is not one.
    int Number(Field f) const;

    std::string CourseCode() const { return Text(layout::Past::CourseCode); }
    // "障", "芝", "ダ" or empty.
    std::string Surface() const;
    int Finish() const { return Number(layout::Past::Finish); }

private:
    std::string_view line_;
    int i_;
};

}  // namespace lunavel
