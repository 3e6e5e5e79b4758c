#!/usr/bin/env bash
# Builds the Debian packages and checks them:
#
#   scripts/check-package.sh [BUILD_DIR]   (default $ZELQA_PACKAGE_BUILD_DIR or build-deb)
#
# The packages zelqa, zelqa-snppd and zelqa-common are built as a release
# builds them, by scripts/build-package.sh in BUILD_DIR (a build directory of
# their own: optimised, Debian's hardening flags, no tests), into a
# throw-away directory, unpacked there with dpkg -x and checked:
# - each holds the files a user expects, and together they hold all that
#   cmake --install installs, each file once; nothing generated on the build
#   machine (mime.cache, icon-theme.cache) or naming its directories is there;
# - the dependencies: zelqa and zelqa-snppd need zelqa-common of the same
#   version, and only zelqa needs a GUI library (a program that links one
#   is named);
# - lintian -I --pedantic reports nothing but the tags each package's
#   overrides explain;
# - the menu entry, the icons and the AppStream entry: desktop-file-validate,
#   appstreamcli validate, the file types, the PNG sizes;
# - the gateway's unit (its sandbox scores at most 2.0 in systemd-analyze
#   security --offline) and its options file, a conffile;
# - the gateway's maintainer scripts, run in a scratch root against stubs of
#   systemctl, deb-systemd-invoke, deb-systemd-helper, adduser, getent and
#   chown that record their arguments: install, upgrade, remove and purge
#   leave what they should, and nothing is enabled;
# - every manual page renders with man and groff without a warning, and
#   each program's --help lists the options its manual pages list.
# Nothing is installed on this machine. Without one of the tools it needs it
# says which and exits 0; without systemd-analyze it skips the unit's score.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build_dir=${1:-${ZELQA_PACKAGE_BUILD_DIR:-build-deb}}

say() { printf 'check-package: %s\n' "$*"; }

for tool in cmake cpack dpkg-deb dpkg-shlibdeps dpkg-buildflags lintian desktop-file-validate appstreamcli man groff gzip readelf; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        say "skipped: $tool is not installed (scripts/install-deps.sh installs the packaging tools)"
        exit 0
    fi
done

started=$(date +%s)
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

scripts/build-package.sh "$build_dir" "$work/out" >"$work/built" || {
    say "FAILED: scripts/build-package.sh"
    exit 1
}
build_dir=$(cd "$build_dir" && pwd)

failures=0
fail() {
    say "FAILED: $*"
    failures=$((failures + 1))
}

