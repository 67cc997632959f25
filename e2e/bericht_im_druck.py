#!/usr/bin/env python3
"""The HTML reports of the sample runs, printed to PDF in headless Chromium as a user saves them.

Each report is printed on A4 and on Letter, and once more on A4 with the browser in dark mode.
The text of every PDF (pdftotext of poppler-utils, with the place of every word) must show:
every column header of every table whole, as often as there are tables with that header (a
table wider than the page loses its last columns in print); every text of every finding whole on
one page, in its cell (a row split by a page break shows it in two halves); every chart on the
page of its heading, with what stands under the chart. The first page of the dark-mode print is
light paper with dark text, as the light print is. Reports are given as in the browser check:

    bericht_im_druck.py sla:DIR nimbo:DIR

Chromium is found as the browser check finds it. Without Chromium, pdftotext or pdftoppm the
script says so and ends with 77, which CTest reports as skipped.
"""
import base64
import html
import json
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

# The browser check's helpers, without leaving compiled files in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bericht_im_browser import (UEBERSPRUNGEN, Dom, chromium_finden, finden,  # noqa: E402
                                png_pixel, text)

# Paper in inches. --print-to-pdf on the command line always prints on Letter, so the pages are
# printed through the browser's own remote interface, which takes the paper and the colour
# scheme.
PAPIER = {"A4": (210 / 25.4, 297 / 25.4), "Letter": (8.5, 11.0)}
WARTEZEIT = 120


