#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <vector>

class QColor;
class QPainter;
class QPointF;

namespace lunavel::gui {

// Line height of the grid's cell text: three lines fill a 41-pixel row.
inline constexpr int kCellLineHeight = 13;

// A grid cell's text in its small HTML subset, laid out once and drawn and hit-tested directly:
// "<BR>", "<P ALIGN=...>" paragraphs (a paragraph starts and ends a line, it never adds an empty
// one), "<font color>", "<B>", "<A HREF>" and the entities &nbsp; &amp; &lt; &gt; &quot;. Blanks are
// kept as they are so the fixed-pitch past-race columns line up; lines never wrap and stand
// kCellLineHeight apart. Unknown tags are skipped. (A cell is a few short lines: a rich-text
// document per cell cost more than the rest of a race's display together.)
class CellLayout {
public:
    CellLayout(const QString& text, const QFont& font);
    ~CellLayout();
    CellLayout(const CellLayout&) = delete;
    CellLayout& operator=(const CellLayout&) = delete;

    // Lays the lines out for the width their alignment refers to; nothing to do (false) when it is
    // unchanged.
    bool SetWidth(int width);
    qreal Height() const;
    // Draws the lines with their top-left at `origin`; text without a colour of its own takes `colour`.
    void Draw(QPainter& painter, const QPointF& origin, const QColor& colour) const;
    // The href of the link at `local` (relative to the origin), empty when none.
    QString AnchorAt(const QPointF& local) const;

    struct Anchor {
        int start;
        int length;
        QString href;
    };
    struct Line {
        QString text;
        Qt::Alignment alignment = Qt::AlignLeft;
        QList<QTextLayout::FormatRange> formats;
        std::vector<Anchor> anchors;
        std::unique_ptr<QTextLayout> layout;
    };

private:
    QFont font_;
    std::vector<Line> lines_;
    int width_ = -1;
};

}  // namespace lunavel::gui