packages=(zelqa zelqa-snppd zelqa-common)
version=$(sed -n 's/^zelqa (\([^)]*\)).*/\1/p;q' "$build_dir/packaging/debian/changelog")
declare -A deb
shopt -s nullglob
all_debs=("$work"/out/*.deb)
for name in "${packages[@]}"; do
    deb[$name]=$work/out/${name}_${version}_$(dpkg --print-architecture).deb
    if [ ! -f "${deb[$name]}" ]; then
        say "FAILED: cpack made no package $name $version: $(ls "$work/out")"
        exit 1
    fi
done
if [ ${#all_debs[@]} -ne ${#packages[@]} ]; then
    say "FAILED: cpack made ${#all_debs[@]} packages, not ${#packages[@]}: $(ls "$work/out")"
    exit 1
fi
say "built ${packages[*]} $version"

# Each package unpacked on its own (root), its control files (control) and
# its file list (files).
for name in "${packages[@]}"; do
    mkdir -p "$work/$name"
    dpkg-deb -x "${deb[$name]}" "$work/$name/root"
    dpkg-deb -e "${deb[$name]}" "$work/$name/control"
    (cd "$work/$name/root" && find . -mindepth 1 ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$work/$name/files"
done
zelqa=$work/zelqa/root
gateway=$work/zelqa-snppd/root
common=$work/zelqa-common/root

# -- The file lists ----------------------------------------------------------
declare -A expected
id=org.example.zelqa
expected[zelqa]="usr/bin/zelqa usr/bin/zelqa-desktop
    usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml
    usr/share/mime/packages/zelqa-mime.xml"
for icon in apps/zelqa mimetypes/application-x-zelqa-data mimetypes/application-x-zelqa-timecall \
    mimetypes/application-x-zelqa-backup; do
    expected[zelqa]+=" usr/share/icons/hicolor/scalable/$icon.svg"
    for size in 16 22 24 32 48 64 128 256; do
        expected[zelqa]+=" usr/share/icons/hicolor/${size}x$size/$icon.png"
    done
done
expected[zelqa-common]="usr/bin/zelqa-page usr/bin/zelqa-modem-sim"
for data in data/*.ZDF data/*.TCF; do
    expected[zelqa-common]+=" usr/share/zelqa/$data"
done
expected[zelqa-snppd]="usr/bin/zelqa-snppd usr/lib/systemd/system/zelqa-snppd.service etc/default/zelqa-snppd"
for name in "${packages[@]}"; do
    expected[$name]+=" usr/share/doc/$name/copyright usr/share/doc/$name/changelog.Debian.gz
        usr/share/lintian/overrides/$name"
    # Each program's manual pages, English and Japanese, go with it.
    for program in ${expected[$name]}; do
        [[ $program == usr/bin/* ]] || continue
        program=${program#usr/bin/}
        section=1
        [ "$program" = zelqa-snppd ] && section=8
        expected[$name]+=" usr/share/man/man$section/$program.$section.gz usr/share/man/ja/man$section/$program.$section.gz"
    done
    for file in ${expected[$name]}; do
        grep -qxF -- "$file" "$work/$name/files" || fail "$name: $file is missing"
    done
    cmp -s packaging/debian/copyright "$work/$name/root/usr/share/doc/$name/copyright" ||
        fail "$name: its copyright file is not packaging/debian/copyright"
done

# Together, the packages hold what cmake --install installs, each file once.
DESTDIR=$work/staged cmake --install "$build_dir" --prefix /usr >/dev/null
(cd "$work/staged" && find . -mindepth 1 ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$work/staged.files"
for name in "${packages[@]}"; do cat "$work/$name/files"; done | LC_ALL=C sort >"$work/packaged.files"
if dups=$(uniq -d "$work/packaged.files") && [ -n "$dups" ]; then
    fail "files in more than one package: $dups"
fi
if ! diff=$(LC_ALL=C comm -3 "$work/staged.files" <(uniq "$work/packaged.files")) || [ -n "$diff" ]; then
    fail "cmake --install and the packages differ (left: installed only, right: packaged only): $diff"
fi

# Generated on the build machine, these would shadow the target's own caches
# (Debian's triggers make those); anything else outside these places is a
# stray install.
places='^(usr/(bin/[^/]+|lib/systemd/system/[^/]+|share/(applications|icons/hicolor|mime/packages|metainfo|man|zelqa|doc/zelqa[^/]*|lintian/overrides)/.+)|etc/default/zelqa-snppd)$'
for name in "${packages[@]}"; do
    if grep -E '(^|/)(mime\.cache|icon-theme\.cache|globs2?|magic|subclasses|aliases|types)$|^usr/share/mime/[^p]' \
        "$work/$name/files" >"$work/generated"; then
        fail "$name: generated files: $(tr '\n' ' ' <"$work/generated")"
    fi
    if grep -vE "$places" "$work/$name/files" >"$work/stray"; then
        fail "$name: files outside the package's places: $(tr '\n' ' ' <"$work/stray")"
    fi
    # A text file naming the build machine's directories would not work on another.
    while IFS= read -r file; do
        case $(head -c 8 -- "$work/$name/root/$file" | od -An -c | tr -d ' ') in
        177ELF* | 211PNG*) continue ;;
        esac
        content=$(if [[ $file == *.gz ]]; then gzip -dc -- "$work/$name/root/$file"; else cat -- "$work/$name/root/$file"; fi)
        for path in "$build_dir" "$source_dir" "$work" _CPack_Packages; do
            if [[ $content == *"$path"* ]]; then
                fail "$name: $file names $path"
            fi
        done
    done <"$work/$name/files"
done
say "file lists: $(wc -l <"$work/packaged.files") files in ${#packages[@]} packages checked"

# -- Dependencies --------------------------------------------------------------
declare -A depends
for name in "${packages[@]}"; do
    depends[$name]=$(dpkg-deb -f "${deb[$name]}" Depends)
done
for name in zelqa zelqa-snppd; do
    [[ ${depends[$name]} == *"zelqa-common (= $version)"* ]] ||
        fail "$name does not depend on zelqa-common (= $version): ${depends[$name]}"
done
want_depends() { # package, what it needs
    local name=$1
    shift
    for package in "$@"; do
        [[ ${depends[$name]} == *"$package"* ]] || fail "$name: Depends lacks $package: ${depends[$name]}"
    done
}
# What dpkg-shlibdeps finds, and what is loaded or run that it cannot see.
want_depends zelqa libqt6core6 libqt6widgets6 qt6-translations-l10n fonts-dejavu-core
want_depends zelqa-common libqt6core6 libqt6sql6-sqlite
want_depends zelqa-snppd libqt6core6 libqt6network6 libsystemd0 libqt6sql6-sqlite adduser
# A host running only the gateway, or only zelqa-page, needs no GUI library.
gui='libqt6(gui|widgets|svg|opengl)[0-9]|libgl1|libegl1|libx11-|libxcb|libwayland'
for name in zelqa-snppd zelqa-common; do
    if pulled=$(tr ',' '\n' <<<"${depends[$name]}" | grep -oE "${gui}[^ ]*") && [ -n "$pulled" ]; then
        while IFS= read -r file; do
            [ "$(head -c 4 -- "$work/$name/root/$file" | od -An -c | tr -d ' ')" = 177ELF ] || continue
            libs=$(readelf -d -- "$work/$name/root/$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
                grep -E 'libQt6(Gui|Widgets|Svg|OpenGL)|libGL|libEGL|libX11|libxcb|libwayland' | tr '\n' ' ' || true)
            [ -z "$libs" ] || fail "$name: $file links a GUI library: $libs(see what its CMake target links)"
        done <"$work/$name/files"
        fail "$name depends on GUI libraries: $(tr '\n' ' ' <<<"$pulled")"
    fi
done
say "dependencies: only zelqa needs a GUI library"

# -- lintian -------------------------------------------------------------------
# Every tag, informational and pedantic ones too, is either gone or
# overridden with its reason (packaging/debian/*.lintian-overrides). Root is
# how CI runs; lintian's note about it is not about the packages.
lintian_status=0
lintian -I --pedantic --fail-on error,warning,info,pedantic "${all_debs[@]}" >"$work/lintian.out" 2>&1 ||
    lintian_status=$?
grep -v 'running with root privileges' "$work/lintian.out" >"$work/lintian" || true
cat "$work/lintian"
if grep -q 'hardening-' "$work/lintian"; then
    fail "lintian: programs built without Debian's hardening flags (scripts/build-package.sh sets them)"
fi
if [ "$lintian_status" -ne 0 ] || grep -qE '^[EWIP]:' "$work/lintian"; then
    fail "lintian -I --pedantic reports $(grep -cE '^[EWIP]:' "$work/lintian" || true) tags"
fi
say "lintian -I --pedantic: no tag beyond the explained overrides"

# -- Menu entry, icons and AppStream ------------------------------------------
desktop=$zelqa/usr/share/applications/$id.desktop
metainfo=$zelqa/usr/share/metainfo/$id.metainfo.xml
if ! out=$(desktop-file-validate "$desktop" 2>&1) || [ -n "$out" ]; then
    fail "desktop-file-validate: $out"
fi
if ! out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1); then
    fail "appstreamcli validate --no-net $id.metainfo.xml: $out"
fi
# The tree as a software centre reads it: the entry with the menu entry it names.
if ! out=$(appstreamcli validate-tree --no-net --pedantic "$zelqa" 2>&1); then
    fail "appstreamcli validate-tree --no-net: $out"
fi
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "$id.metainfo.xml does not name $id.desktop as its launchable"
grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "$id.metainfo.xml names no MIT licence"
# The AppStream entry and the menu entry offer the types the package defines.
types=$(grep -o 'mime-type type="[^"]*"' "$zelqa/usr/share/mime/packages/zelqa-mime.xml" | cut -d'"' -f2 | sort)
provided=$(grep -o '<mediatype>[^<]*' "$metainfo" | cut -d'>' -f2 | sort)
[ "$types" = "$provided" ] || fail "$id.metainfo.xml lists the types [$provided], the package defines [$types]"
opened=$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' '\n' | sed '/^$/d' | sort)
[ "$types" = "$opened" ] || fail "$id.desktop opens the types [$opened], the package defines [$types]"
grep -qE '^Exec=.* %[fF]$' "$desktop" || fail "$id.desktop does not pass the file it opens"
# Each PNG is as large as the directory it is in says (the IHDR chunk).
while IFS= read -r png; do
    size=${png#usr/share/icons/hicolor/}
    size=${size%%x*}
    read -r width height < <(od -An -tu1 -j16 -N8 -- "$zelqa/$png" |
        awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
    [ "$width $height" = "$size $size" ] || fail "$png is ${width}x$height"
done < <(grep '\.png$' "$work/zelqa/files")
say "menu entry, icons and AppStream entry check"

# -- The gateway's unit and its options ----------------------------------------
unit=$gateway/usr/lib/systemd/system/zelqa-snppd.service
options=$gateway/etc/default/zelqa-snppd
# shellcheck disable=SC2016 # the unit's own $ZELQA_SNPPD_OPTS
for line in 'Type=notify' 'EnvironmentFile=-/etc/default/zelqa-snppd' \
    'ExecStart=/usr/bin/zelqa-snppd --foreground --dir /var/lib/zelqa $ZELQA_SNPPD_OPTS' \
    'User=zelqa' 'SupplementaryGroups=dialout' 'StateDirectory=zelqa' 'StateDirectoryMode=0750' 'UMask=0027'; do
    grep -qxF -- "$line" "$unit" || fail "zelqa-snppd.service lacks $line"
done
[ "$(cat "$work/zelqa-snppd/control/conffiles")" = /etc/default/zelqa-snppd ] ||
    fail "zelqa-snppd's conffiles are not /etc/default/zelqa-snppd: $(cat "$work/zelqa-snppd/control/conffiles")"
# shellcheck disable=SC1090
(. "$options" && [ -n "${ZELQA_SNPPD_OPTS:-}" ]) || fail "/etc/default/zelqa-snppd sets no ZELQA_SNPPD_OPTS"
if command -v systemd-analyze >/dev/null 2>&1; then
    # The unit as systemd reads it: a key it does not know is a warning here.
    score_out=$(systemd-analyze security --offline=yes "$unit" 2>"$work/analyze.err" || true)
    score=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p' <<<"$score_out")
    if [ -s "$work/analyze.err" ]; then
        fail "systemd-analyze reads zelqa-snppd.service with warnings: $(cat "$work/analyze.err")"
    fi
    if [ -z "$score" ] || ! awk -v s="$score" 'BEGIN { exit !(s <= 2.0) }'; then
        grep '✗' <<<"$score_out" || true
        fail "zelqa-snppd.service's exposure is ${score:-unknown}, more than 2.0"
    else
        say "zelqa-snppd.service: exposure $score (systemd-analyze security --offline)"
    fi
else
    say "skipped the unit's security score: systemd-analyze is not installed (package systemd)"
fi

# -- The gateway's maintainer scripts ----------------------------------------------
for name in zelqa zelqa-common; do
    if ls -- "$work/$name/control" | grep -vxE 'control|md5sums' >"$work/scripts"; then
        fail "$name has maintainer scripts: $(tr '\n' ' ' <"$work/scripts")"
    fi
done
for script in postinst prerm postrm; do
    [ -x "$work/zelqa-snppd/control/$script" ] || fail "zelqa-snppd has no $script"
done

# Stubs of what the scripts call, recording their arguments in $calls: the
# scripts touch neither this machine's users nor its systemd. The system
# user exists in $users once the adduser stub made it; chown only records,
# since this machine has no such user.
stubs=$work/stubs
calls=$work/calls
users=$work/users
mkdir -p "$stubs"
for stub in systemctl deb-systemd-invoke deb-systemd-helper chown; do
    printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$stub" "$calls" >"$stubs/$stub"
done
printf '#!/bin/sh\necho "adduser $*" >>"%s"\neval "echo \\${$#}" >>"%s"\n' "$calls" "$users" >"$stubs/adduser"
printf '#!/bin/sh\n[ "$1" = passwd ] && grep -qx "$2" "%s" 2>/dev/null && echo "$2:x:999:999::/var/lib/$2:/usr/sbin/nologin"\n' \
    "$users" >"$stubs/getent"
chmod +x "$stubs"/*

# Runs a maintainer script as dpkg would, with the system's root at $sysroot.
maint() {
    local script=$1
    shift
    DPKG_ROOT=$sysroot PATH="$stubs:$PATH" DPKG_MAINTSCRIPT_PACKAGE=zelqa-snppd \
        "$work/zelqa-snppd/control/$script" "$@" >>"$work/maint.out" 2>&1 ||
        fail "zelqa-snppd $script $* exited $?: $(cat "$work/maint.out")"
}
called() { grep -qxF -- "$1" "$calls" 2>/dev/null; }
mode() { stat -c %a -- "$1"; }
state_of() { (cd "$sysroot/var/lib/zelqa" && ls -A | LC_ALL=C sort | tr '\n' ' '); }
unpack() {
    rm -rf -- "$sysroot" "$calls" "$users"
    mkdir -p "$sysroot"
    dpkg-deb -x "${deb[zelqa-common]}" "$sysroot"
    dpkg-deb -x "${deb[zelqa-snppd]}" "$sysroot"
}
shipped=$(cd data && ls -A -- *.ZDF *.TCF 2>/dev/null | LC_ALL=C sort | tr '\n' ' ')
state=var/lib/zelqa

# With systemd running: install, run, upgrade, remove, purge.
sysroot=$work/sysroot
unpack
mkdir -p "$sysroot/run/systemd/system"
maint postinst configure ""
grep -qE '^adduser .*--system .*zelqa$' "$calls" || fail "postinst made no system user zelqa: $(cat "$calls")"
[ "$(mode "$sysroot/$state")" = 750 ] || fail "postinst made /$state $(mode "$sysroot/$state"), not 750"
called "chown zelqa:zelqa $sysroot/$state" || fail "postinst did not give /$state to zelqa"
[ "$(state_of)" = "$shipped" ] || fail "postinst seeded /$state with [$(state_of)], not the shipped data [$shipped]"
for file in $shipped; do
    cmp -s "data/$file" "$sysroot/$state/$file" || fail "/$state/$file is not the shipped one"
    [ "$(mode "$sysroot/$state/$file")" = 640 ] || fail "/$state/$file is $(mode "$sysroot/$state/$file"), not 640"
    called "chown zelqa:zelqa $sysroot/$state/$file" || fail "postinst did not give /$state/$file to zelqa"
done
called "systemctl --system daemon-reload" || fail "postinst did not reload systemd"
if grep -E '^(systemctl|deb-systemd-invoke|deb-systemd-helper) .*(enable|start|restart)' "$calls"; then
    fail "postinst enables or starts the gateway"
fi
[ ! -e "$sysroot/etc/systemd" ] || fail "postinst made links in /etc/systemd"

# The gateway ran and the administrator changed the data; an upgrade keeps
# both, stops the gateway before and starts it after (deb-systemd-invoke
# starts only a unit the administrator enabled).
printf 'page\n' >"$sysroot/$state/ZELQAQUEUE.db"
printf 'log\n' >"$sysroot/$state/ZELQA.LOG"
printf 'mine\n' >"$sysroot/$state/USER.ZDF"
: >"$calls"
maint prerm upgrade "$version"
called "deb-systemd-invoke stop zelqa-snppd.service" || fail "prerm upgrade did not stop the gateway"
maint postinst configure "$version"
! grep -q '^adduser' "$calls" || fail "postinst ran adduser again for the existing user"
[ "$(cat "$sysroot/$state/USER.ZDF")" = mine ] || fail "postinst replaced the administrator's USER.ZDF"
[ -f "$sysroot/$state/ZELQAQUEUE.db" ] || fail "postinst lost the queue"
called "deb-systemd-invoke start zelqa-snppd.service" || fail "postinst did not start the gateway again after the upgrade"

# Removed: stopped first; dpkg deletes the files but the conffile, and
# systemd forgets the unit; the data stays.
: >"$calls"
maint prerm remove
called "deb-systemd-invoke stop zelqa-snppd.service" || fail "prerm remove did not stop the gateway"
grep -vxF etc/default/zelqa-snppd "$work/zelqa-snppd/files" | (cd "$sysroot" && xargs rm -f --)
maint postrm remove
called "systemctl --system daemon-reload" || fail "postrm remove did not reload systemd"
[ -f "$sysroot/etc/default/zelqa-snppd" ] || fail "postrm remove deleted the conffile"
[ -f "$sysroot/$state/ZELQAQUEUE.db" ] && [ -f "$sysroot/$state/ZELQA.LOG" ] ||
    fail "postrm remove deleted the queue or the send log"

# Purged: the data, the options and what deb-systemd-helper kept are gone.
maint postrm purge
[ ! -e "$sysroot/$state" ] || fail "postrm purge left /$state: $(state_of)"
[ ! -e "$sysroot/etc/default/zelqa-snppd" ] || fail "postrm purge left /etc/default/zelqa-snppd"
called "deb-systemd-helper purge zelqa-snppd.service" || fail "postrm purge left deb-systemd-helper's state"

# Without systemd, on a data directory a removed package left with only its
# queue: seeded all the same (no data file), and no systemctl at all.
unpack
mkdir -p "$sysroot/$state"
printf 'page\n' >"$sysroot/$state/ZELQAQUEUE.db"
maint postinst configure ""
[ "$(state_of)" = "$(printf '%s\n' $shipped ZELQAQUEUE.db | LC_ALL=C sort | tr '\n' ' ')" ] ||
    fail "postinst did not seed a directory holding no data file: [$(state_of)]"
[ "$(mode "$sysroot/$state")" = 750 ] || fail "postinst left /$state $(mode "$sysroot/$state"), not 750"
maint prerm remove
maint postrm remove
maint postrm purge
if grep -E '^(systemctl|deb-systemd-invoke)' "$calls"; then
    fail "the maintainer scripts call systemd where it is not running"
fi
say "maintainer scripts: install, upgrade, remove and purge, with and without systemd"

# -- Manual pages ------------------------------------------------------------
pages=0
for name in "${packages[@]}"; do
    root=$work/$name/root
    while IFS= read -r page; do
        pages=$((pages + 1))
        if ! out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/$page" 2>&1 >/dev/null) || [ -n "$out" ]; then
            fail "man -l $page: $out"
        fi
        if ! out=$(gzip -dc -- "$root/$page" | LC_ALL=C.UTF-8 groff -ww -z -man -Kutf8 -Tutf8 2>&1) || [ -n "$out" ]; then
            fail "groff -ww $page: $out"
        fi
        if ! LC_ALL=C.UTF-8 lexgrog "$root/$page" >/dev/null 2>&1; then
            fail "$page has no NAME line the manual's index can read"
        fi
    done < <(grep '^usr/share/man/.*\.gz$' "$work/$name/files")
done
say "manual pages: $pages rendered"

# -- --help against the manual ---------------------------------------------
# zelqa-desktop has no options of its own: it hands its arguments to zelqa.
for name in "${packages[@]}"; do
    root=$work/$name/root
    for program in "$root"/usr/bin/*; do
        program_name=$(basename -- "$program")
        [ "$program_name" = zelqa-desktop ] && continue
        man_pages=("$root"/usr/share/man/man[18]/"$program_name".[18].gz "$root"/usr/share/man/ja/man[18]/"$program_name".[18].gz)
        [ ${#man_pages[@]} -eq 2 ] || continue # said above
        "$source_dir/packaging/check-help-man.sh" "$program" "${man_pages[@]}" ||
            fail "$program_name --help and its manual pages differ"
    done
done
say "--help compared with the manual pages"

elapsed=$(($(date +%s) - started))
if [ "$failures" -ne 0 ]; then
    say "$failures checks FAILED (${elapsed}s)"
    exit 1
fi
say "all checks passed (${elapsed}s)"
