// konsole — standard output and error carry the tools' bytes unchanged: UTF-8 text whose lines
// end in "\n". On Windows the C runtime would turn every "\n" into "\r\n" and the console would
// show the UTF-8 bytes in its own code page; konsole_einrichten switches both streams to binary
// and the console's output to UTF-8 (restored when the program ends), and ends the process at
// once on Ctrl+C and the console's other events, however many threads are at work. Elsewhere it
// does nothing.
//
// Every line goes out whole, in one write of the system: the C runtime hands an unbuffered
// stream's text to the system in pieces, and a console shows each piece on its own, so a
// character split between two pieces appeared as two replacement characters. Konsolenzeilen
// puts a Zeilenpuffer in front of std::cout and std::cerr for the time of a run; it passes on
// complete lines, and on a flush what is pending. systemausgabe writes to a console as UTF-16,
// which every console shows whatever its code page, and to a pipe or a file the bytes as they
// are. Not for two threads at once: the tools write their console lines from one thread.
#pragma once
#include <functional>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

namespace core {

void konsole_einrichten();

enum class Strom { ausgabe, fehler };

// Writes the text to standard output or error: to a console as UTF-16 (WriteConsoleW), else the
// bytes unchanged; in one system call wherever the system takes that much at once. False when
// the system refused the write (a closed pipe, a full disk, no such stream).
bool systemausgabe(Strom strom, std::string_view text);

// Where a Zeilenpuffer passes its text on; false when it could not be written.
using Schreiber = std::function<bool(std::string_view)>;

// Collects what a stream writes and passes it on in whole lines: a line as soon as its "\n"
// arrives (several complete lines of one write together), what is pending when the stream is
// flushed. After a failed write the stream is bad.
class Zeilenpuffer : public std::streambuf {
public:
    explicit Zeilenpuffer(Schreiber schreiber);
    ~Zeilenpuffer() override;

protected:
    int_type overflow(int_type zeichen) override;
    std::streamsize xsputn(const char* text, std::streamsize n) override;
    int sync() override;

private:
    bool abgeben(std::size_t laenge);

    Schreiber schreiber_;
    std::string offen_;
};

// For its lifetime std::cout and std::cerr write through a Zeilenpuffer each, std::cerr without
// its flush after every piece (a flush still passes on what is pending); the streams' buffers
// and flags come back at the end, after a last flush. By default the lines go to systemausgabe,
// and only a stream still on the process's own buffer is taken over: one a caller (a test) gave
// a buffer of its own keeps it. With writers given, both streams go to them.
class Konsolenzeilen {
public:
    Konsolenzeilen();
    Konsolenzeilen(Schreiber ausgabe, Schreiber fehler);
    ~Konsolenzeilen();
    Konsolenzeilen(const Konsolenzeilen&) = delete;
    Konsolenzeilen& operator=(const Konsolenzeilen&) = delete;

private:
    struct Zustand;
    std::unique_ptr<Zustand> zustand_;
};

}  // namespace core
