#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/analysis/form.h"

// The race grid's cell of one of a runner's last three races, made from its horse line.
namespace lunavel {

// The cell of past race i (0 = the last race run … 2) of a CP932 horse line, with the surface,
// distance and counting `form` decoded from the same line (BuildBachu): date, class, jockey and
// weight, popularity; surface, distance, course, time, finish, the other horse and the margin; pace,
// first and last times, the passing order (red where the race decides the running style), runners and
// horse number, in three lines joined by "<BR>". Empty for a race of an unknown course.
std::string PastRaceCell(std::string_view umaLine, std::size_t i, const TBachu& form);

}  // namespace lunavel