class Fernsteuerung:
    """Headless Chromium driven over --remote-debugging-pipe: commands on fd 3, answers on fd 4,
    each message JSON ended by a NUL byte."""

    def __init__(self, programm, profil, *zusatz):
        zu_chromium, self._schreiben = os.pipe()
        self._lesen, von_chromium = os.pipe()

        def umlegen():
            # dup first: a pipe end may already sit on 3 or 4, and dup2 onto itself would keep
            # its close-on-exec flag.
            rein, raus = os.dup(zu_chromium), os.dup(von_chromium)
            os.dup2(rein, 3)
            os.dup2(raus, 4)

        aufruf = [programm, "--headless", "--disable-gpu", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", "--user-data-dir=" + profil, "--remote-debugging-pipe"]
        # Chromium refuses to start as root with its sandbox; users never run the tests as root.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            aufruf.append("--no-sandbox")
        aufruf += list(zusatz) + ["about:blank"]
        # Its messages go to a file: a pipe nobody reads while the page prints could fill up and
        # stop the browser.
        self._meldungen = tempfile.TemporaryFile()
        self._lauf = subprocess.Popen(aufruf, preexec_fn=umlegen, close_fds=False,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=self._meldungen)
        os.close(zu_chromium)
        os.close(von_chromium)
        self._puffer = b""
        self._nummer = 0
        self._ende = time.monotonic() + WARTEZEIT

    def _nachricht(self):
        while b"\0" not in self._puffer:
            rest = self._ende - time.monotonic()
            if rest <= 0 or not select.select([self._lesen], [], [], rest)[0]:
                raise AssertionError(f"chromium antwortet nicht binnen {WARTEZEIT} s")
            stueck = os.read(self._lesen, 1 << 20)
            if not stueck:
                self._meldungen.seek(0)
                raise AssertionError(f"chromium endete: {self._meldungen.read()[-2000:]!r}")
            self._puffer += stueck
        nachricht, self._puffer = self._puffer.split(b"\0", 1)
        return json.loads(nachricht)

    def senden(self, methode, parameter=None, sitzung=None):
        self._nummer += 1
        nachricht = {"id": self._nummer, "method": methode, "params": parameter or {}}
        if sitzung:
            nachricht["sessionId"] = sitzung
        os.write(self._schreiben, json.dumps(nachricht).encode() + b"\0")
        return self._nummer

    def rufen(self, methode, parameter=None, sitzung=None):
        nummer = self.senden(methode, parameter, sitzung)
        while True:
            antwort = self._nachricht()
            if antwort.get("id") == nummer:
                if "error" in antwort:
                    raise AssertionError(f"{methode}: {antwort['error']}")
                return antwort["result"]

    def warten_auf(self, ereignis):
        while self._nachricht().get("method") != ereignis:
            pass

    def schliessen(self):
        try:
            self.senden("Browser.close")
            self._lauf.wait(timeout=30)
        except (OSError, subprocess.TimeoutExpired):
            self._lauf.kill()
            self._lauf.wait()
        finally:
            os.close(self._schreiben)
            os.close(self._lesen)
            self._meldungen.close()


def drucken(programm, seite, pdf, papier, dunkel):
    """Prints the page into the PDF file as the print dialog does with background graphics on."""
    with tempfile.TemporaryDirectory(prefix="tarvik-chromium-") as profil:
        zusatz = ["--force-dark-mode"] if dunkel else []
        browser = Fernsteuerung(programm, profil, *zusatz)
        try:
            ziel = browser.rufen("Target.createTarget", {"url": "about:blank"})["targetId"]
            sitzung = browser.rufen("Target.attachToTarget",
                                    {"targetId": ziel, "flatten": True})["sessionId"]
            browser.rufen("Page.enable", sitzung=sitzung)
            if dunkel:
                browser.rufen("Emulation.setEmulatedMedia", {"features": [
                    {"name": "prefers-color-scheme", "value": "dark"}]}, sitzung)
            browser.senden("Page.navigate", {"url": "file://" + os.path.abspath(seite)}, sitzung)
            browser.warten_auf("Page.loadEventFired")
            breite, hoehe = PAPIER[papier]
            daten = browser.rufen("Page.printToPDF", {
                "paperWidth": breite, "paperHeight": hoehe, "printBackground": True,
                "displayHeaderFooter": False}, sitzung)["data"]
        finally:
            browser.schliessen()
    with open(pdf, "wb") as f:
        f.write(base64.b64decode(daten))


class Wort:
    __slots__ = ("text", "x0", "y0", "x1", "y1")

    def __init__(self, text, x0, y0, x1, y1):
        self.text, self.x0, self.y0, self.x1, self.y1 = text, x0, y0, x1, y1


WORT = re.compile(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*?)</word>')


def seiten_lesen(pdf):
    """The words of every page with their boxes, as pdftotext finds them."""
    lauf = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True, timeout=60)
    if lauf.returncode != 0:
        raise AssertionError(f"pdftotext endete mit {lauf.returncode}: {lauf.stderr[-500:]!r}")
    seiten = []
    for teil in lauf.stdout.decode("utf-8").split("<page ")[1:]:
        woerter = [Wort(html.unescape(m.group(5)), *map(float, m.group(1, 2, 3, 4)))
                   for m in WORT.finditer(teil)]
        woerter.sort(key=lambda w: (w.y0, w.x0))
        seiten.append(woerter)
    return seiten


def ohne_leerraum(t):
    return "".join(t.split())


def _weiter(woerter, t, stelle, wort, zeile_x0, zeile_x1, zeile_y):
    """Whether t[stelle:] continues from wort: further on its line, or on the next line of its
    cell, which starts within the span of the line before (left, right or centred)."""
    if stelle == len(t):
        return True
    rest = t[stelle:]
    hoehe = wort.y1 - wort.y0
    gleiche_zeile = [w for w in woerter if abs(w.y0 - wort.y0) < hoehe * 0.3
                     and 0 <= w.x0 - wort.x1 < hoehe and rest.startswith(w.text)]
    for w in gleiche_zeile:
        if _weiter(woerter, t, stelle + len(w.text), w, zeile_x0, w.x1, zeile_y):
            return True
    naechste = [w for w in woerter if hoehe * 0.5 < w.y0 - zeile_y < hoehe * 2.2
                and w.x0 <= zeile_x1 and w.x1 >= zeile_x0 and rest.startswith(w.text)]
    naechste.sort(key=lambda w: (w.y0, abs(w.x0 - zeile_x0)))
    for w in naechste:
        if _weiter(woerter, t, stelle + len(w.text), w, w.x0, w.x1, w.y0):
            return True
    return False


