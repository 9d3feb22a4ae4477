#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# cmake --install into a temporary prefix: the files land where a desktop and man look for
# them, the installed programs run from there, and an installed velmora-cli keeps a new user's
# stations in the user's data directory, never beside the programs. The prefix is made
# read-only, as /usr is for an ordinary user; run as root, the programs also run as such a
# user (nobody), and the prefix is compared byte for byte before and after.
# usage: install_test.sh BUILD_DIR VERSION GUI(ON|OFF)
set -euo pipefail
build=$1
version=$2
gui=$3

work=$(mktemp -d /tmp/velmora-install-XXXXXX)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

status=0
fail() { echo "FAIL: $*"; status=1; }

files=(bin/velmora-cli bin/velmora-sim
       "share/velmora/config/Default Database.db"
       share/velmora/Language/Multi_ch.ini share/velmora/Language/Multi_de.ini
       share/velmora/Language/Multi_eng.ini share/velmora/KVD7700_Module.ini
       share/velmora/help/index.html share/man/man1/velmora-cli.1.gz share/man/man1/velmora-sim.1.gz
       share/doc/velmora/copyright share/doc/velmora/changelog.gz)
programs=(velmora-cli velmora-sim)
if [ "$gui" = ON ]; then
    files+=(bin/velmora share/applications/velmora.desktop
            share/icons/hicolor/scalable/apps/velmora.svg
            share/icons/hicolor/256x256/apps/velmora.png
            share/metainfo/org.velmora.Velmora.metainfo.xml share/man/man1/velmora.1.gz)
    programs+=(velmora)
fi
for f in "${files[@]}"; do
    [ -f "$prefix/$f" ] || fail "$f is not installed"
done
for p in "${programs[@]}"; do
    [ -x "$prefix/bin/$p" ] || continue
    got=$("$prefix/bin/$p" --version) || fail "$p --version exits with an error"
    [ "${got%%$'\n'*}" = "$p $version" ] || fail "$p --version says '$got', not '$p $version'"
    grep -qF "License GPLv3+: GNU GPL version 3 or later" <<<"$got" ||
        fail "$p --version does not name the licence: '$got'"
done
if [ "$gui" = ON ]; then
    png=$(file -b "$prefix/share/icons/hicolor/256x256/apps/velmora.png")
    [[ $png == "PNG image data, 256 x 256,"* ]] || fail "the icon is not a 256 px PNG: $png"
fi

# The build folder's User Database holds the stations made while running from there: none is
# installed, whatever the build folder holds.
[ ! -e "$prefix/share/velmora/config/User Database.db" ] ||
    fail "the build folder's User Database is installed"

snapshot() { (cd "$prefix" && find . | sort && find . -type f -print0 | sort -z | xargs -0 md5sum); }
chmod -R a-w "$prefix"
before=$(snapshot)

# A new user: no stations, then one, kept in the user's data directory. Run as root, also as
# an ordinary user, for whom the prefix is read-only indeed.
unset XDG_DATA_HOME VELMORA_HOME
new_user() {  # new_user HOME [COMMAND...]: runs as the user owning HOME
    local home=$1
    shift
    if [ "$(stat -c %u "$home")" = "$(id -u)" ]; then
        env HOME="$home" "$@"
    else
        setpriv --reuid="$(stat -c %u "$home")" --regid="$(stat -c %g "$home")" --clear-groups             env HOME="$home" "$@"
    fi
}
homes=("$work/home")
mkdir -p "$work/home"
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
    chmod 755 "$work"
    mkdir -p "$work/nobody"
    chown 65534:65534 "$work/nobody"
    homes+=("$work/nobody")
else
    echo "not run as root: the programs run as $(id -un) only"
fi
cli=$prefix/bin/velmora-cli
for home in "${homes[@]}"; do
    who="the new user of $home"
    list=$(new_user "$home" "$cli" station list) || fail "station list of $who fails"
    [ -z "$list" ] || fail "$who has stations: $list"
    new_user "$home" "$cli" station add Pump 01V03 "three phase_4.0kW" 3 "Feed pump" ||
        fail "station add of $who fails"
    list=$(new_user "$home" "$cli" station list) || fail "station list of $who fails"
    [[ $list == Pump$'\t'3$'\t'01V03* ]] || fail "station list of $who after add: '$list'"
    data=$home/.local/share/velmora
    [ -f "$data/config/User Database.db" ] || fail "no User Database in $data"
    [ -f "$data/help/index.html" ] || fail "the manual is not in $data"

    # The installed simulator reads its factory database beside the programs.
    sim_out=$(echo quit | new_user "$home" "$prefix/bin/velmora-sim" --quiet 2>&1) ||
        fail "the installed velmora-sim does not run for $who: $sim_out"
    [[ $sim_out == ready\ /dev/pts/* ]] || fail "velmora-sim of $who said '$sim_out'"
done
after=$(snapshot)
[ "$before" = "$after" ] || fail "running the installed programs wrote into the prefix:
$(diff <(echo "$before") <(echo "$after"))"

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
# The changelog is one Debian's tools read, its newest entry this version.
if command -v dpkg-parsechangelog >/dev/null && [ -f "$prefix/share/doc/velmora/changelog.gz" ]; then
    gunzip -c "$prefix/share/doc/velmora/changelog.gz" >"$work/changelog"
    got=$(dpkg-parsechangelog -l "$work/changelog" -S Version 2>&1) ||
        fail "the changelog does not parse: $got"
    [ "$got" = "$version" ] || fail "the changelog's newest entry is '$got', not '$version'"
fi
if command -v man >/dev/null; then
    for page in "${programs[@]}"; do
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=all -l \
                   "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "$page.1: $warnings"
    done
fi
exit $status
