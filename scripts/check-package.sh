#!/usr/bin/env bash
# Builds the Debian package from a build directory and checks it:
#
#   scripts/check-package.sh [BUILD_DIR]     (default $ZELQA_BUILD_DIR or build)
#
# The package is made with cpack into a throw-away directory, unpacked there
# with dpkg -x and checked: the files a user expects are there, nothing
# generated on the build machine (mime.cache, icon-theme.cache) or pointing at
# it (build or staging paths) is, the menu entry and the AppStream entry
# validate, lintian finds no error, every manual page renders with man and
# groff without a warning, and each program's --help lists the options its
# manual pages list. A BUILD_DIR that is not configured yet is configured as a
# Release build without tests. Without one of the tools it needs, it says
# which and exits 0.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build_dir=${1:-${ZELQA_BUILD_DIR:-build}}

say() { printf 'check-package: %s\n' "$*"; }

for tool in cmake cpack dpkg-deb dpkg-shlibdeps lintian desktop-file-validate appstreamcli man groff gzip; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        say "skipped: $tool is not installed (scripts/install-deps.sh installs the packaging tools)"
        exit 0
    fi
done

started=$(date +%s)
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELQA_BUILD_TESTS=OFF -DZELQA_BUILD_BENCH=OFF
fi
build_dir=$(cd "$build_dir" && pwd)
cmake --build "$build_dir"

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
(cd "$build_dir" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log" >&2
    say "FAILED: cpack -G DEB"
    exit 1
}
shopt -s nullglob
debs=("$work"/out/*.deb)
if [ ${#debs[@]} -ne 1 ]; then
    cat "$work/cpack.log" >&2
    say "FAILED: cpack made ${#debs[@]} packages, not one"
    exit 1
fi
deb=${debs[0]}
say "built $(basename -- "$deb")"

failures=0
fail() {
    say "FAILED: $*"
    failures=$((failures + 1))
}

root=$work/root
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$work/control"
(cd "$root" && find . -mindepth 1 ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$work/files"

# -- The file list ---------------------------------------------------------
expected=(
    usr/bin/zelqa usr/bin/zelqa-desktop usr/bin/zelqa-page usr/bin/zelqa-modem-sim
    usr/share/applications/zelqa.desktop
    usr/share/icons/hicolor/scalable/apps/zelqa.svg
    usr/share/icons/hicolor/scalable/mimetypes/application-x-zelqa-data.svg
    usr/share/icons/hicolor/scalable/mimetypes/application-x-zelqa-timecall.svg
    usr/share/icons/hicolor/scalable/mimetypes/application-x-zelqa-backup.svg
    usr/share/mime/packages/zelqa-mime.xml
    usr/share/doc/zelqa/copyright usr/share/doc/zelqa/changelog.Debian.gz
)
for page in zelqa.1 zelqa-desktop.1 zelqa-page.1 zelqa-modem-sim.1; do
    expected+=("usr/share/man/man1/$page.gz" "usr/share/man/ja/man1/$page.gz")
done
# The gateway is packaged whenever the tree builds it.
if [ -x "$build_dir/tools/zelqa-snppd/zelqa-snppd" ]; then
    expected+=(usr/bin/zelqa-snppd usr/lib/systemd/system/zelqa-snppd.service
        usr/share/man/man8/zelqa-snppd.8.gz usr/share/man/ja/man8/zelqa-snppd.8.gz)
fi
for data in data/*.ZDF data/*.TCF; do
    expected+=("usr/share/zelqa/$data")
done
for file in "${expected[@]}"; do
    grep -qxF -- "$file" "$work/files" || fail "$file is missing from the package"
done
metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
[ ${#metainfo[@]} -eq 1 ] || fail "the package holds ${#metainfo[@]} AppStream entries, not one"

# Generated on the build machine, these would shadow the target's own caches
# (Debian's triggers make those); anything else outside these places is a
# stray install.
if grep -E '(^|/)(mime\.cache|icon-theme\.cache|globs2?|magic|subclasses|aliases|types)$|^usr/share/mime/[^p]' \
    "$work/files" >"$work/generated"; then
    fail "generated files in the package: $(tr '\n' ' ' <"$work/generated")"
fi
if grep -vE '^usr/(bin/[^/]+|lib/systemd/system/[^/]+|share/(applications|icons/hicolor|mime/packages|metainfo|man|zelqa|doc/zelqa|lintian/overrides)/.+)$' \
    "$work/files" >"$work/stray"; then
    fail "files outside the package's places: $(tr '\n' ' ' <"$work/stray")"
fi
# A text file naming the build machine's directories would not work on another.
while IFS= read -r file; do
    case $(head -c 4 -- "$root/$file" | od -An -c | tr -d ' ') in
    177ELF) continue ;;
    esac
    content=$(if [[ $file == *.gz ]]; then gzip -dc -- "$root/$file"; else cat -- "$root/$file"; fi)
    for path in "$build_dir" "$source_dir" "$work" _CPack_Packages; do
        if [[ $content == *"$path"* ]]; then
            fail "$file names $path"
        fi
    done
done <"$work/files"
if ls -- "$work/control" | grep -vxE 'control|md5sums|postinst' >"$work/scripts"; then
    fail "maintainer scripts beyond postinst: $(tr '\n' ' ' <"$work/scripts")"
fi
# The gateway's unit is installed, never enabled behind the administrator's back.
if [ -e "$work/control/postinst" ] && grep -qE 'systemctl|deb-systemd-helper|update-rc\.d' "$work/control/postinst"; then
    fail "postinst enables or starts a service"
fi
if grep -q '^etc/systemd/' "$work/files"; then
    fail "the package enables a systemd unit"
fi
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libqt6core6* && $depends == *libqt6widgets6* ]] ||
    fail "Depends lacks the libraries dpkg-shlibdeps finds: $depends"
# What the program loads at run time, which dpkg-shlibdeps cannot see.
for package in libqt6sql6-sqlite qt6-translations-l10n; do
    [[ $depends == *"$package"* ]] || fail "Depends lacks $package: $depends"
done
say "file list: $(wc -l <"$work/files") files checked"

# -- Menu entry and AppStream ---------------------------------------------
if ! out=$(desktop-file-validate "$root/usr/share/applications/zelqa.desktop" 2>&1) || [ -n "$out" ]; then
    fail "desktop-file-validate: $out"
fi
for entry in "${metainfo[@]}"; do
    if ! out=$(appstreamcli validate --no-net "$entry" 2>&1); then
        fail "appstreamcli validate --no-net $(basename -- "$entry"): $out"
    fi
    # It names the types packaging/zelqa-mime.xml defines, and the menu entry.
    want=$(grep -o 'mime-type type="[^"]*"' "$root/usr/share/mime/packages/zelqa-mime.xml" | cut -d'"' -f2 | sort)
    have=$(grep -o '<mediatype>[^<]*' "$entry" | cut -d'>' -f2 | sort)
    [ "$want" = "$have" ] || fail "$(basename -- "$entry") lists the types [$have], the package defines [$want]"
    grep -q '<launchable type="desktop-id">zelqa.desktop</launchable>' "$entry" ||
        fail "$(basename -- "$entry") does not name zelqa.desktop as its launchable"
done
# The tree as a software centre reads it: the entry with the menu entry it names.
if ! out=$(appstreamcli validate-tree --no-net "$root" 2>&1); then
    fail "appstreamcli validate-tree --no-net: $out"
fi
say "menu entry and AppStream entry validate"

# -- lintian -----------------------------------------------------------------
# Root is how CI runs; lintian's note about it is not about the package.
lintian_status=0
lintian --fail-on error "$deb" >"$work/lintian.out" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$work/lintian.out" >"$work/lintian" || true
cat "$work/lintian"
if [ "$lintian_status" -ne 0 ] || grep -q '^E:' "$work/lintian"; then
    fail "lintian reports errors"
fi
say "lintian: $(grep -c '^E:' "$work/lintian" || true) errors, $(grep -c '^W:' "$work/lintian" || true) warnings"

# -- Manual pages ------------------------------------------------------------
pages=0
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
done < <(grep '^usr/share/man/.*\.gz$' "$work/files")
say "manual pages: $pages rendered"

# -- --help against the manual ---------------------------------------------
# zelqa-desktop has no options of its own: it hands its arguments to zelqa.
for program in "$root"/usr/bin/*; do
    name=$(basename -- "$program")
    man_pages=("$root"/usr/share/man/man[18]/"$name".[18].gz "$root"/usr/share/man/ja/man[18]/"$name".[18].gz)
    if [ ${#man_pages[@]} -ne 2 ]; then
        fail "$name has ${#man_pages[@]} manual pages, not one in English and one in Japanese"
        continue
    fi
    [ "$name" = zelqa-desktop ] && continue
    "$source_dir/packaging/check-help-man.sh" "$program" "${man_pages[@]}" || fail "$name --help and its manual pages differ"
done
say "--help compared with the manual pages"

elapsed=$(($(date +%s) - started))
if [ "$failures" -ne 0 ]; then
    say "$failures checks FAILED (${elapsed}s)"
    exit 1
fi
say "all checks passed (${elapsed}s)"
