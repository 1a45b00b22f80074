#pragma once

#include <string>
#include <vector>

#include "core/card/race_analysis.h"

// What the printed race carries besides its grid.
namespace lunavel {

// The title block of the printed race, one text per line: the two titles, an empty line, the
// front-runner line, an empty line; then, when the race has a ◎, the bet lines: 馬連 and 馬単 side by
// side (each column padded to 32 CP932 bytes), an empty line, and the 3連複 or 3連単 formation, with the
// 3連単 formation as a second column when a race above 8 offers it.
std::vector<std::string> PrintTitleLines(const RaceAnalysis& race);

// The grid columns the print shows: 印 … 2走前, and 3走前 when it is shown on screen.
int PrintedColumnCount(bool show3Sou);

}  // namespace lunavel
