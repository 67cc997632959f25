#!/usr/bin/env python3
"""The HTML reports of the sample runs, rendered in headless Chromium as a user opens them.

For each report: the page loads without a console message, its screenshot is not blank, the
light and the dark style sheet both take effect, and the rendered DOM shows the key figures and
the findings that the run's JSON files hold. Reports are given as pairs of a kind and a folder:

    bericht_im_browser.py sla:DIR nimbo:DIR

Chromium is found on PATH (chromium, chromium-browser) or in TARVIK_CHROMIUM. Without it the
script says so and ends with 77, which CTest reports as skipped.
"""
import html.parser
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

UEBERSPRUNGEN = 77


def chromium_finden():
    eigener = os.environ.get("TARVIK_CHROMIUM")
    if eigener:
        return eigener
    for name in ("chromium", "chromium-browser"):
        pfad = shutil.which(name)
        if pfad:
            return pfad
    return None


def chromium(programm, seite, *zusatz):
    """Runs one headless Chromium on a file and returns (stdout, console lines)."""
    with tempfile.TemporaryDirectory(prefix="tarvik-chromium-") as profil:
        aufruf = [programm, "--headless", "--disable-gpu", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", "--disable-quic", "--hide-scrollbars",
                  "--enable-logging=stderr", "--v=0", "--window-size=1200,1600",
                  "--user-data-dir=" + profil]
        # Chromium refuses to start as root with its sandbox; users never run the tests as root.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            aufruf.append("--no-sandbox")
        aufruf += list(zusatz) + ["file://" + os.path.abspath(seite)]
        lauf = subprocess.run(aufruf, capture_output=True, timeout=120)
    if lauf.returncode != 0:
        raise AssertionError(f"chromium endete mit {lauf.returncode}: {lauf.stderr[-2000:]!r}")
    konsole = [z for z in lauf.stderr.decode("utf-8", "replace").splitlines() if ":CONSOLE" in z]
    return lauf.stdout.decode("utf-8"), konsole


