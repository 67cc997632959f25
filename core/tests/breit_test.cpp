// The system's texts on Windows, in UTF-8 for the messages that name them.
#include "core/breit.h"

#include <gtest/gtest.h>

#include <string>

#include "core/text.h"

#ifdef _WIN32
#include <windows.h>

namespace core {
namespace {

TEST(Systemtext, TheSystemsReasonInWordsNotItsNumber) {
    for (const unsigned long nummer : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION}) {
        const std::string text = systemtext(nummer);
        SCOPED_TRACE(std::to_string(nummer) + ": " + text);
        EXPECT_FALSE(text.empty());
        EXPECT_NE(text, "Fehler " + std::to_string(nummer));
        EXPECT_TRUE(gueltiges_utf8(text));
        // It sits inside a message's parentheses: no line break, no full stop of its own.
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
        EXPECT_NE(text.back(), '.');
        EXPECT_NE(text.back(), ' ');
    }
    // A number the system has no text for still says which one it was.
    EXPECT_EQ(systemtext(0x0FFFFFFFul), "Fehler 268435455");
}

}  // namespace
}  // namespace core
#endif
