#!/usr/bin/env bash
# A demonstration exchange on generated sample data: a host of method 1 with
# three conferences sends a QWK packet zipped by Info-ZIP; DRYDOCK imports it
# into *.MSG areas; a reply is written locally; LANYARD packs it into the
# host's REP packet. The log and the REP contents are shown at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(pwd)/build/bin
helpers=$(pwd)/build/tests
demo=$(pwd)/build/demo
rm -rf "$demo"
mkdir -p "$demo"
cd "$demo"

echo "== Demo home in $demo"
echo "   (a home of your own: make a directory, cd into it and run $bin/rigging;"
echo "   its host and area editors come with the next release, so the sample"
echo "   helper writes this home's host and area records)"
"$helpers/carrack_sample" home "$demo" "$bin/capstan"
(cd src && zip -q -j "$demo/QWK/DEMO.QWK" MESSAGES.DAT)
unzip -l QWK/DEMO.QWK

echo
echo "== drydock DEMO"
"$bin/drydock" DEMO
for area in areas/*/; do echo "$area: $(ls "$area" | sort -n | tr '\n' ' ')"; done

echo
echo "== Writing a local reply"
"$helpers/carrack_sample" reply areas/general/

echo
echo "== lanyard DEMO"
"$bin/lanyard" DEMO
unzip -l REP/DEMO.REP

echo
echo "== The REP packet holds"
unzip -o -q REP/DEMO.REP -d rep-contents
"$helpers/carrack_sample" show-rep rep-contents/DEMO.MSG

echo
echo "== CARRACK.LOG"
if locale charmap 2>/dev/null | grep -qi utf-8; then
  iconv -f CP437 -t UTF-8 CARRACK.LOG | tr -d '\r'
else
  tr -d '\r' < CARRACK.LOG
fi
echo
echo "== PURSER DEMO: the conference table"
"$bin/purser" DEMO >/dev/null
tr -d '\r' < DEMO.CL