def fundstellen(seiten, gesucht):
    """Every place (page, y) where the text stands whole: its words in order on one page, line
    after line within one cell. Line breaks may fall anywhere, also inside a word."""
    t = ohne_leerraum(gesucht)
    if not t:
        return []
    treffer = []
    for nr, woerter in enumerate(seiten):
        for w in woerter:
            if w.text and t.startswith(w.text) and _weiter(woerter, t, len(w.text), w, w.x0, w.x1, w.y0):
                treffer.append((nr, w.y0))
    return treffer


def html_lesen(seite):
    dom = Dom()
    with open(seite, encoding="utf-8") as f:
        dom.feed(f.read())
    return dom.wurzel


def spaltenkoepfe(dom):
    """Each header text with the number of tables that carry it."""
    anzahl = {}
    for tabelle in finden(dom, "table"):
        for kopf in {" ".join(text(th).split()) for th in finden(tabelle, "th")}:
            anzahl[kopf] = anzahl.get(kopf, 0) + 1
    return anzahl


def diagramme(dom):
    """(heading, text right below the chart) of every chart: the last entry of the axis or
    legend that follows it."""
    paare = []

    def gehen(knoten):
        kinder = [k for k in knoten[2] if not isinstance(k, str)]
        for i, kind in enumerate(kinder):
            if kind[0] == "div" and "chart" in kind[1]:
                kopf = next((k for k in reversed(kinder[:i]) if k[0] == "h2"), None)
                danach = kinder[i + 1] if i + 1 < len(kinder) else None
                teile = [t for t in (finden(danach, "span") + finden(danach, "li") if danach else [])
                         if text(t).strip()]
                if kopf is None or not teile:
                    raise AssertionError("Diagramm ohne Überschrift oder Achse in der Seite")
                paare.append((text(kopf), text(teile[-1])))
            else:
                gehen(kind)

    gehen(dom)
    return paare


def befund_texte(art, ordner):
    if art == "sla":
        with open(os.path.join(ordner, "results.json"), encoding="utf-8") as f:
            befunde = json.load(f)["befunde"]
        felder = ("titel", "begruendung", "empfehlung")
    else:
        with open(os.path.join(ordner, "befunde-nimbo.json"), encoding="utf-8") as f:
            befunde = json.load(f)
        felder = ("titel", "bereich", "begruendung", "empfehlung")
    return [(b["titel"], feld, b[feld]) for b in befunde for feld in felder if b[feld].strip()]


def text_pruefen(seiten, dom, art, ordner):
    fehler = []
    for kopf, tabellen in sorted(spaltenkoepfe(dom).items()):
        gefunden = len(fundstellen(seiten, kopf))
        if gefunden < tabellen:
            fehler.append(f"Spaltenkopf {kopf!r} {gefunden}-mal ganz, {tabellen} Tabellen")
    for titel, feld, wert in befund_texte(art, ordner):
        if not fundstellen(seiten, wert):
            fehler.append(f"Befund {titel!r}: {feld} nicht ganz auf einer Seite")
    for kopf, unten in diagramme(dom):
        koepfe = fundstellen(seiten, kopf)
        unter = fundstellen(seiten, unten)
        # The chart is at most 140 CSS pixels high: what stands below it follows within a few
        # of its heights on the heading's page.
        if not any(s == k and 0 < y - ky < 300 for k, ky in koepfe for s, y in unter):
            fehler.append(f"Diagramm {kopf!r} nicht mit seiner Überschrift auf einer Seite "
                          f"(Überschrift {koepfe}, darunter {unten!r} {unter})")
    return fehler


