#!/usr/bin/env bash
# cmake --install into a temporary prefix: the files land where a desktop and man look for
# them, the installed programs run from there, and an installed velmora-cli keeps a new user's
# stations in the user's data directory, never beside the programs.
# usage: install_test.sh BUILD_DIR VERSION GUI(ON|OFF)
set -euo pipefail
build=$1
version=$2
gui=$3

work=$(mktemp -d /tmp/velmora-install-XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

status=0
fail() { echo "FAIL: $*"; status=1; }

files=(bin/velmora-cli bin/velmora-sim
       "share/velmora/config/Default Database.db" "share/velmora/config/User Database.db"
       share/velmora/Language/Multi_ch.ini share/velmora/Language/Multi_de.ini
       share/velmora/Language/Multi_eng.ini share/velmora/KVD7700_Module.ini
       share/velmora/help/index.html share/man/man1/velmora-cli.1 share/man/man1/velmora-sim.1)
programs=(velmora-cli velmora-sim)
if [ "$gui" = ON ]; then
    files+=(bin/velmora share/applications/velmora.desktop
            share/icons/hicolor/scalable/apps/velmora.svg
            share/icons/hicolor/256x256/apps/velmora.png
            share/metainfo/org.velmora.Velmora.metainfo.xml)
    programs+=(velmora)
fi
for f in "${files[@]}"; do
    [ -f "$prefix/$f" ] || fail "$f is not installed"
done
for p in "${programs[@]}"; do
    [ -x "$prefix/bin/$p" ] || continue
    got=$("$prefix/bin/$p" --version) || fail "$p --version exits with an error"
    [ "$got" = "$p $version" ] || fail "$p --version says '$got', not '$p $version'"
done
if [ "$gui" = ON ]; then
    png=$(file -b "$prefix/share/icons/hicolor/256x256/apps/velmora.png")
    [[ $png == "PNG image data, 256 x 256,"* ]] || fail "the icon is not a 256 px PNG: $png"
fi

# A new user: no stations, then one, kept in the user's data directory.
before=$(cd "$prefix" && find . | sort)
export HOME=$work/home
unset XDG_DATA_HOME VELMORA_HOME
mkdir -p "$HOME"
cli=$prefix/bin/velmora-cli
list=$("$cli" station list) || fail "station list of a new user fails"
[ -z "$list" ] || fail "a new user has stations: $list"
"$cli" station add Pump 01V03 "three phase_4.0kW" 3 "Feed pump" || fail "station add fails"
list=$("$cli" station list) || fail "station list fails"
[[ $list == Pump$'\t'3$'\t'01V03* ]] || fail "station list after add: '$list'"
data=$HOME/.local/share/velmora
[ -f "$data/config/User Database.db" ] || fail "no User Database in $data"
[ -f "$data/help/index.html" ] || fail "the manual is not in $data"
after=$(cd "$prefix" && find . | sort)
[ "$before" = "$after" ] || fail "running the installed program wrote into the prefix"

# The installed simulator finds its factory database beside the programs.
sim_out=$(echo quit | "$prefix/bin/velmora-sim" --quiet) || fail "the installed velmora-sim does not run"
[[ $sim_out == ready\ /dev/pts/* ]] || fail "velmora-sim said '$sim_out'"

if [ "$gui" != ON ]; then
    :  # no desktop entry and metadata without the window program
elif command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/velmora.desktop" || fail "desktop entry"
else
    echo "desktop-file-validate is not installed: desktop entry not validated"
fi
if [ "$gui" != ON ]; then
    :
elif command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$prefix/share/metainfo/org.velmora.Velmora.metainfo.xml" ||
        fail "AppStream metadata"
else
    echo "appstreamcli is not installed: metadata not validated"
fi
if command -v man >/dev/null; then
    for page in velmora-cli velmora-sim; do
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=all -l \
                   "$prefix/share/man/man1/$page.1" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "$page.1: $warnings"
    done
fi
exit $status
