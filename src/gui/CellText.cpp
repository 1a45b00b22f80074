#include "gui/CellText.h"

#include <vector>

#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

namespace lunavel::gui {

namespace {

struct Tag {
    QString name;  // lower case, "/p" for a closing tag
    QString attributes;
};

Tag ParseTag(QStringView inside) {
    inside = inside.trimmed();
    const qsizetype space = inside.indexOf(QLatin1Char(' '));
    Tag tag;
    tag.name = (space < 0 ? inside : inside.left(space)).toString().toLower();
    if (space >= 0) tag.attributes = inside.mid(space + 1).toString();
    return tag;
}

// Value of an attribute such as ALIGN="center" or color=#FF0000 (name matched in any case).
QString Attribute(const QString& attributes, QLatin1String name) {
    const qsizetype at = attributes.indexOf(name, 0, Qt::CaseInsensitive);
    if (at < 0) return {};
    qsizetype i = attributes.indexOf(QLatin1Char('='), at + name.size());
    if (i < 0) return {};
    ++i;
    while (i < attributes.size() && attributes[i] == QLatin1Char(' '))
        ++i;
    if (i < attributes.size() && (attributes[i] == QLatin1Char('"') || attributes[i] == QLatin1Char('\''))) {
        const QChar quote = attributes[i];
        const qsizetype end = attributes.indexOf(quote, i + 1);
        return attributes.mid(i + 1, end < 0 ? -1 : end - i - 1);
    }
    qsizetype end = i;
    while (end < attributes.size() && attributes[end] != QLatin1Char(' '))
        ++end;
    return attributes.mid(i, end - i);
}

Qt::Alignment AlignmentOf(const QString& value) {
    const QString v = value.toLower();
    if (v == QLatin1String("center")) return Qt::AlignHCenter;
    if (v == QLatin1String("right")) return Qt::AlignRight;
    return Qt::AlignLeft;
}

enum class Style { Colour, Bold, Link };

struct Open {
    Style style;
    QColor colour;
    QString href;
};

class Builder {
public:
    Builder(QTextDocument& document, const QFont& font) : cursor_(&document) {
        base_.setFont(font);
        QTextBlockFormat block;
        block.setLineHeight(kCellLineHeight, QTextBlockFormat::FixedHeight);
        block.setAlignment(Qt::AlignLeft);
        blockFormat_ = block;
        cursor_.setBlockFormat(blockFormat_);
    }

    void Text(const QString& text) {
        if (text.isEmpty()) return;
        if (needBlock_) NewBlock(Qt::AlignLeft);
        cursor_.insertText(text, Format());
        blockHasText_ = true;
    }

    void LineBreak() {
        // A closed paragraph already ended its line; the break does not add a second one.
        if (needBlock_) {
            needBlock_ = false;
            NewBlock(Qt::AlignLeft);
            return;
        }
        NewBlock(Qt::AlignLeft);
    }

    void Paragraph(Qt::Alignment alignment) {
        if (blockHasText_ || needBlock_) {
            needBlock_ = false;
            NewBlock(alignment);
            return;
        }
        blockFormat_.setAlignment(alignment);
        cursor_.setBlockFormat(blockFormat_);
    }

    void EndParagraph() {
        if (blockHasText_) needBlock_ = true;
    }

    void Push(Open open) { open_.push_back(std::move(open)); }

    // Closes the innermost open tag of the kind; tags the cells leave open simply stay in force.
    void Pop(Style style) {
        for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
            if (it->style == style) {
                open_.erase(std::next(it).base());
                return;
            }
        }
    }

private:
    void NewBlock(Qt::Alignment alignment) {
        blockFormat_.setAlignment(alignment);
        cursor_.insertBlock(blockFormat_);
        blockHasText_ = false;
    }

    QTextCharFormat Format() const {
        QTextCharFormat format = base_;
        for (const Open& open : open_) {
            switch (open.style) {
                case Style::Colour:
                    if (open.colour.isValid()) format.setForeground(open.colour);
                    break;
                case Style::Bold:
                    format.setFontWeight(QFont::Bold);
                    break;
                case Style::Link:
                    format.setAnchor(true);
                    format.setAnchorHref(open.href);
                    format.setFontUnderline(true);
                    break;
            }
        }
        return format;
    }

    QTextCursor cursor_;
    QTextCharFormat base_;
    QTextBlockFormat blockFormat_;
    std::vector<Open> open_;
    bool blockHasText_ = false;
    bool needBlock_ = false;
};

void AppendDecoded(QString& out, QStringView text) {
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == QLatin1Char('&')) {
            const qsizetype end = text.indexOf(QLatin1Char(';'), i);
            if (end > i && end - i <= 6) {
                const QStringView entity = text.mid(i + 1, end - i - 1);
                QChar decoded;
                if (entity.compare(QLatin1String("nbsp"), Qt::CaseInsensitive) == 0)
                    decoded = QChar(0x00A0);
                else if (entity.compare(QLatin1String("amp"), Qt::CaseInsensitive) == 0)
                    decoded = QLatin1Char('&');
                else if (entity.compare(QLatin1String("lt"), Qt::CaseInsensitive) == 0)
                    decoded = QLatin1Char('<');
                else if (entity.compare(QLatin1String("gt"), Qt::CaseInsensitive) == 0)
                    decoded = QLatin1Char('>');
                else if (entity.compare(QLatin1String("quot"), Qt::CaseInsensitive) == 0)
                    decoded = QLatin1Char('"');
                if (!decoded.isNull()) {
                    out += decoded;
                    i = end + 1;
                    continue;
                }
            }
        }
        out += text[i];
        ++i;
    }
}

}  // namespace

std::unique_ptr<QTextDocument> BuildCellDocument(const QString& text, const QFont& font) {
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(0);
    document->setDefaultFont(font);
    QTextOption option = document->defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    document->setDefaultTextOption(option);

    Builder builder(*document, font);
    QString pending;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('<'), i);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('>'), open);
        if (open < 0 || close < 0) {
            AppendDecoded(pending, QStringView(text).mid(i));
            break;
        }
        AppendDecoded(pending, QStringView(text).mid(i, open - i));
        builder.Text(pending);
        pending.clear();

        const Tag tag = ParseTag(QStringView(text).mid(open + 1, close - open - 1));
        if (tag.name == QLatin1String("br")) {
            builder.LineBreak();
        } else if (tag.name == QLatin1String("p")) {
            builder.Paragraph(AlignmentOf(Attribute(tag.attributes, QLatin1String("align"))));
        } else if (tag.name == QLatin1String("/p")) {
            builder.EndParagraph();
        } else if (tag.name == QLatin1String("font")) {
            builder.Push({Style::Colour, QColor(Attribute(tag.attributes, QLatin1String("color"))), {}});
        } else if (tag.name == QLatin1String("/font")) {
            builder.Pop(Style::Colour);
        } else if (tag.name == QLatin1String("b")) {
            builder.Push({Style::Bold, {}, {}});
        } else if (tag.name == QLatin1String("/b")) {
            builder.Pop(Style::Bold);
        } else if (tag.name == QLatin1String("a")) {
            builder.Push({Style::Link, {}, Attribute(tag.attributes, QLatin1String("href"))});
        } else if (tag.name == QLatin1String("/a")) {
            builder.Pop(Style::Link);
        }
        i = close + 1;
    }
    builder.Text(pending);
    return document;
}

}  // namespace lunavel::gui
