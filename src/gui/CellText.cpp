/*
 * Turns a grid cell's small HTML subset into a list of lines, each laid out as one unwrapped
 * QTextLayout. The constructor feeds the text runs and tags from ReadCellHtml into a Builder. The
 * Builder keeps a stack of open colour, bold and link tags and records, for each line, its text,
 * alignment, format ranges and link anchors. SetWidth must run before Draw or AnchorAt find
 * anything, because it creates each layout on first use and places it in its row. AnchorAt picks
 * the row from y alone and the link from the x positions in that row's single text line.
 */
#include "gui/CellText.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include "core/text/html_text.h"

namespace lunavel::gui {

namespace {

// A missing align value, or any value other than center or right (compared case-insensitively),
// gives left alignment.
Qt::Alignment AlignmentOf(const std::string& value) {
    const QString v = QString::fromStdString(value).toLower();
    if (v == QLatin1String("center")) return Qt::AlignHCenter;
    if (v == QLatin1String("right")) return Qt::AlignRight;
    return Qt::AlignLeft;
}

enum class Style { Colour, Bold, Link };

// One entry on the tag stack: colour is read only for Colour entries and href only for Link
// entries.
struct Open {
    Style style;
    QColor colour;
    QString href;
};

// Collects the cell's lines: the text of each, its alignment, and the runs that differ from the
// plain text (colour, weight, link).
class Builder {
public:
    // Starts with one empty line, so Text always has a line to append to and an empty cell still
    // has one line of height (13 pixels).
    explicit Builder(std::vector<CellLayout::Line>& lines) : lines_(lines) { lines_.emplace_back(); }

    // A styled run is recorded as a range from the line's current length; for example, bold "cd"
    // after "ab" gives start 2 and length 2. A run inside a link also becomes an anchor with the
    // same span.
    void Text(const QString& text) {
        if (text.isEmpty()) return;
        // Text after a closed paragraph opens the pending line here, left-aligned.
        if (needLine_) NewLine(Qt::AlignLeft);
        CellLayout::Line& line = lines_.back();
        const Run run = CurrentRun();
        if (run.styled) {
            QTextLayout::FormatRange range;
            range.start = static_cast<int>(line.text.size());
            range.length = static_cast<int>(text.size());
            range.format = run.format;
            line.formats.push_back(range);
            if (!run.href.isEmpty()) line.anchors.push_back({range.start, range.length, run.href});
        }
        line.text += text;
        lineHasText_ = true;
    }

    void LineBreak() {
        // A closed paragraph already ended its line; the break does not add a second one.
        if (needLine_) {
            needLine_ = false;
            NewLine(Qt::AlignLeft);
            return;
        }
        // Without a pending paragraph, each break opens a line, so "<BR><BR>" leaves one empty
        // line between the texts.
        NewLine(Qt::AlignLeft);
    }

    void Paragraph(Qt::Alignment alignment) {
        if (lineHasText_ || needLine_) {
            needLine_ = false;
            NewLine(alignment);
            return;
        }
        lines_.back().alignment = alignment;
    }

    // The new line is only deferred, not opened, so a trailing </P> adds no empty line. A
    // paragraph that got no text defers nothing.
    void EndParagraph() {
        if (lineHasText_) needLine_ = true;
    }

    void Push(Open open) { open_.push_back(std::move(open)); }

    // Closes the innermost open tag of the kind; tags the cells leave open simply stay in force.
    void Pop(Style style) {
        for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
            if (it->style == style) {
                // std::next(it).base() is the forward iterator to the same element the reverse
                // iterator points at.
                open_.erase(std::next(it).base());
                return;
            }
        }
    }

private:
    struct Run {
        bool styled = false;
        QTextCharFormat format;
        QString href;
    };

    void NewLine(Qt::Alignment alignment) {
        lines_.emplace_back();
        lines_.back().alignment = alignment;
        lineHasText_ = false;
    }

    // Walks the stack from outermost to innermost, so an inner colour or href overrides an outer
    // one, while bold and underline simply add up. A colour that did not parse is ignored, and the
    // outer colour then stays.
    Run CurrentRun() const {
        Run run;
        for (const Open& open : open_) {
            switch (open.style) {
                case Style::Colour:
                    if (open.colour.isValid()) {
                        run.format.setForeground(open.colour);
                        run.styled = true;
                    }
                    break;
                case Style::Bold:
                    run.format.setFontWeight(QFont::Bold);
                    run.styled = true;
                    break;
                case Style::Link:
                    run.format.setFontUnderline(true);
                    run.href = open.href;
                    run.styled = true;
                    break;
            }
        }
        return run;
    }

