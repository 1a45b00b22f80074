#pragma once

#include <QString>

class QAbstractItemModel;
class QPrinter;

namespace lunavel {
class RaceSession;
}

namespace lunavel::gui {

// What the user reads when a print job cannot start.
inline const QString kNoPrinterMessage = QStringLiteral("プリンタが取得できません。処理を中止します。");

// The shown race on paper: the title block (titles, front-runner line, bet lines), then the grid in
// its current order and colours through the screen's own cell drawing (no rest lines), columns 印 …
// 2走前 (… 3走前 when shown), shrunk to the page width, the header row on every page. False when the
// job could not start; an error while drawing ends the job with what was drawn.
bool PrintRace(QPrinter& printer, const lunavel::RaceSession& session, const QAbstractItemModel& model,
               bool show3Sou);

// The development map on one page: the titles at 15 mm, a 140 mm chart from 38 mm, and a legend line
// per runner 5 mm apart from 183 mm. False when the job could not start; an error while drawing ends
// the page quietly.
bool PrintMapPage(QPrinter& printer, const lunavel::RaceSession& session, bool patternView);

}  // namespace lunavel::gui
