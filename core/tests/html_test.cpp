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

// A customer name given on the command line in a legacy code page, or a NUL from an inventory,
// reaches the page as valid UTF-8 without the NUL.
TEST(HtmlEscape, RepairsUtf8AndDropsNul) {
    using namespace std::string_literals;
    const std::pair<std::string, std::string_view> faelle[] = {
        {"M\xFCller & S\xF6hne"s, "M\xEF\xBF\xBDller &amp; S\xEF\xBF\xBDhne"},
        {"a\0<b>"s, "a&lt;b&gt;"},
        {"\xED\xA0\x80"s, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& [text, erwartet] : faelle) EXPECT_EQ(html_escape(text), erwartet) << text;
}

}  // namespace
}  // namespace core
