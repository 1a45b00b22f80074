#pragma once

#include <string>
#include <string_view>

#include "core/data/race_day.h"

namespace lunavel {

// Derives every display text of a race from its CP932 header line into `race` (whose four stored
// fields are already set). Never throws: fields that are not numbers count as 0.
void DeriveRaceFields(std::string_view line, RaceHeader& race);

// Abbreviates a race name (UTF-8): "ジャパンカップ" → "ジャパンＣ".
std::string ShortRaceName(std::string_view name);

}  // namespace lunavel
