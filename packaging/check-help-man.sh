#!/bin/sh
# check-help-man.sh PROGRAM PAGE...
#
# Compares the options PROGRAM --help lists with those each manual page
# (roff, plain or gzip'd) lists, both ways, so a new option is never missing
# from the manual nor a removed one left in it. An option is a word that
# starts with "-" or "--" and a letter, not inside another word (so
# "zelqa-page" and "Shift-JIS" are none). On the page only its synopsis,
# commands and options count, in English or Japanese headings: examples and
# files may quote other programs' options. Exits 1 naming each difference.
set -eu

if [ $# -lt 2 ]; then
    echo "usage: $0 PROGRAM PAGE..." >&2
    exit 2
fi
program=$1
shift

options() {
    LC_ALL=C grep -oE '(^|[^A-Za-z0-9_./\\-])--?[A-Za-z][A-Za-z0-9-]*' |
        LC_ALL=C sed -E 's/^[^-]*//' | LC_ALL=C sort -u
}

# The words of the page's synopsis, commands and options as they read: "\-"
# is "-", font changes and comments go.
page_text() {
    case "$1" in
    *.gz) gzip -dc -- "$1" ;;
    *) cat -- "$1" ;;
    esac | LC_ALL=C.UTF-8 awk '
        /^\.SH/ { keep = ($0 ~ /SYNOPSIS|COMMANDS|OPTIONS|書式|コマンド|オプション/); next }
        keep' |
        LC_ALL=C sed -E -e '/^\.\\"/d' -e 's/\\-/-/g' -e 's/\\f(\[[^]]*\]|\(..|.)//g' -e 's/\\&//g'
}

tmp=$(mktemp -d)
trap 'rm -rf -- "$tmp"' EXIT
# No display is needed to print the help.
if ! QT_QPA_PLATFORM=offscreen "$program" --help >"$tmp/help" 2>&1; then
    echo "$program --help failed:" >&2
    cat "$tmp/help" >&2
    exit 1
fi
options <"$tmp/help" >"$tmp/help-options"

status=0
for page in "$@"; do
    page_text "$page" | options >"$tmp/page-options"
    missing=$(LC_ALL=C comm -23 "$tmp/help-options" "$tmp/page-options" | tr '\n' ' ')
    extra=$(LC_ALL=C comm -13 "$tmp/help-options" "$tmp/page-options" | tr '\n' ' ')
    if [ -n "$missing" ]; then
        echo "$page: options of $(basename -- "$program") --help missing from the page: $missing" >&2
        status=1
    fi
    if [ -n "$extra" ]; then
        echo "$page: options on the page that $(basename -- "$program") --help does not list: $extra" >&2
        status=1
    fi
done
exit $status