    std::vector<CellLayout::Line>& lines_;
    std::vector<Open> open_;
    bool lineHasText_ = false;
    bool needLine_ = false;
};

}  // namespace

CellLayout::CellLayout(const QString& text, const QFont& font) : font_(font) {
    Builder builder(lines_);
    // &nbsp; keeps its meaning on screen: a blank the line is never broken at.
    ReadCellHtml(
        text.toStdString(), "\u00A0",
        [&](const std::string& run) { builder.Text(QString::fromStdString(run)); },
        [&](const CellHtmlTag& tag) {
            const auto attribute = [&](std::string_view name) {
                return CellHtmlAttribute(tag.attributes, name);
            };
            if (IsLineBreak(tag)) {
                builder.LineBreak();
            } else if (tag.name == "p") {
                builder.Paragraph(AlignmentOf(attribute("align")));
            } else if (tag.name == "/p") {
                builder.EndParagraph();
            } else if (tag.name == "font") {
                // A missing or unparsable color attribute gives an invalid QColor, which
                // CurrentRun skips while still keeping the entry for the matching </font>.
                builder.Push({Style::Colour, QColor(QString::fromStdString(attribute("color"))), {}});
            } else if (tag.name == "/font") {
                builder.Pop(Style::Colour);
            } else if (tag.name == "b") {
                builder.Push({Style::Bold, {}, {}});
            } else if (tag.name == "/b") {
                builder.Pop(Style::Bold);
            } else if (tag.name == "a") {
                builder.Push({Style::Link, {}, QString::fromStdString(attribute("href"))});
            } else if (tag.name == "/a") {
                builder.Pop(Style::Link);
            }
        });
}

CellLayout::~CellLayout() = default;

bool CellLayout::SetWidth(int width) {
    if (width == width_) return false;
    width_ = width;
    for (Line& line : lines_) {
        // The layout is built once, from the text and formats the constructor gathered. Later
        // width changes only reset the alignment option and redo the single line.
        if (!line.layout) {
            line.layout = std::make_unique<QTextLayout>(line.text, font_);
            line.layout->setCacheEnabled(true);
            line.layout->setFormats(line.formats);
        }
        QTextOption option(line.alignment);
        option.setWrapMode(QTextOption::NoWrap);
        line.layout->setTextOption(option);
        line.layout->beginLayout();
        QTextLine textLine = line.layout->createLine();
        line.layout->endLayout();
        if (!textLine.isValid()) continue;
        // The line width is what the alignment is measured against, so centred and right-aligned
        // text moves with the cell width.
        textLine.setLineWidth(width);
        // As a fixed-height text block places it: the baseline four fifths down the line.
        const qreal top = static_cast<qreal>(&line - lines_.data()) * kCellLineHeight;
        // The value is rounded down to 1/64 pixel: 13 × 64 × 4 / 5 = 665.6, floored to 665, then
        // divided by 64 gives 10.390625.
        const qreal fourFifths = std::floor(kCellLineHeight * 64 * 4 / 5.0) / 64.0;
        textLine.setPosition(
            QPointF(0, top - (textLine.ascent() + std::max<qreal>(textLine.leading(), 0) - fourFifths)));
    }
    return true;
}

// Counts every line, empty ones included, whether or not SetWidth has run.
qreal CellLayout::Height() const {
    return static_cast<qreal>(lines_.size()) * kCellLineHeight;
}

void CellLayout::Draw(QPainter& painter, const QPointF& origin, const QColor& colour) const {
    // The pen sets the default colour; format ranges that carry a foreground colour override it.
    painter.setPen(colour);
    for (const Line& line : lines_) {
        if (line.layout && line.layout->lineCount() > 0) line.layout->draw(&painter, origin);
    }
}

QString CellLayout::AnchorAt(const QPointF& local) const {
    if (local.y() < 0) return {};
    // The row comes from y alone by truncation; for example, y 30 gives row 2 and y 39 gives row
    // 3.
    const auto index = static_cast<std::size_t>(local.y() / kCellLineHeight);
    if (index >= lines_.size()) return {};
    const Line& line = lines_[index];
    if (line.anchors.empty() || !line.layout || line.layout->lineCount() == 0) return {};
    const QTextLine textLine = line.layout->lineAt(0);
    for (const Anchor& anchor : line.anchors) {
        // cursorToX already includes the alignment offset, so the span matches where the text was
        // drawn. The interval is half-open, so a point on the right edge belongs to no link.
        const qreal left = textLine.cursorToX(anchor.start);
        const qreal right = textLine.cursorToX(anchor.start + anchor.length);
        if (local.x() >= left && local.x() < right) return anchor.href;
    }
    return {};
}

}  // namespace lunavel::gui
