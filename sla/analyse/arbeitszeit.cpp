#include "sla/analyse/arbeitszeit.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/fehler.h"
#include "core/text.h"

namespace sla {

using detail::wochentag_von;
using detail::letzter_sonntag;
using detail::nter_sonntag;

using namespace std::chrono;

namespace {

// Minutes as a span, rounded to the microsecond like every instant here.
Dauer _als_dauer(double minuten) {
    return Dauer(static_cast<Dauer::rep>(std::nearbyint(minuten * 60e6)));
}

std::string _horizont_text(const std::string& name) {
    return "Keine Servicezeit innerhalb von " + std::to_string(MAX_DAYS) + " Tagen (Profil '" + name + "').";
}

using core::ist_ziffer;

// Interval sums of at least this many days take whole runs of regular dates at once.
constexpr int LANGE_SPANNE = 64;

// Start and end of summer time in the UTC year `jahr`; the year of an instant picks its pair.
std::pair<Zeitpunkt, Zeitpunkt> _sommerzeit_grenzen(const Zeitzone& zone, int jahr) {
    if (zone.sommerzeit == "EU") {
        // The European switch is the same UTC instant in every zone that follows it.
        return {sys_days(letzter_sonntag(jahr, 3)) + hours(1), sys_days(letzter_sonntag(jahr, 10)) + hours(1)};
    }
    return {sys_days(nter_sonntag(jahr, 3, 2)) + hours(2) - minutes(zone.offset),
            sys_days(nter_sonntag(jahr, 11, 1)) + hours(1) - minutes(zone.offset)};
}

int _jahr(Zeitpunkt t) {
    return static_cast<int>(year_month_day(floor<days>(t)).year());
}

// Tries "(UTC)" or "(UTC±h:mm)"/"(UTC±hh:mm)" at pos; sets the offset on success.
bool _utc_teil(std::string_view name, std::size_t pos, int& offset) {
    constexpr std::string_view kopf = "(UTC";
    if (name.substr(pos, kopf.size()) != kopf) return false;
    std::size_t i = pos + kopf.size();
    if (i < name.size() && name[i] == ')') {
        offset = 0;
        return true;
    }
    if (i >= name.size() || (name[i] != '+' && name[i] != '-')) return false;
    const bool minus = name[i] == '-';
    ++i;
    std::size_t ziffern = 0;
    int stunden = 0;
    while (i < name.size() && ziffern < 2 && ist_ziffer(name[i])) {
        stunden = stunden * 10 + (name[i] - '0');
        ++i;
        ++ziffern;
    }
    if (ziffern == 0 || i + 3 >= name.size() || name[i] != ':') return false;
    if (!ist_ziffer(name[i + 1]) || !ist_ziffer(name[i + 2]) || name[i + 3] != ')') return false;
    const int minuten = (name[i + 1] - '0') * 10 + (name[i + 2] - '0');
    offset = (stunden * 60 + minuten) * (minus ? -1 : 1);
    return true;
}

}  // namespace

int detail::wochentag_von(Datum d) {
    return static_cast<int>(weekday(d).iso_encoding()) - 1;
}

int wochentag_aus_matrix42(std::int64_t nummer) {
    // The remainder lies in -6 … 6 for every int64; adding 6 to the number itself could overflow.
    const int rest = static_cast<int>(nummer % 7);
    return (rest + 13) % 7;
}

int tagesminute(std::int64_t minute) {
    return static_cast<int>(std::clamp<std::int64_t>(minute, INT_MIN, INT_MAX));
}

Datum detail::letzter_sonntag(int jahr, unsigned monat) {
    const Datum letzter = sys_days(year(jahr) / month(monat) / last);
    return letzter - days((wochentag_von(letzter) + 1) % 7);
}

Datum detail::nter_sonntag(int jahr, unsigned monat, int n) {
    const Datum erster = sys_days(year(jahr) / month(monat) / 1);
    return erster + days((6 - wochentag_von(erster) + 7) % 7) + weeks(n - 1);
}

namespace {

// Sorted, touching and overlapping pairs joined, empty pairs dropped.
std::vector<Intervall> vereinigt(std::vector<Intervall> intervalle) {
    std::sort(intervalle.begin(), intervalle.end());
    std::vector<Intervall> aus;
    for (const auto& [a, b] : intervalle) {
        if (!aus.empty() && a <= aus.back().second)
            aus.back().second = std::max(aus.back().second, b);
        else if (b > a)
            aus.emplace_back(a, b);
    }
    return aus;
}

// Every interval with the cuts removed, pieces in order.
std::vector<Intervall> abgezogen(const std::vector<Intervall>& intervalle, const std::vector<Intervall>& schnitte) {
    std::vector<Intervall> aus;
    std::vector<Intervall> stuecke, neu;
    for (const Intervall& intervall : intervalle) {
        stuecke.assign(1, intervall);
        for (const auto& [c, d] : schnitte) {
            neu.clear();
            for (const auto& [x, y] : stuecke) {
                if (d <= x || c >= y) {
                    neu.emplace_back(x, y);
                    continue;
                }
                if (c > x) neu.emplace_back(x, c);
                if (d < y) neu.emplace_back(d, y);
            }
            stuecke.swap(neu);
        }
        aus.insert(aus.end(), stuecke.begin(), stuecke.end());
    }
    return aus;
}

}  // namespace

// ---- Zeitzone

Zeitzone Zeitzone::from_matrix42(std::string_view name) {
    Zeitzone zone;
    for (std::size_t pos = name.find("(UTC"); pos != std::string_view::npos; pos = name.find("(UTC", pos + 1))
        if (_utc_teil(name, pos, zone.offset)) break;
    auto enthaelt = [&](const auto& woerter) {
        return std::any_of(woerter.begin(), woerter.end(),
                           [&](std::string_view wort) { return name.find(wort) != std::string_view::npos; });
    };
    if (enthaelt(EU_WORDS))
        zone.sommerzeit = "EU";
    else if (enthaelt(US_WORDS))
        zone.sommerzeit = "US";
    return zone;
}

bool Zeitzone::ist_sommerzeit(Zeitpunkt t) const {
    if (sommerzeit != "EU" && sommerzeit != "US") return false;
    const auto [beginn, ende] = _sommerzeit_grenzen(*this, _jahr(t));
    return beginn <= t && t < ende;
}

int Zeitzone::offset_at(Zeitpunkt t) const {
    return ist_sommerzeit(t) ? offset + 60 : offset;
}

Zeitpunkt Zeitzone::to_local(Zeitpunkt t) const {
    return t + minutes(offset_at(t));
}

Zeitpunkt Zeitzone::to_utc(Zeitpunkt wand) const {
    const Zeitpunkt sommer = wand - minutes(offset + 60);
    if (ist_sommerzeit(sommer)) return sommer;
    return wand - minutes(offset);
}

// ---- FensterFolge

FensterFolge::FensterFolge(const Profil& profil, Datum erster, int tage, bool offen)
    : _profil(&profil), _datum(erster), _rest_tage(tage), _offen(offen) {}

std::optional<Intervall> FensterFolge::naechstes() {
    while (!_fenster || _index >= _fenster->size()) {
        if (_rest_tage <= 0) {
            if (_offen) throw core::WertFehler(_horizont_text(_profil->name()));
            return std::nullopt;
        }
        _fenster = &_profil->tag_fenster(_datum);
        _index = 0;
        _datum += days(1);
        --_rest_tage;
    }
    return (*_fenster)[_index++];
}

// ---- Profil

Profil::Profil(std::string name, Woche woche, Zeitzone zeitzone, Tagesspannen feiertage)
    : _name(std::move(name)), _woche(std::move(woche)), _zeitzone(std::move(zeitzone)),
      _feiertage(std::move(feiertage)) {
    bool irgendein_tag = false;
    for (const auto& [tag, liste] : _woche) {
        if (tag < 0 || tag > 6 || liste.empty()) continue;
        irgendein_tag = true;
        _tagesliste[tag] = liste;
        std::sort(_tagesliste[tag].begin(), _tagesliste[tag].end());
    }
    if (!irgendein_tag) throw core::WertFehler("Servicezeitprofil '" + _name + "' hat keine Servicezeiten.");
    double hoechstens = 0;
    for (int tag = 0; tag < 7; ++tag) {
        double am_tag = 0;
        for (const auto& [s, e] : _tagesliste[tag]) {
            if (e <= s) continue;
            // A window that leaves its day would overlap the next date's windows and break the
            // rule that the dates between two instants each lie wholly inside them.
            if (s < 0 || e > 1440)
                throw core::WertFehler("Servicezeitprofil '" + _name + "': Servicezeit " + std::to_string(s) +
                                       " bis " + std::to_string(e) + " Minuten liegt nicht zwischen 0 und 1440.");
            _regeltag[tag] += minutes(e - s);
            am_tag += e - s + 60;
        }
        _regelwoche += _regeltag[tag];
        hoechstens = std::max(hoechstens, am_tag);
    }
    _hoechstens_pro_tag = hoechstens;
}

Profil::Profil(const Profil& anderes)
    : _name(anderes._name), _woche(anderes._woche), _zeitzone(anderes._zeitzone), _feiertage(anderes._feiertage),
      _tagesliste(anderes._tagesliste), _regeltag(anderes._regeltag), _regelwoche(anderes._regelwoche),
      _hoechstens_pro_tag(anderes._hoechstens_pro_tag) {}

Profil& Profil::operator=(const Profil& anderes) {
    if (this != &anderes) *this = Profil(anderes);
    return *this;
}

bool Profil::ist_servicetag(Datum d) const {
    return !_tagesliste[wochentag_von(d)].empty() && !_feiertage.contains(d);
}

Datum Profil::_lokales_datum(Zeitpunkt t) const {
    return floor<days>(_zeitzone.to_local(t));
}

template <typename F>
void Profil::_fenster_in_utc(Datum d, F&& fenster) const {
    if (!_feiertage.contains(d)) _regelfenster_in_utc(d, fenster);
}

template <typename F>
void Profil::_regelfenster_in_utc(Datum d, F&& fenster) const {
    const Zeitpunkt mitternacht = sys_days(d);
    for (const auto& [s, e] : _tagesliste[wochentag_von(d)]) {
        if (e <= s) continue;
        const Zeitpunkt x = _zeitzone.to_utc(mitternacht + minutes(s));
        const Zeitpunkt y = _zeitzone.to_utc(mitternacht + minutes(e));
        // A window that starts in the spring gap and ends soon after it can map to a UTC span
        // that runs backwards; it holds no service time.
        if (y > x) fenster(x, y);
    }
}

Profil::Tag& Profil::_tag(Datum d) const {
    const std::int64_t tag_nr = d.time_since_epoch().count();
    const std::int64_t block_nr = tag_nr >= 0 ? tag_nr / BLOCK : -((-tag_nr + BLOCK - 1) / BLOCK);
    if (block_nr != _letzter_block_nr) {
        auto& block = _cache[block_nr];
        if (!block) block = std::make_unique<Block>();
        _letzter_block = block.get();
        _letzter_block_nr = block_nr;
    }
    Tag& tag = _letzter_block->tage[tag_nr - block_nr * BLOCK];
    if (!tag.gefuellt) _tag_fuellen(tag, d);
    return tag;
}

void Profil::_tag_fuellen(Tag& tag, Datum d) const {
    tag.gefuellt = true;
    _fenster_in_utc(d, [&](Zeitpunkt x, Zeitpunkt y) { tag.fenster.emplace_back(x, y); });
    std::sort(tag.fenster.begin(), tag.fenster.end());
    if (!tag.fenster.empty()) {
        tag.frueheste = tag.fenster.front().first;
        tag.spaeteste = tag.fenster.front().second;
        for (const auto& [x, y] : tag.fenster) {
            tag.spaeteste = std::max(tag.spaeteste, y);
            tag.summe += y - x;
        }
    }
}

Dauer Profil::_tagessumme_ungemerkt(Datum d) const {
    // The same sum as the cached date's when d is no holiday, for dates a long interval visits
    // once: caching each of them would cost a block of dates per summer-time switch. Holidays
    // are left to the caller, so the same sum serves the holiday-free year table.
    Dauer summe{0};
    _regelfenster_in_utc(d, [&](Zeitpunkt x, Zeitpunkt y) { summe += y - x; });
    return summe;
}

const std::vector<Intervall>& Profil::tag_fenster(Datum d) const {
    return _tag(d).fenster;
}

FensterFolge Profil::fenster_ab(Zeitpunkt start, std::optional<Zeitpunkt> ende) const {
    const Datum erster = _lokales_datum(start) - days(1);
    if (!ende) return FensterFolge(*this, erster, MAX_DAYS, true);
    const auto ganze_tage = floor<days>(*ende - start).count();
    return FensterFolge(*this, erster, static_cast<int>(std::max<std::int64_t>(ganze_tage + 3, 0)), false);
}

Dauer Profil::_regeltage_summe(Datum von, Datum bis) const {
    const std::int64_t anzahl = (bis - von).count() + 1;
    Dauer summe = _regelwoche * (anzahl / 7);
    const int wochentag = wochentag_von(von);
    for (std::int64_t i = 0; i < anzahl % 7; ++i) summe += _regeltag[(wochentag + i) % 7];
    return summe;
}

Dauer Profil::_tage_summe(Datum von, Datum bis) const {
    // Holiday ranges hold no service; the stretches between them are summed without holidays.
    const auto& feiertage = _feiertage.spannen();
    auto feiertag = std::lower_bound(feiertage.begin(), feiertage.end(), von,
                                     [](const Tagesspannen::Spanne& f, Datum d) { return f.second < d; });
    Dauer summe{0};
    Datum d = von;
    while (d <= bis) {
        while (feiertag != feiertage.end() && feiertag->second < d) ++feiertag;
        if (feiertag != feiertage.end() && feiertag->first <= d) {
            d = feiertag->second + days(1);
            continue;
        }
        Datum ende = bis;
        if (feiertag != feiertage.end()) ende = std::min(ende, feiertag->first - days(1));
        summe += _freie_tage_summe(d, ende);
        d = ende + days(1);
    }
    return summe;
}

Dauer Profil::_freie_tage_summe(Datum von, Datum bis) const {
    if (_zeitzone.sommerzeit != "EU" && _zeitzone.sommerzeit != "US") return _regeltage_summe(von, bis);
    // Weekdays and switch dates repeat every 400 Gregorian years (146,097 days, whole weeks), so
    // every calendar year between the first and the last has the service time of its place in
    // that cycle, taken from the per-profile year table. The partial years at both ends are
    // summed date by date around their switches.
    const int erstes = static_cast<int>(year_month_day(von).year());
    const int letztes = static_cast<int>(year_month_day(bis).year());
    if (letztes - erstes < 2) return _sommerzeit_tage_summe(von, bis);
    const Datum ende_erstes = sys_days(year(erstes) / 12 / 31), anfang_letztes = sys_days(year(letztes) / 1 / 1);
    return _sommerzeit_tage_summe(von, ende_erstes) + _jahre_bis(letztes) - _jahre_bis(erstes + 1) +
           _sommerzeit_tage_summe(anfang_letztes, bis);
}

Dauer Profil::_jahre_bis(int jahr) const {
    // Service time of the holiday-free years from ZYKLUS_BASIS up to (without) `jahr`; negative
    // below it. Only differences of two such sums are used.
    constexpr int ZYKLUS = 400, ZYKLUS_BASIS = 2000;
    if (_jahressummen.empty()) {
        _jahressummen.assign(ZYKLUS + 1, Dauer{0});
        for (int k = 0; k < ZYKLUS; ++k) {
            const int j = ZYKLUS_BASIS + k;
            _jahressummen[k + 1] = _jahressummen[k] + _sommerzeit_tage_summe(sys_days(year(j) / 1 / 1),
                                                                             sys_days(year(j) / 12 / 31));
        }
    }
    const int versatz = jahr - ZYKLUS_BASIS;
    const int zyklen = versatz >= 0 ? versatz / ZYKLUS : -((-versatz + ZYKLUS - 1) / ZYKLUS);
    const int rest = versatz - zyklen * ZYKLUS;
    return _jahressummen[ZYKLUS] * zyklen + _jahressummen[rest];
}

Dauer Profil::_sommerzeit_tage_summe(Datum von, Datum bis) const {
    // Only a date near a summer-time switch can differ from its weekday's regular service time;
    // those dates are taken one by one. Summer time changes only at the two switches of a year,
    // and where the year of the instant changes if a switch lies outside its own year (only
    // with offsets of weeks). The wall times of date d are read through instants from
    // d - offset - 1 h to d + 1 day - offset - 1 h, so a change at T touches the local date of
    // T and the date after it.
    std::vector<Datum> besondere;
    const Dauer versatz = minutes(_zeitzone.offset);
    const int erstes_jahr = _jahr(sys_days(von) - versatz - days(2)) - 1;
    const int letztes_jahr = _jahr(sys_days(bis) - versatz + days(2)) + 1;
    const auto merken = [&](Zeitpunkt wechsel) {
        const Datum ort = floor<days>(wechsel + versatz);
        for (Datum d = ort - days(1); d <= ort + days(1); d += days(1))
            if (d >= von && d <= bis) besondere.push_back(d);
    };
    for (int jahr = erstes_jahr; jahr <= letztes_jahr; ++jahr) {
        const auto [beginn, ende] = _sommerzeit_grenzen(_zeitzone, jahr);
        const Zeitpunkt neujahr = sys_days(year(jahr) / 1 / 1), naechstes = sys_days(year(jahr + 1) / 1 / 1);
        merken(beginn);
        merken(ende);
        if (beginn < neujahr || ende > naechstes || beginn >= naechstes || ende < neujahr) {
            merken(neujahr);
            merken(naechstes);
        }
    }
    std::sort(besondere.begin(), besondere.end());
    besondere.erase(std::unique(besondere.begin(), besondere.end()), besondere.end());

    Dauer summe{0};
    Datum d = von;
    for (const Datum b : besondere) {
        if (b > d) summe += _regeltage_summe(d, b - days(1));
        summe += _tagessumme_ungemerkt(b);
        d = b + days(1);
    }
    if (d <= bis) summe += _regeltage_summe(d, bis);
    return summe;
}

Dauer Profil::servicezeit(Zeitpunkt a, Zeitpunkt b) const {
    Dauer summe{0};
    if (b <= a) return summe;
    const Datum letzter = _lokales_datum(b) + days(1);
    // Every window lies inside its own local day, which begins less than a day and an hour
    // after a for the second date after a's local date and ends before b for the second date
    // before b's: the dates between lie wholly inside [a, b] and count with their totals.
    Datum innen_von = _lokales_datum(a) + days(2);
    const Datum innen_bis = _lokales_datum(b) - days(2);
    if (innen_bis - innen_von >= days(LANGE_SPANNE)) {
        summe += _tage_summe(innen_von, innen_bis);
    } else {
        innen_von = letzter + days(1);
    }
    for (Datum d = _lokales_datum(a) - days(1); d <= letzter; d += days(1)) {
        if (d == innen_von) d = innen_bis + days(1);
        const Tag& tag = _tag(d);
        if (tag.fenster.empty()) continue;
        // Whole-day totals are cached per date: a three-year interval then costs one addition per
        // date instead of one per window, and a Profil never changes, so the cache never goes stale.
        // The test takes the latest end of all windows, not the end of the last one: a window that
        // starts later may end earlier, and the shortcut must count exactly what the
        // window-by-window sum below counts.
        if (tag.frueheste >= a && tag.spaeteste <= b) {
            summe += tag.summe;
            continue;
        }
        for (const auto& [x, y] : tag.fenster)
            if (y > a && x < b) summe += std::min(y, b) - std::max(x, a);
    }
    return summe;
}

double Profil::minuten(Zeitpunkt a, Zeitpunkt b, const Pausen& pausen) const {
    if (b <= a) return 0.0;
    Dauer summe = servicezeit(a, b);
    for (const auto& [p, q] : vereinigt(pausen)) summe -= servicezeit(std::max(p, a), std::min(q, b));
    return static_cast<double>(summe.count()) / static_cast<double>(MINUTE.count());
}

Zeitpunkt Profil::plus_minuten(Zeitpunkt start, double minuten, const Pausen& pausen) const {
    if (!(minuten > 0)) return start;
    // The walk below visits MAX_DAYS dates; more minutes than they can hold end in the horizon
    // error anyway, and so large a number would not fit a time span.
    if (minuten > _hoechstens_pro_tag * MAX_DAYS) throw core::WertFehler(_horizont_text(_name));
    Dauer rest = _als_dauer(minuten);
    if (rest <= Dauer::zero()) return start;
    Pausen sortiert = pausen;
    std::sort(sortiert.begin(), sortiert.end());

    // Windows are walked one after the other and each counts in full, also where two windows of
    // a date share minutes: deadlines must come out as the service-time profile defines them,
    // which is what Matrix42's stored deadlines are compared with.
    FensterFolge folge = fenster_ab(start);
    while (auto fenster = folge.naechstes()) {
        const auto [x, y] = *fenster;
        if (y <= start) continue;
        for (const auto& [p, q] : abgezogen({{std::max(x, start), y}}, sortiert)) {
            if (q - p >= rest) return p + rest;
            rest -= q - p;
        }
    }
    throw core::WertFehler(_horizont_text(_name));
}

Zeitpunkt Profil::naechste_servicezeit(Zeitpunkt t) const {
    FensterFolge folge = fenster_ab(t);
    while (auto fenster = folge.naechstes())
        if (fenster->second > t) return std::max(fenster->first, t);
    throw core::WertFehler(_horizont_text(_name));
}

std::pair<Zeitpunkt, double> Profil::plus_tage(Zeitpunkt start, long long tage, const Pausen& pausen) const {
    const Zeitpunkt s = naechste_servicezeit(start);
    const Zeitpunkt w = _zeitzone.to_local(s);
    Datum d = floor<days>(w);
    const auto tageszeit = floor<seconds>(w - sys_days(d));
    const double uhr = static_cast<double>(tageszeit.count()) / 60.0;
    long long n = 0;
    bool erreicht = false;
    for (int i = 0; i < MAX_DAYS; ++i) {
        if (n >= tage) {
            erreicht = true;
            break;
        }
        d += days(1);
        if (ist_servicetag(d)) ++n;
    }
    if (!erreicht)
        throw core::WertFehler("Keine " + std::to_string(tage) + " Servicetage innerhalb von " +
                               std::to_string(MAX_DAYS) + " Tagen (Profil '" + _name + "').");
    const auto& liste = _tagesliste[wochentag_von(d)];
    double ziel_minute = uhr;
    if (!liste.empty()) {
        // The clock time of the start, kept inside the span of the target date's service times;
        // the span ends with the latest end, since a window nested in another ends before it.
        int spaetestes_ende = liste.front().second;
        for (const auto& paar : liste) spaetestes_ende = std::max(spaetestes_ende, paar.second);
        ziel_minute = std::min(std::max(uhr, static_cast<double>(liste.front().first)),
                               static_cast<double>(spaetestes_ende));
    }
    const Zeitpunkt z = _zeitzone.to_utc(sys_days(d) + _als_dauer(ziel_minute));
    const double ziel_min = minuten(s, z);
    if (!pausen.empty()) return {plus_minuten(s, ziel_min, pausen), ziel_min};
    return {z, ziel_min};
}

std::pair<Zeitpunkt, double> frist(const Profil& profil, Zeitpunkt start, long long wert, int einheit,
                                   const Pausen& pausen) {
    switch (einheit) {
    case 10: return {profil.plus_minuten(start, static_cast<double>(wert), pausen), static_cast<double>(wert)};
    case 20: {
        const double minuten = static_cast<double>(wert) * 60.0;
        return {profil.plus_minuten(start, minuten, pausen), minuten};
    }
    case 30: return profil.plus_tage(start, wert, pausen);
    default: throw core::WertFehler("Unbekannte Zeiteinheit " + std::to_string(einheit));
    }
}

}  // namespace sla
