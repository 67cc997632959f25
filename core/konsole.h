// konsole — standard output and error carry the tools' bytes unchanged: UTF-8 text whose lines
// end in "\n". On Windows the C runtime would turn every "\n" into "\r\n" and the console would
// show the UTF-8 bytes in its own code page; konsole_einrichten switches both streams to binary
// and the console's output to UTF-8 (restored when the program ends), and ends the process at
// once on Ctrl+C and the console's other events, however many threads are at work. Elsewhere it
// does nothing.
#pragma once

namespace core {

void konsole_einrichten();

}  // namespace core
