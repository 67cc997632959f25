// html — escaping of text for HTML: & < > " ' become &amp; &lt; &gt; &quot; &#x27;.
#pragma once
#include <string>
#include <string_view>

namespace core {

std::string html_escape(std::string_view text);

}  // namespace core
