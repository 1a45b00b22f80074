/*
 * Prints the race grid and the map page on any QPagedPaintDevice and sends PDF output through
 * memory. The grid is laid out in 96-per-inch screen pixels: PrintRace scales the painter to
 * device dots, writes the title lines, then the grid header and rows, and starts a new page with a
 * repeated header whenever a row would cross the bottom margin. PrintMapPage places the titles,
 * the map (through PaintMapChart) and a colour legend at millimetre positions converted to dots.
 * PrintPages draws a PDF job into a buffer and has the core save the bytes only after drawing
 * succeeded, returning an empty string or a message.
 */
#include "gui/Printing.h"

#include <exception>
#include <filesystem>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractItemModel>
#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QStyleOptionViewItem>

#include "core/card/race_card.h"
#include "core/export/export_file.h"
#include "core/session/race_session.h"
#include "core/views/map.h"
#include "core/views/print.h"
#include "gui/Artwork.h"
#include "gui/MapChart.h"
#include "gui/RaceGridDelegate.h"
#include "gui/RaceGridView.h"

namespace lunavel::gui {

namespace {

// The grid is laid out in screen pixels (1/96 inch) and scaled onto the page.
constexpr double kScreenDpi = 96.0;
// About 3.78 screen pixels per millimetre, so the 5 mm side margin is about 18.9 pixels.
constexpr double kPixelsPerMm = kScreenDpi / 25.4;
constexpr double kSideMarginMm = 5.0;
constexpr double kHeaderAreaMm = 8.0;
constexpr double kBottomMarginMm = 5.0;
const QColor kGridLine(0x00, 0x80, 0xFF);

QFont FixedFont(int pixels) {
    // "ＭＳ ゴシック": the bet lines are padded in bytes and need the fixed pitch to line up.
    QFont font(QStringLiteral("IPAGothic"));
    font.setPixelSize(pixels);
    font.setFixedPitch(true);
    // Fixed pitch and a typewriter style hint also steer any substitute font towards a monospaced
    // one.
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

struct GridLayout {
    std::vector<int> widths;
    double scale = 1.0;  // shrink to the page width, never enlarge
};

GridLayout LayOutGrid(bool show3Sou, double pageWidth) {
    GridLayout layout;
    // Takes the first PrintedColumnCount widths, which depend on whether three past races are
    // printed.
    layout.widths.assign(kGridColumnWidths.begin(), kGridColumnWidths.begin() + PrintedColumnCount(show3Sou));
    const int total = std::accumulate(layout.widths.begin(), layout.widths.end(), 0);
    const double room = pageWidth - 2 * kSideMarginMm * kPixelsPerMm;
    // For example, a total of 1000 pixels on a page 800 pixels wide leaves 800 − 37.8 = 762.2
    // pixels of room, so the scale becomes 0.762. A grid that fits keeps scale 1.
    if (total > room) layout.scale = room / total;
    return layout;
}

// One grid row at `top` (page pixels): the header row (row < 0) or a runner row of the model.
void PaintGridRow(QPainter& painter, const QAbstractItemModel& model, const RaceGridDelegate& delegate,
                  const GridLayout& layout, const lunavel::RaceSession& session, int row, double top) {
    // Saving and restoring keeps the translate and scale from piling up from one row to the next.
    painter.save();
    painter.translate(kSideMarginMm * kPixelsPerMm, top);
    // top is in page pixels, while cell coordinates after the scale are in unscaled grid pixels.
    painter.scale(layout.scale, layout.scale);
    const int height = row < 0 ? kGridHeaderHeight : kGridRowHeight;
    int x = 0;
    for (int column = 0; column < static_cast<int>(layout.widths.size()); ++column) {
        const QRect cell(x, 0, layout.widths[static_cast<std::size_t>(column)], height);
        if (row < 0) {
            const lunavel::SortKeyInfo& sort = lunavel::SortKeyColumns(session.SortKey());
            // Only the column the session sorts by gets an up or down order mark; the others get
            // nullopt.
            const bool sorted = static_cast<int>(sort.gridColumn) == column;
            PaintGridHeaderCell(
                painter, cell, model.headerData(column, Qt::Horizontal).toString(), delegate.CellFont(),
                sorted ? std::optional(sort.ascending ? Qt::AscendingOrder : Qt::DescendingOrder)
                       : std::nullopt);
        } else {
            QStyleOptionViewItem option;
            option.rect = cell;
            option.font = delegate.CellFont();
            delegate.paint(&painter, option, model.index(row, column));
            painter.setPen(kGridLine);
            // Each cell draws its right and bottom edges. The row's left edge, and the header's
            // top edge, are drawn once below, so neighbouring cells and rows share their lines.
            painter.drawLine(cell.topRight(), cell.bottomRight());
            painter.drawLine(cell.bottomLeft(), cell.bottomRight());
        }
        x += cell.width();
    }
    painter.setPen(kGridLine);
    painter.drawLine(QPoint(0, 0), QPoint(0, height));
    if (row < 0) painter.drawLine(QPoint(0, 0), QPoint(x, 0));
    painter.restore();
}

}  // namespace

bool PrintRace(QPagedPaintDevice& device, const lunavel::RaceSession& session,
               const QAbstractItemModel& model, bool show3Sou) {
    QPainter painter;
    // If the device cannot be opened, nothing is drawn and false is returned.
    if (!painter.begin(&device)) return false;
    try {
        // A printer's and a PDF writer's logical resolution is the one they print at.
        const int resolution = device.logicalDpiX();
        const double toDots = resolution / kScreenDpi;
        painter.scale(toDots, toDots);
        const QRectF paper = device.pageLayout().paintRectPixels(resolution);
        const double pageWidth = paper.width() / toDots;
        // The printable area is turned back into screen pixels, and the bottom margin is taken off
        // it; a printable width of 4800 dots at 600 dpi gives 768 pixels.
        const double pageBottom = paper.height() / toDots - kBottomMarginMm * kPixelsPerMm;

        const QFont titleFont = FixedFont(15);
        painter.setFont(titleFont);
        painter.setPen(Qt::black);
        const double lineHeight = QFontMetricsF(titleFont).height();
        // The first line starts below the 8 mm header area, about 30.2 pixels down.
        double y = kHeaderAreaMm * kPixelsPerMm;
        const std::vector<std::string> titles =
            session.RaceShown() ? PrintTitleLines(session.Shown()) : std::vector<std::string>{};
        for (const std::string& line : titles) {
            painter.drawText(QPointF(kSideMarginMm * kPixelsPerMm, y + QFontMetricsF(titleFont).ascent()),
                             QString::fromStdString(line));
            y += lineHeight;
        }
        y += lineHeight / 2;

        RaceGridDelegate delegate;
        delegate.SetRestLinesShown(false);
        const GridLayout layout = LayOutGrid(show3Sou, pageWidth);
        // Row heights are scaled by the same factor the painter applies inside PaintGridRow.
        const double headerHeight = kGridHeaderHeight * layout.scale;
        const double rowHeight = kGridRowHeight * layout.scale;
        PaintGridRow(painter, model, delegate, layout, session, -1, y);
        y += headerHeight;
        for (int row = 0; row < model.rowCount(); ++row) {
            // Each row must end above pageBottom. If it would not, a new page begins with the
            // header repeated at the top.
            if (y + rowHeight > pageBottom) {
                device.newPage();
                y = kHeaderAreaMm * kPixelsPerMm;
                PaintGridRow(painter, model, delegate, layout, session, -1, y);
                y += headerHeight;
            }
            PaintGridRow(painter, model, delegate, layout, session, row, y);
            y += rowHeight;
        }
    } catch (const std::exception&) {
        // What was drawn is printed; the job is ended below in every case.
    }
    // The job's success is what end() reports, including after a caught error.
    return painter.end();
}

bool PrintMapPage(QPagedPaintDevice& device, const lunavel::RaceSession& session, bool patternView) {
    QPainter painter;
    if (!painter.begin(&device)) return false;
    try {
        // Millimetres to printer dots by the horizontal resolution, for both directions.
        const double dpi = device.logicalDpiX();
        // Truncates towards zero; at 600 dpi, 15 mm is 354.33 dots, which becomes 354.
        const auto dots = [dpi](double mm) { return static_cast<int>(dpi * mm / 25.4); };
        QFont font(QStringLiteral("IPAPGothic"));
        font.setPointSizeF(10);
        const auto text = [&](double x, double y, const std::string& line, const QColor& colour) {
            painter.setFont(font);
            painter.setPen(colour);
            // x and y give the top of the line, and the ascent moves the point down to the text
            // baseline.
            painter.drawText(QPointF(dots(x), dots(y) + QFontMetricsF(font, &device).ascent()),
                             QString::fromStdString(line));
        };
        // Without a race the page has its frame and nothing in it.
        static const RaceAnalysis kNoRace;
        const RaceAnalysis& race = session.RaceShown() ? session.Shown() : kNoRace;
        text(15, 15, race.header.RaceTitle1, Qt::black);
        text(15, 20, race.header.RaceTitle2, Qt::black);
        // The count line appears only when a race is shown.
        text(15, 28, session.RaceShown() ? NigeText(race.nigeCount) : std::string(), Qt::black);

        const std::vector<MapEntry> entries = BuildMap(race.RunnerForms, patternView);
        // The map is a 140 mm square with its top-left corner at (15 mm, 38 mm).
        PaintMapChart(painter, QRectF(QPointF(dots(15), dots(38)), QPointF(dots(155), dots(178))), entries,
                      patternView);

        for (std::size_t k = 0; k < entries.size(); ++k) {
            // Legend rows are 5 mm apart, starting at 183 mm; entry 2 sits at 193 mm.
            const double row = 5.0 * static_cast<double>(k);
            const MapEntry& entry = entries[k];
            // A grey square offset by 0.3 mm is drawn first, so it shows as a shadow behind the
            // coloured one.
            text(15.3, 183.3 + row, "■", QColor(0xCC, 0xCC, 0xCC));
            text(15, 183 + row, "■", ToQColor(entry.colour));
            text(19, 183 + row, entry.legend, Qt::black);
        }
    } catch (const std::exception&) {
        // An error while drawing ends the page quietly with what was drawn.
    }
    return painter.end();
}

namespace {

QString CannotWrite(const QString& file) {
    return QStringLiteral("PDFファイルを書き込めません: ") + file;
}

// The message for a core refusal or failure: its reason, without the path the first line names.
QString CannotWrite(const QString& file, const std::exception& error) {
    const std::string message = error.what();
    // Only the first line of what() is kept. With no CRLF, find returns npos and substr keeps the
    // whole message.
    return CannotWrite(file) + QStringLiteral("\r\n") +
           QString::fromStdString(message.substr(0, message.find("\r\n")));
}

std::filesystem::path LocalPath(const QString& file) {
    // Converts the name to the local 8-bit file-name encoding before handing it to the core.
    return QFile::encodeName(file).toStdString();
}

}  // namespace

// Returns an empty string when the core accepts the target, or the message for its refusal, so a
// caller can check before drawing anything.
QString RefusedPdfTarget(const QString& file, bool replaceFile) {
    try {
        lunavel::RefuseOutputTarget(LocalPath(file), replaceFile);
    } catch (const std::exception& error) {
        return CannotWrite(file, error);
    }
    return {};
}

QString PrintPages(QPrinter& printer, bool replaceFile, const PageDrawing& draw) {
    const QString file = printer.outputFileName();
    // Any job that is not PDF, or has no file name, is drawn straight on the printer, and a false
    // result gives kNoPrinterMessage.
    if (printer.outputFormat() != QPrinter::PdfFormat || file.isEmpty())
        return draw(printer) ? QString() : kNoPrinterMessage;

    // Qt's own PDF output neither reports a failed write nor avoids a half-written file: the pages
    // are made in memory, and only a whole document is written.
    QByteArray pdf;
    {
        // The writer and buffer live only inside this block, so both have finished with pdf before
        // it is saved.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // The printer's resolution, page layout, title and creator are copied so the PDF matches
        // the printer's settings.
        writer.setResolution(printer.resolution());
        writer.setPageLayout(printer.pageLayout());
        writer.setTitle(printer.docName());
        writer.setCreator(printer.creator());
        // A failed drawing returns the message before anything has been written to the file.
        if (!draw(writer)) return CannotWrite(file);
    }
    try {
        // The core writes the whole document in one call; replaceFile is passed along, and any
        // exception becomes the returned message.
        lunavel::SaveOutputBytes(LocalPath(file),
                                 std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())),
                                 replaceFile);
    } catch (const std::exception& error) {
        return CannotWrite(file, error);
    }
    return {};
}

}  // namespace lunavel::gui
