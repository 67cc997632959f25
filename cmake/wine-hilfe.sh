# Sourced by every script that runs Windows programs under wine from the Linux side (the wine
# tests in e2e/ and launcher/tests/, bench/unter_wine/). Their first three arguments are
# WINE-LAUF PREFIX DLL-FOLDER (cmake/wine.cmake), and they begin with
#   . "$(dirname "$1")/wine-hilfe.sh" "$1" "$2" "$3"
# which makes the prefix ready through the runner (cmake/wine-lauf.sh) and sets wine_lauf,
# wine_prefix and wine_dlls for the functions below.
wine_lauf=$1
wine_prefix=$2
wine_dlls=$3
"$wine_lauf" "$wine_prefix" "$wine_dlls" </dev/null >/dev/null 2>&1

# w PROGRAM [ARG...]: runs a Windows program (or one of wine's, such as cmd) in the prefix.
w() { "$wine_lauf" "$wine_prefix" "$wine_dlls" "$@"; }
# wine_pfad LINUX-PATH: the absolute path as a Windows program writes it (drive Z:).
wine_pfad() { printf 'Z:%s' "${1//\//\\}"; }
# wine_hier WINDOWS-PATH: a path of the prefix's drives as a path here.
wine_hier() {
  local p=${1//\\//}
  local laufwerk=${p%%:*}
  printf '%s/dosdevices/%s:%s' "$wine_prefix" "${laufwerk,,}" "${p#*:}"
}
# wine_temp: the prefix's temporary folder (%TEMP%), where the launcher unpacks, as a path here.
wine_temp() {
  local t
  t=$(w cmd /c echo %TEMP% </dev/null 2>/dev/null | tr -d '\r')
  t=$(wine_hier "$t")
  printf '%s' "${t%/}"
}
