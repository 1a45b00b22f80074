/*
 * Builds the text block printed above a race's grid, and counts the grid columns the print
 * carries. PrintTitleLines starts with the race's titles and the front-runner line, then lays the
 * bet panel's label texts out as side-by-side cells, each padded by Padded to one fixed column
 * width. Axis builds one axis-and-partners cell from two label indices. PrintedColumnCount picks
 * the last printed column by whether 3走前 is shown.
 */
#include "core/views/print.h"

#include "core/betting/bets.h"
#include "core/card/race_card.h"
#include "core/text/strings.h"

namespace lunavel {

namespace {

// Width of one printed cell, measured in the units PadRight pads to; each bet line joins two such
// cells side by side.
constexpr std::size_t kColumnBytes = 32;

std::string Padded(const std::string& text) {
    return PadRight(text, kColumnBytes);
}

std::string Axis(const BetPanel& panel, std::size_t axis, std::size_t partners) {
    // The axis label goes through PadLeft to width 2 so that one-digit labels line up under each
    // other, then 軸⇒ and the partner label follow.
    return Padded(PadLeft(panel.labelText[axis], 2) + "軸⇒" + panel.labelText[partners]);
}

}  // namespace

std::vector<std::string> PrintTitleLines(const RaceAnalysis& race) {
    std::vector<std::string> lines{race.header.RaceTitle1, race.header.RaceTitle2, "",
                                   NigeText(race.nigeCount), ""};
    // Without a first marked horse the lines end after the five heading lines: the two titles, an
    // empty line, the NigeText line and an empty line.
    if (race.MarkedHorses[0] <= 0) return lines;

    const BetPanel& panel = race.panel;
    const auto& label = panel.labelText;
    lines.push_back(Padded("馬連(流し) 買い目数" + label[0]) + Padded("馬単(流し) 買い目数" + label[5]));
    lines.push_back(Axis(panel, 1, 2) + Axis(panel, 6, 7));
    lines.push_back(Axis(panel, 3, 4) + Axis(panel, 8, 9));
    lines.emplace_back();
    std::vector<std::string> formation{Padded(label[18] + "(ﾌｫｰﾒｰｼｮﾝ) 買い目数" + label[10]),
                                       Padded("1着⇒" + label[11]), Padded("2着⇒" + label[12]),
                                       Padded("3着⇒" + label[13])};
    // The second formation column is added only when both hold; otherwise each of the four
    // formation lines stays a single padded cell.
    if (IsTrifectaRace(race.raceNumber) && panel.labelVisible[14]) {
        formation[0] += Padded("3連単(ﾌｫｰﾒｰｼｮﾝ) 買い目数" + label[14]);
        formation[1] += Padded("1着⇒" + label[16]);
        formation[2] += Padded("2着⇒" + label[15]);
        formation[3] += Padded("3着⇒" + label[17]);
    }
    lines.insert(lines.end(), formation.begin(), formation.end());
    return lines;
}

int PrintedColumnCount(bool show3Sou) {
    // The enum value of the last printed column plus one gives the count.
    return static_cast<int>(show3Sou ? GridColumn::Past3 : GridColumn::Past2) + 1;
}

}  // namespace lunavel
