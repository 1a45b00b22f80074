/*
 * Reads a past block's field text as a number, and its jump and turf flags as a surface label.
 */
#include "core/analysis/past_block.h"

#include "core/text/codes.h"
#include "core/text/strings.h"

namespace lunavel {

int PastBlock::Number(Field f) const {
    return StrToIntDef0(Text(f));
}

std::string PastBlock::Surface() const {
    return SurfaceOf(Text(layout::Past::JumpFlag), Text(layout::Past::TurfFlag));
}

}  // namespace lunavel