def png_pixel(pfad):
    """Decodes an 8-bit RGB or RGBA PNG into (width, height, rows of (r, g, b))."""
    with open(pfad, "rb") as f:
        daten = f.read()
    if daten[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError(f"{pfad} ist kein PNG")
    pos, idat, breite, hoehe, art = 8, b"", 0, 0, 0
    while pos < len(daten):
        laenge, typ = struct.unpack(">I4s", daten[pos:pos + 8])
        inhalt = daten[pos + 8:pos + 8 + laenge]
        if typ == b"IHDR":
            breite, hoehe, tiefe, art = struct.unpack(">IIBB", inhalt[:10])
            if tiefe != 8 or art not in (2, 6):
                raise AssertionError(f"PNG-Form {tiefe}/{art} nicht erwartet")
        elif typ == b"IDAT":
            idat += inhalt
        pos += 12 + laenge
    bpp = 4 if art == 6 else 3
    roh = zlib.decompress(idat)
    zeilen, vorige, stelle = [], bytearray(breite * bpp), 0
    for _ in range(hoehe):
        filter_art = roh[stelle]
        zeile = bytearray(roh[stelle + 1:stelle + 1 + breite * bpp])
        stelle += 1 + breite * bpp
        for i in range(len(zeile)):
            a = zeile[i - bpp] if i >= bpp else 0
            b = vorige[i]
            c = vorige[i - bpp] if i >= bpp else 0
            if filter_art == 1:
                zeile[i] = (zeile[i] + a) & 255
            elif filter_art == 2:
                zeile[i] = (zeile[i] + b) & 255
            elif filter_art == 3:
                zeile[i] = (zeile[i] + (a + b) // 2) & 255
            elif filter_art == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                zeile[i] = (zeile[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        zeilen.append([tuple(zeile[x * bpp:x * bpp + 3]) for x in range(breite)])
        vorige = zeile
    return breite, hoehe, zeilen


def bildschirm(programm, seite, ordner, name, *zusatz):
    """Screenshot of the page; returns the background brightness and checks it is not blank."""
    bild = os.path.join(ordner, name + ".png")
    _, konsole = chromium(programm, seite, "--screenshot=" + bild, *zusatz)
    if konsole:
        raise AssertionError(f"{name}: Meldungen in der Konsole: {konsole}")
    _, _, zeilen = png_pixel(bild)
    hintergrund = zeilen[2][2]
    anders = sum(1 for zeile in zeilen[::8] for p in zeile[::8]
                 if max(abs(p[k] - hintergrund[k]) for k in range(3)) > 40)
    gesamt = len(zeilen[::8]) * len(zeilen[0][::8])
    if anders < gesamt * 0.01:
        raise AssertionError(f"{name}: Bildschirmfoto ist leer ({anders} von {gesamt} Punkten)")
    return sum(hintergrund) / 3


class Dom(html.parser.HTMLParser):
    """The rendered DOM as a tree of (tag, classes, children) with text nodes as strings."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.wurzel = ("#wurzel", set(), [])
        self._stapel = [self.wurzel]

    LEER = {"meta", "link", "br", "img", "input", "hr", "col", "wbr", "source"}

    def handle_starttag(self, tag, attrs):
        knoten = (tag, set((dict(attrs).get("class") or "").split()), [])
        self._stapel[-1][2].append(knoten)
        if tag not in self.LEER:
            self._stapel.append(knoten)

    def handle_endtag(self, tag):
        for i in range(len(self._stapel) - 1, 0, -1):
            if self._stapel[i][0] == tag:
                del self._stapel[i:]
                return

    def handle_data(self, data):
        self._stapel[-1][2].append(data)


def dom_lesen(programm, seite):
    text, konsole = chromium(programm, seite, "--dump-dom")
    if konsole:
        raise AssertionError(f"Meldungen in der Konsole: {konsole}")
    dom = Dom()
    dom.feed(text)
    return dom.wurzel


def finden(knoten, tag=None, klasse=None):
    """All elements below knoten with that tag and/or class, in document order."""
    treffer = []
    for kind in knoten[2]:
        if isinstance(kind, str):
            continue
        if (tag is None or kind[0] == tag) and (klasse is None or klasse in kind[1]):
            treffer.append(kind)
        treffer += finden(kind, tag, klasse)
    return treffer


def text(knoten):
    return "".join(k if isinstance(k, str) else text(k) for k in knoten[2])


def gleich(erwartet, gefunden, was):
    if erwartet != gefunden:
        raise AssertionError(f"{was}: erwartet {erwartet!r}, im Browser {gefunden!r}")


AMPEL_WORT = {"red": "Rot", "yellow": "Gelb", "green": "Grün", "grey": "Grau"}


def sla_pruefen(dom, ordner):
    with open(os.path.join(ordner, "results.json"), encoding="utf-8") as f:
        ergebnis = json.load(f)
    with open(os.path.join(ordner, "befunde-sla.json"), encoding="utf-8") as f:
        befunde = json.load(f)
    kpis = {text(k).replace(text(finden(k, "b")[0]), "", 1): text(finden(k, "b")[0])
            for k in finden(dom, "div", "kpi")}
    gesamt = ergebnis["gesamt"]
    gleich(str(gesamt["tickets"]), kpis.get("Tickets mit SLA"), "Kennzahl Tickets")
    gleich(str(gesamt["m42_abweichend"]), kpis.get("Abweichung zu Matrix42"), "Kennzahl Matrix42")
    for art, name in (("reaktion", "Reaktion eingehalten"), ("loesung", "Lösung eingehalten")):
        teil = gesamt[art]
        # The page shows the rate of the counts in whole percent, rounded half to even as the
        # console summary does (92.5 % shows as 92 %).
        prozent = round(100 * teil["eingehalten"] / teil["gemessen"]) if teil["gemessen"] else None
        if prozent is not None:
            gleich(f"{prozent} %", kpis.get(name), "Kennzahl " + name)
    gleich(str(gesamt["loesung"]["offen_ueberfaellig"] + gesamt["reaktion"]["offen_ueberfaellig"]),
           kpis.get("offen überfällig"), "Kennzahl offen überfällig")

    tabelle = finden(dom, "table", "befunde")
    if len(tabelle) != 1:
        raise AssertionError("keine Befund-Tabelle im Browser")
    zeilen = finden(finden(tabelle[0], "tbody")[0], "tr")
    gleich(len(ergebnis["befunde"]), len(zeilen), "Zeilen der Befund-Tabelle")
    gleich(len(befunde), len(zeilen), "Zeilen gegenüber befunde-sla.json")
    for nr, (befund, zeile) in enumerate(zip(ergebnis["befunde"], zeilen), 1):
        zellen = finden(zeile, "td")
        gleich(AMPEL_WORT[befund["ampel"]], text(zellen[0]).strip(), f"Ampel in Zeile {nr}")
        gleich(befund["titel"], text(finden(zellen[1], "b")[0]), f"Titel in Zeile {nr}")
        gleich(befund["begruendung"], text(zellen[2]), f"Begründung in Zeile {nr}")
        gleich(befund["empfehlung"], text(zellen[3]), f"Empfehlung in Zeile {nr}")
    anzahl = {w: 0 for w in AMPEL_WORT.values()}
    for befund in ergebnis["befunde"]:
        anzahl[AMPEL_WORT[befund["ampel"]]] += 1
    legende = {text(li).split(":")[0]: text(finden(li, "b")[0]) for li in finden(dom, "li")
               if finden(li, "span", "dot") and finden(li, "b")}
    for wort, zahl in anzahl.items():
        if zahl:
            gleich(str(zahl), legende.get(wort), "Legende " + wort)
    return "sla-report.html"


def nimbo_pruefen(dom, ordner):
    with open(os.path.join(ordner, "ergebnis.json"), encoding="utf-8") as f:
        ergebnis = json.load(f)
    with open(os.path.join(ordner, "befunde-nimbo.json"), encoding="utf-8") as f:
        befunde = json.load(f)
    karten = {}
    for block in finden(dom, "div", "k"):
        for karte in block[2]:
            if not isinstance(karte, str):
                karten[text(finden(karte, "span")[0])] = text(finden(karte, "b")[0])
    abbrueche = ergebnis["workflow_abbrueche"]
    erwartet = {
        "Einträge": ergebnis["anzahl"],
        "Fehler": ergebnis["stufen"]["Fehler"],
        "Warnungen": ergebnis["stufen"]["Warnung"],
        "Fehl-Anmeldungen": ergebnis["anmeldungen"]["fehlgeschlagen"],
        "Workflow-Abbrüche": abbrueche if isinstance(abbrueche, int) else len(abbrueche),
        "Fehlerspitzen": len(ergebnis["spitzen"]),
    }
    for name, wert in erwartet.items():
        gleich(str(wert), karten.get(name), "Kennzahl " + name)

    tabellen = [t for t in finden(dom, "table")
                if [text(th) for th in finden(t, "th")][:2] == ["Ampel", "Befund"]]
    if len(tabellen) != 1:
        raise AssertionError("keine Befund-Tabelle im Browser")
    zeilen = [z for z in finden(tabellen[0], "tr") if finden(z, "td")]
    gleich(len(befunde), len(zeilen), "Zeilen der Befund-Tabelle")
    # The page lists the findings by traffic light, red first, in file order within a colour.
    folge = ["red", "yellow", "grey", "green"]
    befunde = sorted(befunde, key=lambda b: folge.index(b["ampel"]))
    for nr, (befund, zeile) in enumerate(zip(befunde, zeilen), 1):
        zellen = [text(td) for td in finden(zeile, "td")]
        gleich([AMPEL_WORT[befund["ampel"]], befund["titel"], befund["bereich"],
                befund["begruendung"], befund["empfehlung"]], zellen, f"Befund in Zeile {nr}")
    return "log-bericht.html"


PRUEFER = {"sla": sla_pruefen, "nimbo": nimbo_pruefen}
SEITE = {"sla": "sla-report.html", "nimbo": "log-bericht.html"}


def main(argv):
    programm = chromium_finden()
    if not programm:
        print("Browser-Prüfung übersprungen: kein Chromium gefunden (Paket chromium, "
              "oder TARVIK_CHROMIUM setzen).")
        return UEBERSPRUNGEN
    fehler = 0
    with tempfile.TemporaryDirectory(prefix="tarvik-bilder-") as bilder:
        for paar in argv:
            art, ordner = paar.split(":", 1)
            seite = os.path.join(ordner, SEITE[art])
            try:
                hell = bildschirm(programm, seite, bilder, art + "-hell")
                dunkel = bildschirm(programm, seite, bilder, art + "-dunkel", "--force-dark-mode")
                if not (hell > 200 and dunkel < 80):
                    raise AssertionError(f"Farbschema wirkt nicht: Hintergrund hell {hell:.0f}, "
                                         f"dunkel {dunkel:.0f}")
                PRUEFER[art](dom_lesen(programm, seite), ordner)
                print(f"ok   {seite}: hell und dunkel, Kennzahlen und Befunde wie in den Dateien")
            except AssertionError as f:
                fehler += 1
                print(f"FEHL {seite}: {f}")
    return 1 if fehler else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