def erste_seite(pdf, ordner, name):
    """The brightness of every pixel of the first page."""
    stamm = os.path.join(ordner, name)
    lauf = subprocess.run(["pdftoppm", "-png", "-r", "50", "-f", "1", "-l", "1", "-singlefile",
                           pdf, stamm], capture_output=True, timeout=60)
    if lauf.returncode != 0:
        raise AssertionError(f"pdftoppm endete mit {lauf.returncode}: {lauf.stderr[-500:]!r}")
    _, _, zeilen = png_pixel(stamm + ".png")
    return [sum(p) / 3 for zeile in zeilen for p in zeile]


def dunkel_pruefen(hell, dunkel):
    """The dark-mode print is light paper with the light print's ink: a dark page, and light
    text on white paper, both fail."""
    mittel = sum(dunkel) / len(dunkel)
    if len(hell) != len(dunkel):
        return [f"erste Seite im dunklen Modus anders groß ({len(dunkel)} statt {len(hell)} Punkte)"]
    anders = sum(1 for h, d in zip(hell, dunkel) if abs(h - d) > 60) / len(hell)
    if mittel > 200 and anders < 0.001:
        return []
    return [f"Druck im dunklen Modus nicht wie der helle: erste Seite Helligkeit {mittel:.0f} "
            f"(hell {sum(hell) / len(hell):.0f}), {anders:.2%} der Punkte anders"]


PRUEFUNG_SEITE = {"sla": "sla-report.html", "nimbo": "log-bericht.html"}


def bericht_pruefen(programm, art, ordner, arbeit):
    seite = os.path.join(ordner, PRUEFUNG_SEITE[art])
    dom = html_lesen(seite)
    fehler, zahlen = [], []
    for papier, dunkel in (("A4", False), ("Letter", False), ("A4", True)):
        name = f"{art}-{papier}-{'dunkel' if dunkel else 'hell'}"
        pdf = os.path.join(arbeit, name + ".pdf")
        drucken(programm, seite, pdf, papier, dunkel)
        seiten = seiten_lesen(pdf)
        zahlen.append(f"{papier}{' dunkel' if dunkel else ''} {len(seiten)}")
        fehler += [f"{papier}{' dunkel' if dunkel else ''}: {f}"
                   for f in text_pruefen(seiten, dom, art, ordner)]
    fehler += dunkel_pruefen(erste_seite(os.path.join(arbeit, f"{art}-A4-hell.pdf"), arbeit, art + "-hell"),
                             erste_seite(os.path.join(arbeit, f"{art}-A4-dunkel.pdf"), arbeit, art + "-dunkel"))
    return seite, fehler, "Seiten " + ", ".join(zahlen)


def main(argv):
    programm = chromium_finden()
    fehlend = [n for n in ("pdftotext", "pdftoppm") if not shutil.which(n)]
    if not programm or fehlend:
        was = "kein Chromium gefunden (Paket chromium, oder TARVIK_CHROMIUM setzen)" if not programm \
            else f"{' und '.join(fehlend)} {'fehlt' if len(fehlend) == 1 else 'fehlen'} (Paket poppler-utils)"
        print(f"Druck-Prüfung übersprungen: {was}.")
        return UEBERSPRUNGEN
    fehler = 0
    with tempfile.TemporaryDirectory(prefix="tarvik-druck-") as arbeit:
        for paar in argv:
            art, ordner = paar.split(":", 1)
            try:
                seite, gefunden, zahlen = bericht_pruefen(programm, art, ordner, arbeit)
            except AssertionError as f:
                fehler += 1
                print(f"FEHL {os.path.join(ordner, PRUEFUNG_SEITE[art])}: {f}")
                continue
            if gefunden:
                fehler += 1
                print(f"FEHL {seite} ({zahlen}):")
                for f in gefunden:
                    print("     " + f)
            else:
                print(f"ok   {seite}: gedruckt auf A4 und Letter, hell und dunkel ({zahlen})")
    return 1 if fehler else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
