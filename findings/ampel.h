// ampel — the traffic light of every finding in the suite: four colours, each with the key the
// tools' data and result files hold ("red"), the word the findings file and Matrix42 show ("Rot")
// and its rank (0 for red, the most severe, up to 3 for green). In memory a colour is an Ampel;
// its texts are used only where a file or the console is read or written. Constants and pure
// lookups only.
#pragma once
#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace befunde {

// In order of rank: the worst first, which is also the order of legends, bars and sorting.
enum class Ampel { rot, gelb, grau, gruen };

struct AmpelFarbe {
    Ampel farbe;
    std::string_view schluessel;
    std::string_view wort;
};

inline constexpr std::array<AmpelFarbe, 4> FARBEN{{
    {Ampel::rot, "red", "Rot"},
    {Ampel::gelb, "yellow", "Gelb"},
    {Ampel::grau, "grey", "Grau"},
    {Ampel::gruen, "green", "Grün"},
}};

constexpr const AmpelFarbe& farbe(Ampel a) { return FARBEN[static_cast<std::size_t>(a)]; }
constexpr std::string_view schluessel(Ampel a) { return farbe(a).schluessel; }
constexpr std::string_view wort(Ampel a) { return farbe(a).wort; }
// 0 for red up to 3 for green: sorting by rank puts the most severe first.
constexpr int rang(Ampel a) { return static_cast<int>(a); }

// Traffic-light keys as files hold them, mapped to the words Matrix42 shows, with the American
// spelling "gray" that some add-ons write beside "grey". The comparison is exact: "Red" is no key.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 5> AMPEL{{
    {schluessel(Ampel::rot), wort(Ampel::rot)},
    {schluessel(Ampel::gelb), wort(Ampel::gelb)},
    {schluessel(Ampel::gruen), wort(Ampel::gruen)},
    {schluessel(Ampel::grau), wort(Ampel::grau)},
    {"gray", wort(Ampel::grau)},
}};

// The colour of a key of AMPEL; none for any other text.
constexpr std::optional<Ampel> ampel_aus_schluessel(std::string_view text) {
    for (const AmpelFarbe& f : FARBEN)
        if (f.schluessel == text) return f.farbe;
    if (text == "gray") return Ampel::grau;
    return std::nullopt;
}

}  // namespace befunde
