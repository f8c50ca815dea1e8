#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks what a user gets: the program, a manual
# page that renders without warnings and says what the README says, a valid desktop entry that a
# file manager picks for .fli files; then the Debian package and what it holds.
#   install_test.sh BUILD_DIRECTORY README
set -uo pipefail
build=$1
readme=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
passed=0
failed=0

check() {
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        echo "FAILED: $what"
        failed=$((failed + 1))
    fi
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || cat "$work/install.log"
page=$prefix/share/man/man1/tavrin.1
entry=$prefix/share/applications/tavrin.desktop
check "the program is installed and runs" test "$("$prefix/bin/tavrin" | head -n 1)" = \
    "Tavrin - A simple player for 256 color VGA animations"
check "the exporter is installed and says how it is used" grep -q "^usage: tavrin-export" <<<"$("$prefix/bin/tavrin-export" 2>&1)"
check "the manual page is installed" test -f "$page"
check "the desktop entry is installed" test -f "$entry"

# The manual page: groff and man find nothing to warn about, and every section is there.
check "groff gives no warning" test -z "$(groff -man -ww -z "$page" 2>&1)"
rendered=$(MAN_DISABLE_SECCOMP=1 MANWIDTH=200 man -l --warnings "$page" 2>"$work/man.err" | tr -s ' ')
check "man renders the page without a warning" test ! -s "$work/man.err"
for section in NAME SYNOPSIS DESCRIPTION KEYS "PIPES AND FIFOS" MESSAGES "EXIT STATUS" ENVIRONMENT; do
    check "the page has $section" grep -q "^$section" <<<"$rendered"
done
# Every message and key of the README's tables is in the page.
while IFS= read -r message; do
    check "the page has \"$message\"" grep -qiF "$message" <<<"$rendered"
done < <(sed -n '/^## Messages and exit status/,/^## /p' "$readme" |
    awk -F'|' '/^\| [A-Z]/ && !/^\| message/ {sub(/^ +/, "", $2); sub(/ +$/, "", $2); sub(/ \(and an empty line\)/, "", $2); print $2}' |
    grep -v 'seven-line usage')
for key in Esc space F11 Alt+Enter; do
    check "the page has the key $key" grep -qF "$key" <<<"$rendered"
done

# The desktop entry: valid, for FLI files, and chosen for them by the desktop's own lookup.
check "desktop-file-validate passes" test -z "$(desktop-file-validate "$entry" 2>&1)"
check "the entry opens video/x-flic" grep -qx 'MimeType=video/x-flic;' "$entry"
check "the entry passes the files and marks the start" grep -qx 'Exec=env TAVRIN_DESKTOP_ENTRY=1 tavrin %F' "$entry"
update-desktop-database "$prefix/share/applications"
mkdir -p "$work/home"
chosen=$(PATH="$prefix/bin:$PATH" XDG_DATA_DIRS="$prefix/share:/usr/share" XDG_DATA_HOME="$work/home" \
    XDG_CONFIG_HOME="$work/home" XDG_CONFIG_DIRS="$work/home" gio mime video/x-flic 2>&1)
check "a file manager opens video/x-flic with Tavrin" grep -q 'Default application for .video/x-flic.: tavrin.desktop' <<<"$chosen"
printf 'FLI' >"$work/a.fli"
check "a .fli file is video/x-flic" grep -q 'video/x-flic' <<<"$(gio info -a standard::content-type "$work/a.fli" 2>&1)"

# The Debian package.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1 || cat "$work/cpack.log"
deb=$(ls "$work"/package/tavrin_*.deb 2>/dev/null | head -n 1)
check "cpack builds a .deb" test -n "$deb"
if [ -n "$deb" ]; then
    contents=$(dpkg-deb -c "$deb")
    for file in ./usr/bin/tavrin ./usr/bin/tavrin-export ./usr/share/man/man1/tavrin.1 ./usr/share/applications/tavrin.desktop; do
        check "the package holds $file" grep -q " $file\$" <<<"$contents"
    done
    check "the package is named tavrin" test "$(dpkg-deb -f "$deb" Package)" = tavrin
    check "the package depends on SDL2" grep -q 'libsdl2-2.0-0' <<<"$(dpkg-deb -f "$deb" Depends)"
fi

echo "install: $passed passed, $failed failed"
((failed == 0))
