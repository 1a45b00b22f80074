#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace lunavel {

// A tag of the grid cells' HTML subset: its name in lower case ("/p" for a closing tag) and the
// text after the name. "<P ALIGN=\"center\">" is {"p", "ALIGN=\"center\""}.
struct CellHtmlTag {
    std::string name;
    std::string attributes;
};

// Reads a cell of the grid's HTML subset in order, the one reading of it that the screen, the
// printout and the command line share: each run of text between two tags goes to `text`, with the
// entities &nbsp; &amp; &lt; &gt; &quot; decoded (any case; &nbsp; as `nbsp`); each tag goes to
// `tag`. A '<' that opens no tag, and all after it, is text.
void ReadCellHtml(std::string_view html, std::string_view nbsp,
                  const std::function<void(const std::string&)>& text,
                  const std::function<void(const CellHtmlTag&)>& tag);

// True for the tags that end a line: <BR> (also written <BR/>).
bool IsLineBreak(const CellHtmlTag& tag);

// The value of attribute `name` (any case) in a tag's attributes, without its quotes; empty when
// absent. CellHtmlAttribute("color=#FF0000 size=2", "color") == "#FF0000".
std::string CellHtmlAttribute(std::string_view attributes, std::string_view name);

// The text a reader sees in a cell of the grid's HTML subset (ReadCellHtml): <BR> becomes a line
// feed, other tags go, and the entities become their characters (&nbsp; a blank).
// "<BR><P ALIGN=\"center\">4位</P>" gives "\n4位".
std::string HtmlToPlainText(std::string_view html);

// Text from the records as HTML text: "&", "<", ">" and '"' become "&amp;", "&lt;", "&gt;" and
// "&quot;"; every other byte stays. HtmlEscape("<b>") == "&lt;b&gt;".
std::string HtmlEscape(std::string_view text);

}  // namespace lunavel
