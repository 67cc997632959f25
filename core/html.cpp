#include "core/html.h"

namespace core {

std::string html_escape(std::string_view text) {
    std::string aus;
    aus.reserve(text.size());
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
