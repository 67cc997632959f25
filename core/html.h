// html — escaping of text for HTML: & < > " ' become &amp; &lt; &gt; &quot; &#x27;; the text
// is first made valid UTF-8 without NUL bytes (core::ausgabe_text), as all outside text is.
#pragma once
#include <string>
#include <string_view>

namespace core {

std::string html_escape(std::string_view text);

}  // namespace core
