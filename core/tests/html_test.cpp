#include "core/html.h"

#include <gtest/gtest.h>

namespace core {
namespace {

TEST(HtmlEscape, EscapesTheFiveSpecialCharacters) {
    const std::pair<std::string_view, std::string_view> faelle[] = {
        {"", ""},
        {"Grün & Gelb", "Grün &amp; Gelb"},
        {"<script>alert('x')</script>", "&lt;script&gt;alert(&#x27;x&#x27;)&lt;/script&gt;"},
        {"a=\"b\"", "a=&quot;b&quot;"},
        {"&amp;", "&amp;amp;"},
        {"ÄÖÜ … €", "ÄÖÜ … €"},
    };
    for (auto [text, erwartet] : faelle) EXPECT_EQ(html_escape(text), erwartet) << text;
}

}  // namespace
}  // namespace core
