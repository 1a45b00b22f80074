/*
 * Turns the six marked horses of a race into bet proposals. SelectBets fills the header panel and
 * writes the BetMode from the race number, the runners' popularity and the point types of ◎ and ○.
 * BuildTickets then expands the marks and that mode into the four fixed-size ticket lists, so the
 * counts the panel shows match the list lengths. BetTextLines and BetText lay those lists out as
 * the detail memo. Each ticket is six characters: three two-digit horse numbers, with "00" as the
 * unused third number of 馬連 and 馬単 tickets and "000000" filling every slot without a ticket.
 */
#include "core/betting/bets.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <utility>

#include "core/text/cp932.h"
#include "core/text/strings.h"

namespace lunavel {

namespace {

// Placeholder for a ticket slot that holds no bet; BuildTickets fills every list with it first,
// and HasTickets reads it in the first 馬連 slot as meaning the race has no marks.
const std::string kNoTicket = "000000";

// Slots of MarkedHorseList.
constexpr int kHonmei = 0;  // ◎
constexpr int kTaikou = 1;  // ○

// Label indices of the header panel (0 … 18).
constexpr int kTrifectaCount2 = 14;  // the second 3連単 count
constexpr int kBetTypeWord = 18;     // the bet type's word

// Runners are stored by horse number - 1; a number of 0 (an empty mark slot) or beyond the field
// gives nullptr, so callers skip it instead of indexing out of range.
const TBachu* RunnerOf(const std::vector<TBachu>& runners, int horseNumber) {
    if (horseNumber < 1 || horseNumber > static_cast<int>(runners.size())) return nullptr;
    return &runners[static_cast<std::size_t>(horseNumber - 1)];
}

// Horse numbers of the given slots in decimal, joined by "・".
std::string JoinSlots(const MarkedHorseList& marks, std::initializer_list<int> slots) {
    std::string text;
    for (const int slot : slots) {
        if (!text.empty()) text += "・";
        text += std::to_string(marks[static_cast<std::size_t>(slot)]);
    }
    return text;
}

// Slots without a horse are no candidates; a popularity of 0 (none) counts as 2 or better.
bool AnyMarkedPopular(const MarkedHorseList& marks, const std::vector<TBachu>& runners) {
    for (const int horse : marks) {
        if (horse == 0) continue;
        const TBachu* runner = RunnerOf(runners, horse);
        if (runner != nullptr && runner->Popularity <= 2) return true;
    }
    return false;
}

// An unknown horse number yields "", so two unknown horses compare as the same type.
std::string TypeOf(const std::vector<TBachu>& runners, int horseNumber) {
    const TBachu* runner = RunnerOf(runners, horseNumber);
    return runner != nullptr ? runner->PointType : std::string();
}

void ShowRange(BetPanel& panel, int first, int last, bool visible) {
    for (int i = first; i <= last; ++i)
        panel.labelVisible[static_cast<std::size_t>(i)] = visible;
}

void SetLabel(BetPanel& panel, int index, std::string text) {
    panel.labelText[static_cast<std::size_t>(index)] = std::move(text);
}

std::string Ticket(int first, int second, int third) {
    return TwoDigits(first) + TwoDigits(second) + TwoDigits(third);
}

// 3連複 tickets are unordered, so the numbers are sorted ascending: marks 7, 2, 5 give "020507".
std::string TrioTicket(int a, int b, int c) {
    std::array<int, 3> horses{a, b, c};
    std::sort(horses.begin(), horses.end());
    return Ticket(horses[0], horses[1], horses[2]);
}

// First A or B, second and third from the other five slots, all in slot order (40 tickets).
void AppendFirstAorB(const MarkedHorseList& l, std::vector<std::string>& out) {
    // Counts: 2 choices of first × 5 of second × 4 of third = 40; with marks {5, 12, 3, …} the
    // first ticket is "051203".
    for (std::size_t first = 0; first < 2; ++first)
        for (std::size_t second = 0; second < l.size(); ++second) {
            if (second == first) continue;
            for (std::size_t third = 0; third < l.size(); ++third) {
                if (third == first || third == second) continue;
                out.push_back(Ticket(l[first], l[second], l[third]));
            }
        }
}

// A fixed first: second and third from B, C1 … C4 (20 tickets).
void AppendAFirst(const MarkedHorseList& l, std::vector<std::string>& out) {
    // Starting at slot 1 keeps ◎ out of second and third: 5 choices × 4 choices = 20.
    for (std::size_t second = 1; second < l.size(); ++second)
        for (std::size_t third = 1; third < l.size(); ++third)
            if (third != second) out.push_back(Ticket(l[0], l[second], l[third]));
}

// A fixed second: first and third from B, C1 … C4 (20 tickets).
void AppendASecond(const MarkedHorseList& l, std::vector<std::string>& out) {
    for (std::size_t first = 1; first < l.size(); ++first)
        for (std::size_t third = 1; third < l.size(); ++third)
            if (third != first) out.push_back(Ticket(l[first], l[0], l[third]));
}

// A ticket as the memo shows it: its `horses` two-digit numbers, each right-aligned in two, joined by "-".
std::string TicketText(const std::string& ticket, int horses) {
    std::string text;
    for (int i = 0; i < horses; ++i) {
        if (i > 0) text += "-";
        // A ticket shorter than the numbers asked for reads its missing numbers as 0 instead of
        // reading past its end.
        const std::size_t at = static_cast<std::size_t>(i) * 2;
        text += NumberWidth2(at < ticket.size() ? StrToIntDef0(ticket.substr(at, 2)) : 0);
    }
    return text;
}

// Six tickets to a line; every ticket that does not end a line is followed by two spaces. The 馬連
// and 馬単 groups keep the two spaces after their last ticket (9 馬連 tickets: a line of six, then a
// line of three each followed by two spaces); the 3連 group stops right after its last ticket. A last
// ticket that is a sixth simply ends its line: no empty line follows it. The empty line between two
// groups is added by the caller.
void AppendGroup(std::vector<std::string>& lines, const std::vector<std::string>& tickets, int horses,
                 bool blanksAfterLast) {
    std::string line;
    for (std::size_t i = 0; i < tickets.size(); ++i) {
        line += TicketText(tickets[i], horses);
        const bool last = i + 1 == tickets.size();
        // The sixth-ticket test comes before the last-ticket test, so 60 3連単 tickets give exactly
        // ten full lines and the blanks flag is never read for them.
        if ((i + 1) % 6 == 0) {
            lines.push_back(std::move(line));
            line.clear();
        } else if (last) {
            if (blanksAfterLast) line += "  ";
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line += "  ";
        }
    }
}

}  // namespace

bool IsTrifectaRace(int raceNumber) {
    // Races 9 and later are proposed as 3連単, races up to 8 as 3連複; 0 and negative numbers count as
    // 3連複.
    return raceNumber > 8;
}

bool HasTickets(const TicketLists& tickets) {
    // Only the first 馬連 slot is checked: BuildTickets either leaves every list at "000000" (no ◎)
    // or writes all nine 馬連 tickets.
    return !tickets.QuinellaTickets.empty() && tickets.QuinellaTickets.front() != kNoTicket;
}

std::string TwoDigits(int horseNumber) {
    return ZeroPad(std::to_string(horseNumber), 2);
}

void SelectBets(bool marksPresent, const MarkedHorseList& marks, const std::vector<TBachu>& runners,
                int raceNumber, BetPanel& panel, BetMode& mode) {
    if (!marksPresent) {
        panel.pictureVisible.fill(false);
        panel.labelVisible.fill(false);
        return;
    }

    // The texts take every slot as stored, so an empty △ slot shows as "0" in the joined text.
    const std::string honmei = JoinSlots(marks, {0});
    const std::string taikou = JoinSlots(marks, {1});
    const std::string both = JoinSlots(marks, {0, 1});
    const std::string all = JoinSlots(marks, {0, 1, 2, 3, 4, 5});
    const std::string taikouAndRest = JoinSlots(marks, {1, 2, 3, 4, 5});

    panel.pictureVisible[0] = true;
    panel.pictureVisible[1] = true;
    // Labels 0–4 describe the 9 馬連 tickets (◎ with ○ and the △s, ○ with the △s) and labels 5–9 the
    // 10 馬単 tickets; these are the same for every race and mode.
    ShowRange(panel, 0, 9, true);
    SetLabel(panel, 0, "9点");
    SetLabel(panel, 1, honmei);
    SetLabel(panel, 2, taikouAndRest);
    SetLabel(panel, 3, taikou);
    SetLabel(panel, 4, JoinSlots(marks, {2, 3, 4, 5}));
    SetLabel(panel, 5, "10点");
    SetLabel(panel, 6, honmei);
    SetLabel(panel, 7, taikouAndRest);
    SetLabel(panel, 8, taikou);
    SetLabel(panel, 9, JoinSlots(marks, {0, 2, 3, 4, 5}));

    // Trio is the default; only races up to 8 keep it, and each 3連単 branch below overwrites it.
    mode = BetMode::Trio;
    // Modes 0 and 1 use only the formation picture kai2; 2 and 3 add the 3連単 picture kai3.
    const auto showFormation = [&](bool withSecondPicture) {
        panel.pictureVisible[2] = true;
        panel.pictureVisible[3] = withSecondPicture;
        ShowRange(panel, 10, 13, true);
        // Labels 14–17 belong to the second picture, so with one picture they are hidden even when
        // an earlier call set their text.
        ShowRange(panel, kTrifectaCount2, 17, withSecondPicture);
        panel.labelVisible[kBetTypeWord] = true;
    };

    if (!IsTrifectaRace(raceNumber)) {
        SetLabel(panel, kBetTypeWord, "3連複");
        SetLabel(panel, 10, "16点");
        SetLabel(panel, 11, both);
        SetLabel(panel, 12, all);
        SetLabel(panel, 13, all);
        showFormation(false);
        return;
    }

    SetLabel(panel, kBetTypeWord, "3連単");
    // With a popular marked horse, ◎ and ○ of different point types give 20 tickets with ◎ first
    // plus 20 with ◎ second, while equal types spread first place over ◎ and ○. Without one, both
    // proposals are combined: the 40 of ◎ or ○ first, then the 20 of ◎ second.
    if (AnyMarkedPopular(marks, runners)) {
        if (TypeOf(runners, marks[kHonmei]) != TypeOf(runners, marks[kTaikou])) {
            mode = BetMode::AFirstAndSecond;
            SetLabel(panel, 10, "20点");
            SetLabel(panel, kTrifectaCount2, "20点");
            SetLabel(panel, 11, honmei);
            SetLabel(panel, 12, taikouAndRest);
            SetLabel(panel, 13, taikouAndRest);
            SetLabel(panel, 15, honmei);
            SetLabel(panel, 16, taikouAndRest);
            SetLabel(panel, 17, taikouAndRest);
            showFormation(true);
        } else {
            mode = BetMode::FirstAorB;
            SetLabel(panel, 10, "40点");
            SetLabel(panel, 11, both);
            SetLabel(panel, 12, all);
            SetLabel(panel, 13, all);
            showFormation(false);
        }
    } else {
        mode = BetMode::FirstAorBThenASecond;
        SetLabel(panel, 10, "40点");
        SetLabel(panel, kTrifectaCount2, "20点");
        SetLabel(panel, 11, both);
        SetLabel(panel, 12, all);
        SetLabel(panel, 13, all);
        SetLabel(panel, 15, honmei);
        SetLabel(panel, 16, taikouAndRest);
        SetLabel(panel, 17, taikouAndRest);
        showFormation(true);
    }
}

TicketLists BuildTickets(const MarkedHorseList& marks, BetMode mode, int raceNumber) {
    TicketLists lists;
    // Sizes are fixed before any mark is read, so the lists keep these lengths even when ◎ is
    // missing and every slot stays "000000".
    lists.QuinellaTickets.assign(9, kNoTicket);
    lists.ExactaTickets.assign(10, kNoTicket);
    lists.TrioTickets.assign(16, kNoTicket);
    const bool firstAorB = mode == BetMode::FirstAorB || mode == BetMode::FirstAorBThenASecond;
    const bool aFirst = mode == BetMode::AFirstAndSecond;
    const bool aSecond = mode == BetMode::AFirstAndSecond || mode == BetMode::FirstAorBThenASecond;
    // The 3連単 length matches the generators the mode enables: 40 + 20 for FirstAorBThenASecond, 20
    // + 20 for AFirstAndSecond, 40 for FirstAorB.
    const std::size_t trifectaCount = mode == BetMode::FirstAorBThenASecond ? 60
                                      : mode == BetMode::Trio               ? 0
                                                                            : 40;
    lists.TrifectaTickets.assign(trifectaCount, kNoTicket);

    const int a = marks[0];
    const int b = marks[1];
    if (a == 0) return lists;

    const std::array<int, 9> quinellaFirst{a, a, a, a, a, b, b, b, b};
    const std::array<int, 9> quinellaSecond{b,        marks[2], marks[3], marks[4], marks[5],
                                            marks[2], marks[3], marks[4], marks[5]};
    for (std::size_t i = 0; i < 9; ++i) {
        // 馬連 is unordered, so the smaller number goes first: ◎ 12 with △ 3 gives "031200".
        const int low = std::min(quinellaFirst[i], quinellaSecond[i]);
        const int high = std::max(quinellaFirst[i], quinellaSecond[i]);
        lists.QuinellaTickets[i] = Ticket(low, high, 0);
    }

    // 馬単 is ordered, so it adds ○ first with ◎ second as its sixth ticket, which the 馬連 list does
    // not need: 10 tickets against 9.
    const std::array<int, 10> exactaFirst{a, a, a, a, a, b, b, b, b, b};
    const std::array<int, 10> exactaSecond{b, marks[2], marks[3], marks[4], marks[5],
                                           a, marks[2], marks[3], marks[4], marks[5]};
    for (std::size_t i = 0; i < 10; ++i)
        lists.ExactaTickets[i] = Ticket(exactaFirst[i], exactaSecond[i], 0);

    if (IsTrifectaRace(raceNumber)) {
        std::vector<std::string> tickets;
        if (firstAorB) AppendFirstAorB(marks, tickets);
        if (aFirst) AppendAFirst(marks, tickets);
        if (aSecond) AppendASecond(marks, tickets);
        // The copy stops at the shorter of the two, so the list keeps the length set from the
        // mode.
        for (std::size_t i = 0; i < tickets.size() && i < lists.TrifectaTickets.size(); ++i)
            lists.TrifectaTickets[i] = tickets[i];
    } else {
        // Every three of the six slots that hold A or B, in slot order.
        std::size_t next = 0;
        // i = 0 gives the C(5,2) = 10 sets holding ◎ and i = 1 the C(4,2) = 6 holding ○ but not ◎,
        // which fills the 16 slots exactly.
        for (std::size_t i = 0; i < 2; ++i)
            for (std::size_t j = i + 1; j < marks.size(); ++j)
                for (std::size_t k = j + 1; k < marks.size(); ++k)
                    lists.TrioTickets[next++] = TrioTicket(marks[i], marks[j], marks[k]);
    }
    return lists;
}

std::vector<std::string> BetTextLines(const TicketLists& tickets, int raceNumber) {
    // Without ◎ the memo is this single line; no group headings are written.
    if (!HasTickets(tickets)) return {"このレースの買い目はありません"};

    std::vector<std::string> lines;
    lines.push_back("[馬連] 計9点");
    AppendGroup(lines, tickets.QuinellaTickets, 2, true);
    lines.emplace_back();
    lines.push_back("[馬単] 計10点");
    AppendGroup(lines, tickets.ExactaTickets, 2, true);
    lines.emplace_back();
    if (IsTrifectaRace(raceNumber)) {
        // The heading's count comes from the list's length, which BuildTickets set from the mode.
        lines.push_back("[3連単] 計" + std::to_string(tickets.TrifectaTickets.size()) + "点");
        AppendGroup(lines, tickets.TrifectaTickets, 3, false);
    } else {
        lines.push_back("[3連複] 計16点");
        AppendGroup(lines, tickets.TrioTickets, 3, false);
    }
    return lines;
}

std::string BetText(const TicketLists& tickets, int raceNumber) {
    std::string text;
    const std::vector<std::string> lines = BetTextLines(tickets, raceNumber);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    return text;
}

std::string ProposedBetFileName(std::string_view raceLabel) {
    return Cp932Left(raceLabel, 7) + ".txt";
}

}  // namespace lunavel
