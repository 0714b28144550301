#!/usr/bin/env bash
# A demonstration exchange on generated sample data: a home set up from a
# configuration text with `rigging --import` and checked with `rigging
# --check`; a host of method 1 with three conferences sends a QWK packet
# zipped by Info-ZIP; DRYDOCK imports it into *.MSG areas; a reply is
# written locally; LANYARD packs it into the host's REP packet. The log and
# the REP contents are shown at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(pwd)/build/bin
helpers=$(pwd)/build/tests
demo=$(pwd)/build/demo
rm -rf "$demo"
mkdir -p "$demo"
cd "$demo"

echo "== Demo home in $demo, set up from a configuration text"
echo "   (a home of your own: make a directory, cd into it and run $bin/rigging,"
echo "   or write such a text and import it; see docs/configtext.md)"
cat > home.txt <<TEXT
# The demonstration home: one host whose conferences go into stored-message areas.
[config]
userName = PAT SYSOP
repDir = REP/
qwkDir = QWK/
workDir = WORK/
inboundPktDir = INBOUND/
outboundPktDir = OUTBOUND/

[compressor 1]
name = Info-ZIP through capstan
idByte = 80
compressCommand = $bin/capstan a
decompressCommand = $bin/capstan x

[tagline 1]
incoming = Demo Host BBS - demo.example.org
outgoing = Pat's BBS - bbs.example.org

[host]
bbsId = DEMO
bbsName = Demo Host BBS
hostTagline = Demo Host BBS - demo.example.org
networkTagline = Pat's BBS - bbs.example.org
compressor = 1
conversionMethod = 1
hostZone = 1
hostNet = 2
hostNode = 3
destZone = 1
destNet = 2
destNode = 4

[area DEMO]
confNumber = 1
areaName = GENERAL
areaPath = areas/general/

[area DEMO]
confNumber = 2
areaName = FIDONEWS
areaPath = areas/fidonews/

[area DEMO]
confNumber = 3
areaName = LINUX
areaPath = areas/linux/
TEXT
cat home.txt
mkdir -p QWK REP WORK INBOUND OUTBOUND areas/general areas/fidonews areas/linux
"$bin/rigging" --import home.txt
echo
echo "== rigging --check"
"$bin/rigging" --check && echo "   clean"
"$helpers/carrack_sample" packet src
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
