// pfad — paths as users give them on the command line and as the tools print them. Texts are
// UTF-8 on every system, whatever the narrow code page says. The empty text names the current
// folder, as "." does, so `--out ""` means "here" and never reaches a library as an empty path.
// Pure except for absoluter_pfad, which reads the current folder, and gleiche_datei, which asks
// the file system; failures throw DateiFehler.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace core {

// The path a text names; "" gives ".".
std::filesystem::path pfad_aus_text(std::string_view text);

// The path as UTF-8 text, for messages and console lines.
std::string pfad_text(const std::filesystem::path& pfad);

// Absolute and lexically normal, without a trailing separator unless it is the root:
// "out/" and "out" give the same folder, "" gives the current folder. On Windows the system
// makes the full path: a share keeps its form (\\server\share\out; its root \\server\share\ keeps
// the separator, as C:\ does), a path after \\?\ is taken as written but for a trailing
// separator, and "/" becomes "\". Throws DateiFehler when the current folder cannot be
// determined (it was removed, say) or the system refuses the path.
std::filesystem::path absoluter_pfad(const std::filesystem::path& pfad);

// Whether two paths name the same file: the same absolute path once "." and ".." are folded
// (letter case and the \\?\ prefix aside on Windows, whose file systems ignore both), or, where
// both exist, one file reached through a link, a hard link or another spelling. Throws as
// absoluter_pfad does.
bool gleiche_datei(const std::filesystem::path& a, const std::filesystem::path& b);

// How many characters of a Windows path are its root, the separator after it included when the
// path has one: C:\ or \\server\share\ or \\?\C:\ or \\?\UNC\server\share\ or \\.\COM1 (a device); 0
// for a relative path. A text transform only, the same on every system.
std::size_t wurzel_laenge(std::wstring_view pfad);

}  // namespace core
