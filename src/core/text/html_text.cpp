#include "core/text/html_text.h"

#include <algorithm>
#include <cctype>

namespace lunavel {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

struct Entity {
    std::string_view name;
    std::string_view text;
};
constexpr Entity kEntities[] = {
    {"&nbsp;", " "}, {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}};

}  // namespace

std::string HtmlToPlainText(std::string_view html) {
    std::string text;
    for (std::size_t i = 0; i < html.size();) {
        const std::string_view rest = html.substr(i);
        if (rest[0] == '<') {
            const std::size_t end = rest.find('>');
            // A '<' that opens no tag is text.
            if (end == std::string_view::npos) {
                text += rest;
                break;
            }
            const std::string_view tag = rest.substr(0, end + 1);
            if (StartsWithNoCase(tag, "<br>") || StartsWithNoCase(tag, "<br ") ||
                StartsWithNoCase(tag, "<br/")) {
                text += '\n';
            }
            i += end + 1;
            continue;
        }
        if (rest[0] == '&') {
            const auto entity = std::find_if(std::begin(kEntities), std::end(kEntities),
                                             [&](const Entity& e) { return StartsWithNoCase(rest, e.name); });
            if (entity != std::end(kEntities)) {
                text += entity->text;
                i += entity->name.size();
                continue;
            }
        }
        text += rest[0];
        ++i;
    }
    return text;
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
