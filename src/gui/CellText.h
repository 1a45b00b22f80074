#pragma once

#include <QString>

#include <memory>

class QFont;
class QTextDocument;

namespace lunavel::gui {

// Line height of the grid's cell text: three lines fill a 41-pixel row.
inline constexpr int kCellLineHeight = 13;

// Builds a document from a grid cell's text in its small HTML subset: "<BR>", "<P ALIGN=...>"
// paragraphs (a paragraph starts and ends a line, it never adds an empty one), "<font color>",
// "<B>", "<A HREF>" and the entities &nbsp; &amp; &lt; &gt; &quot;. Blanks are kept as they are so
// the fixed-pitch past-race columns line up; lines never wrap. Unknown tags are skipped.
std::unique_ptr<QTextDocument> BuildCellDocument(const QString& text, const QFont& font);

}  // namespace lunavel::gui
