#!/usr/bin/env bash
# nimbo.exe under wine over HTTPS with a CA file: against a server whose certificate the CA file
# holds, the sign-in request arrives with the token and the server's answer is read (an answer
# without access token ends with nimbo's refusal); against a certificate of another CA the
# connection is refused before any request, so the token never reaches that server.
#   https_wine_test.sh WINE-LAUF PREFIX DLL-FOLDER WINDOWS-BIN
set -euo pipefail
. "$(dirname "$1")/wine-hilfe.sh" "$1" "$2" "$3"
winbin=$4
PYTHON=${PYTHON:-python3}
arbeit=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-https-wine-XXXXXX")
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$arbeit"' EXIT
fehler=0
fehl() {
  echo "FEHL: $*"
  fehler=$((fehler + 1))
}

for name in richtig fremd; do
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=localhost \
    -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" -keyout "$arbeit/$name-key.pem" -out "$arbeit/$name.pem" 2>/dev/null
done
printf 'das-token-fuer-den-test-123\n' >"$arbeit/token.txt"

# Every request is logged with its path and whether it carried the token; every answer is an
# empty JSON object.
"$PYTHON" - "$arbeit/richtig.pem" "$arbeit/richtig-key.pem" "$arbeit/port" "$arbeit/anfragen" <<'EOF' &
import http.server, ssl, sys
zert, schluessel, port_datei, log = sys.argv[1:5]
class Antwort(http.server.BaseHTTPRequestHandler):
    def antworten(self):
        laenge = int(self.headers.get("Content-Length") or 0)
        koerper = self.rfile.read(laenge) if laenge else b""
        mit_token = b"das-token-fuer-den-test-123" in koerper or any(
            "das-token-fuer-den-test-123" in v for v in self.headers.values())
        with open(log, "a") as f:
            f.write(f"{self.command} {self.path} {'mit Token' if mit_token else 'ohne Token'}\n")
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"{}")
    do_GET = do_POST = antworten
    def log_message(self, *a):
        pass
s = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Antwort)
k = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
k.load_cert_chain(zert, schluessel)
s.socket = k.wrap_socket(s.socket, server_side=True)
open(port_datei + ".neu", "w").write(str(s.server_address[1]))
import os; os.rename(port_datei + ".neu", port_datei)
s.serve_forever()
EOF
server=$!
for _ in $(seq 100); do [ -f "$arbeit/port" ] && break; sleep 0.1; done
url="https://127.0.0.1:$(cat "$arbeit/port")"

verbinden() {  # verbinden CA-DATEI: nimbo verbinden against the server; output in $aus, status in $rc
  set +e
  aus=$(w "$winbin/nimbo.exe" verbinden --url "$url" --ca-datei "$(wine_pfad "$1")" \
          --token-datei "$(wine_pfad "$arbeit/token.txt")" 2>&1 | tr -d '\r')
  rc=$?
  set -e
}

verbinden "$arbeit/richtig.pem"
[ "$rc" -eq 2 ] || fehl "passende CA: Status $rc"
grep -qF "Anmeldung abgelehnt: Matrix42 hat kein Access-Token geliefert" <<<"$aus" || fehl "passende CA: $aus"
grep -q "^POST .* mit Token$" "$arbeit/anfragen" 2>/dev/null || fehl "passende CA: keine Anmeldung beim Server ($(cat "$arbeit/anfragen" 2>/dev/null))"
grep -qF "das-token-fuer-den-test-123" <<<"$aus" && fehl "das Token steht in der Ausgabe"

rm -f "$arbeit/anfragen"
verbinden "$arbeit/fremd.pem"
[ "$rc" -eq 2 ] || fehl "fremde CA: Status $rc"
grep -q "^Fehler: .*nicht vertrauenswuerdig" <<<"$aus" || fehl "fremde CA: $aus"
[ ! -s "$arbeit/anfragen" ] || fehl "fremde CA: der Server bekam $(cat "$arbeit/anfragen")"

[ "$fehler" -eq 0 ] || exit 1
echo "nimbo.exe spricht HTTPS mit CA-Datei und lehnt fremde Zertifikate ab"
