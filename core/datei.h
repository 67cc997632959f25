// datei — whole-file reading and writing. datei_schreiben goes to a temporary file in the same
// folder and is renamed into place, so an interrupted write never leaves a half-written file;
// datei_anhaengen extends the file in place, so an interrupted append can leave the first part of
// its text at the end. Missing parent folders are created. Failures throw DateiFehlt (missing
// file on read) or DateiFehler, worded "Datei kann nicht gelesen werden: ", "Datei kann nicht
// geschrieben werden: ", "Datei kann nicht entfernt werden: " or "Ordner kann nicht angelegt
// werden: " + the path + the system's reason in parentheses: every tool words its file failures
// through these, never with a library's own text. A file over a reader's limit is refused like a
// file of invalid JSON, with a WertFehler: "Datei ist zu groß: " + the path + " (mehr als N MB)".
#pragma once
#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/betriebssystem.h"

namespace core {

// How the line ends of a text are written: as the text has them ("\n"), or as the platform's
// text files have them, "\r\n" on Windows and "\n" elsewhere. Which files follow the platform
// is each writer's choice; what the platform's form is comes from the system seam
// (core/betriebssystem.h) and is asked here alone.
enum class Zeilenende { wie_im_text, plattform };
inline constexpr bool PLATTFORM_CRLF = betriebssystem::TEXTDATEIEN_CRLF;

// The text with every "\n" that has no "\r" before it as "\r\n"; `davor` is the character
// before the text (when it continues another part).
std::string mit_crlf(std::string_view text, char davor = '\0');

std::string datei_lesen(const std::filesystem::path& pfad);
// The same for a file that is small by nature: one of more than `hoechstens` bytes is refused
// after at most hoechstens + 1 bytes were read, also where the system reports no size (a pipe,
// a device such as /dev/zero), so a wrong or endless file named by mistake ends the run at once
// instead of filling the memory.
std::string datei_lesen(const std::filesystem::path& pfad, std::size_t hoechstens);
// The reason such a file is refused, "mehr als 8 MB", for readers that word the failure in
// their own terms.
std::string zu_gross_grund(std::size_t hoechstens);

inline constexpr std::size_t MB = std::size_t(1) << 20;
// The limits of the files read whole. Files people write (settings, holidays, a token) hold a
// few kilobytes.
inline constexpr std::size_t GRENZE_HANDDATEI = 8 * MB;
// Result and findings files grow with the installation: sla's results.json carries every ticket,
// about 110 MB per 100,000, and the merger and the import read it whole; this holds some 900,000.
inline constexpr std::size_t GRENZE_ERGEBNISDATEI = 1024 * MB;

void datei_schreiben(const std::filesystem::path& pfad, std::string_view inhalt);
void datei_schreiben(const std::filesystem::path& pfad, std::string_view inhalt, Zeilenende zeilenende);
// The parts one after the other as one file, written as above: a large text made in parts is
// stored without joining it first.
void datei_schreiben(const std::filesystem::path& pfad, std::span<const std::string_view> teile);
void datei_anhaengen(const std::filesystem::path& pfad, std::string_view inhalt);

// A file written part by part, for a text too large to be held whole: the parts go to a
// temporary file of its own beside the target, under a name no other writer uses at the same
// time (two runs writing the same file never mix their parts), which replaces the target in
// abschliessen. Destroyed before that, or after a failure, it removes the temporary file and
// leaves the target as it was. Not for two threads at once.
class DateiInTeilen {
public:
    explicit DateiInTeilen(const std::filesystem::path& ziel, Zeilenende zeilenende = Zeilenende::wie_im_text);
    ~DateiInTeilen();
    DateiInTeilen(const DateiInTeilen&) = delete;
    DateiInTeilen& operator=(const DateiInTeilen&) = delete;
    void anhaengen(std::string_view text);
    void abschliessen();

private:
    struct Zustand;
    std::filesystem::path _ziel, _temp;
    std::unique_ptr<Zustand> _zustand;
};
// The folder and its missing parents; an existing folder is left as it is.
void ordner_anlegen(const std::filesystem::path& ordner);
// Whether anything is at the path (false also when a folder on the way is missing or is a
// file); a path the system cannot look at (no right to the folder) is a DateiFehler, never a
// silent "no".
bool vorhanden(const std::filesystem::path& pfad);
// Removes the file when it is there; true when one was removed. A folder is not removed.
bool datei_entfernen(const std::filesystem::path& pfad);

}  // namespace core
