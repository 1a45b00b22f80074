#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/analysis/form.h"
#include "core/analysis/ranking.h"

// Bet proposals of the shown race: the header panel, the bet mode, the four ticket lists and the text
// of the bet detail window.
namespace lunavel {

// What the header panel above the grid shows: its four pictures and its labels 0 … 18.
struct BetPanel {
    std::array<bool, 4> pictureVisible{};
    std::array<bool, 19> labelVisible{};
    std::array<std::string, 19> labelText{};
};

// Ticket lists: each ticket six characters, three two-digit horse numbers; "000000" = none.
struct TicketLists {
    std::vector<std::string> QuinellaTickets;  // 9
    std::vector<std::string> ExactaTickets;    // 10
    std::vector<std::string> TrioTickets;      // 16
    std::vector<std::string> TrifectaTickets;  // 0, 40 or 60
};

// True for race numbers above 8 (3連単 races).
bool IsTrifectaRace(int raceNumber);

// True when the lists hold tickets (the race has marks); "000000" throughout means none.
bool HasTickets(const TicketLists& tickets);

// What the 3連複 / 3連単 proposal is; the values are the stored codes.
enum class BetMode : int {
    Trio = 0,                  // races 1-8: 3連複 formation, 16 tickets
    FirstAorB = 1,             // 3連単: ◎ or ○ first, second and third from all six — 40
    AFirstAndSecond = 2,       // 3連単: ◎ fixed first (20) and ◎ fixed second (20) — 40
    FirstAorBThenASecond = 3,  // 3連単: the 40 of FirstAorB, then the 20 of ◎ fixed second — 60
};

// Horse number as two digits with a leading zero: 3 → "03".
std::string TwoDigits(int horseNumber);

// Sets the panel and the bet mode from the marks. Without marks (`marksPresent` false) every picture
// and label is hidden and the bet mode keeps its value. `runners` give Popularity and PointType by
// horse number - 1.
void SelectBets(bool marksPresent, const MarkedHorseList& marks, const std::vector<TBachu>& runners,
                int raceNumber, BetPanel& panel, BetMode& mode);

// The four ticket lists from the marks, the bet mode and the race number.
TicketLists BuildTickets(const MarkedHorseList& marks, BetMode mode, int raceNumber);

// The lines of the bet detail window's memo.
std::vector<std::string> BetTextLines(const TicketLists& tickets, int raceNumber);

// The memo as one text, lines joined by "\n" (the window shows it; saving writes CR LF).
std::string BetText(const TicketLists& tickets, int raceNumber);

// Proposed file name for saving the bet text: the first 7 CP932 bytes of the label + ".txt".
std::string ProposedBetFileName(std::string_view raceLabel);

}  // namespace lunavel
