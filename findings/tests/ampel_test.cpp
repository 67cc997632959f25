// The traffic light: the texts of each colour and one ranking scale for every tool.
#include <gtest/gtest.h>

#include <string>

#include "findings/ampel.h"

using befunde::Ampel;

TEST(Ampel, KeysWordsAndRanks) {
    struct Fall {
        Ampel farbe;
        const char* schluessel;
        const char* wort;
        int rang;
    };
    // The most severe has rank 0, so sorting by rank puts it first.
    const Fall faelle[] = {
        {Ampel::rot, "red", "Rot", 0},
        {Ampel::gelb, "yellow", "Gelb", 1},
        {Ampel::grau, "grey", "Grau", 2},
        {Ampel::gruen, "green", "Grün", 3},
    };
    for (const Fall& f : faelle) {
        EXPECT_EQ(befunde::schluessel(f.farbe), f.schluessel);
        EXPECT_EQ(befunde::wort(f.farbe), f.wort);
        EXPECT_EQ(befunde::rang(f.farbe), f.rang) << f.schluessel;
        EXPECT_EQ(befunde::ampel_aus_schluessel(f.schluessel), f.farbe) << f.schluessel;
    }
}

TEST(Ampel, OnlyExactKeysAreColours) {
    EXPECT_EQ(befunde::ampel_aus_schluessel("gray"), Ampel::grau);
    for (const char* kein : {"Red", "Rot", "", " red", "grün"})
        EXPECT_EQ(befunde::ampel_aus_schluessel(kein), std::nullopt) << kein;
}

TEST(Ampel, TheKeyTableMapsEveryKeyToItsWord) {
    std::string paare;
    for (const auto& [schluessel, wort] : befunde::AMPEL)
        paare += std::string(schluessel) + "=" + std::string(wort) + " ";
    EXPECT_EQ(paare, "red=Rot yellow=Gelb green=Grün grey=Grau gray=Grau ");
}
