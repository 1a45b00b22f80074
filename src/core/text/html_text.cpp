/*
 * Splits a cell of the grid's HTML subset into decoded text runs and parsed tags, and builds plain
 * text and escapes on top of that split. ReadCellHtml finds each '<'…'>' pair, decodes entities in
 * the text between pairs with AppendDecoded, and hands each tag to ParseTag. HtmlToPlainText and
 * other callers supply the callbacks. IsLineBreak and CellHtmlAttribute read the tags it yields.
 */
#include "core/text/html_text.h"

#include <algorithm>
#include <cctype>

#include "core/text/strings.h"

namespace lunavel {

namespace {

char Lower(char c) {
    // The byte goes through unsigned char because std::tolower is undefined for negative values,
    // which bytes from 0x80 up are where char is signed.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// Lower-cases everything up to the first ' ' as the name and keeps the rest, in its own case, as
// the attributes, so "BR/" gives the name "br/" and "/P" gives "/p"; only ' ' splits, so a tab
// stays in the name.
CellHtmlTag ParseTag(std::string_view inside) {
    inside = TrimBlanks(inside);
    const std::size_t space = inside.find(' ');
    CellHtmlTag tag;
    for (const char c : inside.substr(0, space))
        tag.name += Lower(c);
    if (space != std::string_view::npos) tag.attributes = inside.substr(space + 1);
    return tag;
}

// Appends `text` with its entities decoded.
void AppendDecoded(std::string& out, std::string_view text, std::string_view nbsp) {
    struct Entity {
        std::string_view name;
        std::string_view text;
    };
    const Entity entities[] = {{"nbsp", nbsp}, {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}};
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '&') {
            const std::size_t end = text.find(';', i);
            // Only a ';' within six bytes of the '&' can close an entity, so names run to five
            // letters: "&quot;" has its ';' at offset 5.
            if (end != std::string_view::npos && end - i <= 6) {
                const std::string_view name = text.substr(i + 1, end - i - 1);
                const auto entity = std::find_if(std::begin(entities), std::end(entities),
                                                 [&](const Entity& e) { return EqualNoCase(e.name, name); });
                if (entity != std::end(entities)) {
                    out += entity->text;
                    i = end + 1;
                    continue;
                }
            }
        }
        // An unknown or unclosed entity is kept: its '&' is copied and the scan resumes at the
        // next byte.
        out += text[i];
        ++i;
    }
}

}  // namespace

void ReadCellHtml(std::string_view html, std::string_view nbsp,
                  const std::function<void(const std::string&)>& text,
                  const std::function<void(const CellHtmlTag&)>& tag) {
    std::string pending;
    std::size_t i = 0;
    while (i < html.size()) {
        const std::size_t open = html.find('<', i);
        // With no '<' left, close is set to npos as well, so the branch below takes the rest as
        // text; a '<' with no later '>' lands there too.
        const std::size_t close = open == std::string_view::npos ? open : html.find('>', open);
        if (close == std::string_view::npos) {
            AppendDecoded(pending, html.substr(i), nbsp);
            break;
        }
        AppendDecoded(pending, html.substr(i, open - i), nbsp);
        // Text before each tag is flushed first so callbacks come in document order, and two
        // adjacent tags get no text call between them: "A&amp;B<BR>C" gives text "A&B", tag {"br",
        // ""}, then text "C".
        if (!pending.empty()) text(pending);
        pending.clear();
        tag(ParseTag(html.substr(open + 1, close - open - 1)));
        i = close + 1;
    }
    if (!pending.empty()) text(pending);
}

bool IsLineBreak(const CellHtmlTag& tag) {
    return tag.name == "br" || tag.name.rfind("br/", 0) == 0;
}

std::string CellHtmlAttribute(std::string_view attributes, std::string_view name) {
    std::size_t at = std::string_view::npos;
    for (std::size_t i = 0; i + name.size() <= attributes.size(); ++i) {
        if (EqualNoCase(attributes.substr(i, name.size()), name)) {
            at = i;
            break;
        }
    }
    if (at == std::string_view::npos) return {};
    std::size_t i = attributes.find('=', at + name.size());
    if (i == std::string_view::npos) return {};
    ++i;
    while (i < attributes.size() && attributes[i] == ' ')
        ++i;
    if (i < attributes.size() && (attributes[i] == '"' || attributes[i] == '\'')) {
        const std::size_t end = attributes.find(attributes[i], i + 1);
        // A quoted value runs to the matching quote; with none, npos reaches substr and the rest
        // of the text is the value.
        return std::string(attributes.substr(i + 1, end == std::string_view::npos ? end : end - i - 1));
    }
    // An unquoted value ends at the next blank; with no blank, npos - i exceeds the remaining
    // length and substr takes the rest.
    return std::string(attributes.substr(i, attributes.find(' ', i) - i));
}

std::string HtmlToPlainText(std::string_view html) {
    std::string out;
    ReadCellHtml(
        html, " ", [&](const std::string& text) { out += text; },
        [&](const CellHtmlTag& tag) {
            // Only line breaks leave a trace; every other tag, closing tags included, adds
            // nothing.
            if (IsLineBreak(tag)) out += '\n';
        });
    return out;
}

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace lunavel
