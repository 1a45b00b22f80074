#pragma once

#include <string>
#include <string_view>

namespace lunavel {

// The text a reader sees in a cell of the grid's HTML subset: <BR> becomes a line feed, other tags
// go, and the entities the cells use (&nbsp; &amp; &lt; &gt; &quot;) become their characters.
// "<BR><P ALIGN=\"center\">4位</P>" gives "\n4位".
std::string HtmlToPlainText(std::string_view html);

// Text from the records as HTML text: "&", "<", ">" and '"' become "&amp;", "&lt;", "&gt;" and
// "&quot;"; every other byte stays. HtmlEscape("<b>") == "&lt;b&gt;".
std::string HtmlEscape(std::string_view text);

}  // namespace lunavel
