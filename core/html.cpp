/*
 * Escapes in a single pass over the repaired text, so the "&" of an inserted entity is not escaped
 * again.
 */
#include "core/html.h"

#include "core/text.h"

namespace core {

std::string html_escape(std::string_view roh) {
    std::string puffer;
    const std::string_view text = ausgabe_text(roh, puffer);
    std::string aus;
    aus.reserve(text.size());
    // Bytewise is enough: UTF-8 has no ASCII bytes inside longer characters.
    for (char c : text) {
        switch (c) {
            case '&': aus += "&amp;"; break;
            case '<': aus += "&lt;"; break;
            case '>': aus += "&gt;"; break;
            case '"': aus += "&quot;"; break;
            case '\'': aus += "&#x27;"; break;
            default: aus += c;
        }
    }
    return aus;
}

}  // namespace core
