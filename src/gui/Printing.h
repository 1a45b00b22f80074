#pragma once

#include <functional>

#include <QString>

class QAbstractItemModel;
class QPagedPaintDevice;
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
// job could not start or end; an error while drawing ends the job with what was drawn.
bool PrintRace(QPagedPaintDevice& device, const lunavel::RaceSession& session,
               const QAbstractItemModel& model, bool show3Sou);

// The development map on one page: the titles at 15 mm, a 140 mm chart from 38 mm, and a legend line
// per runner 5 mm apart from 183 mm. False when the job could not start or end; an error while
// drawing ends the page quietly.
bool PrintMapPage(QPagedPaintDevice& device, const lunavel::RaceSession& session, bool patternView);

// Paints the pages of one print job on the device it is given; false when the job failed.
using PageDrawing = std::function<bool(QPagedPaintDevice& device)>;

// Prints the pages: straight onto a printer; or, when the printer writes a PDF file, into memory at
// the printer's page layout and resolution and then into the file through lunavel::SaveOutputBytes,
// so a full disk or an unwritable target leaves no broken file, a FIFO or a device is refused, and
// an existing file is replaced only with `replaceFile`. Empty when printed; else the message for the
// user (kNoPrinterMessage, or "PDFファイルを書き込めません: " with the file and the reason).
QString PrintPages(QPrinter& printer, bool replaceFile, const PageDrawing& draw);

// The message PrintPages would give for a PDF file it refuses before writing (it exists and
// `replaceFile` is false, or it is a FIFO, a device or a folder), or empty; so that a caller can say
// so before the work of the pages.
QString RefusedPdfTarget(const QString& file, bool replaceFile);

}  // namespace lunavel::gui
