#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks what a user gets: the programs, manual pages
# that render without warnings and say what the README says, a valid desktop entry that a file
# manager picks for .fli files, a thumbnailer that a file manager runs as it would, without a
# display and linked to no display library, an AppStream listing that software centres take in;
# then the Debian package, what it holds and what Debian's own checker says of it.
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
pages=$prefix/share/man/man1
entry=$prefix/share/applications/tavrin.desktop
metainfo=$prefix/share/metainfo/invalid.tavrin.Tavrin.metainfo.xml
check "the program is installed and runs" test "$("$prefix/bin/tavrin" | head -n 1)" = \
    "Tavrin - A simple player for 256 color VGA animations"
check "the exporter is installed and says how it is used" grep -q "^usage: tavrin-export" <<<"$("$prefix/bin/tavrin-export" 2>&1)"
check "the thumbnailer is installed and says how it is used" \
    grep -q "^usage: tavrin-thumbnailer" <<<"$("$prefix/bin/tavrin-thumbnailer" 2>&1)"
# .mp4 and .apng are handed over to the installed tavrin-export-libav (at the VGA's own size: the
# hand-over is what is checked here, not the encoder).
"$build/make_demo" "$work/demo.fli"
for format in mp4 apng; do
    "$prefix/bin/tavrin-export" --size 320x200 "$work/demo.fli" "$work/demo.$format" 2>"$work/export.log"
    check "the installed exporter writes .$format" test "$(ffprobe -v error -count_packets -select_streams v:0 \
        -show_entries stream=nb_read_packets -of csv=p=0 "$work/demo.$format" 2>/dev/null)" = 192
done
for program in tavrin tavrin-export tavrin-thumbnailer; do
    check "the manual page of $program is installed, compressed" test -f "$pages/$program.1.gz"
done
check "the desktop entry is installed" test -f "$entry"
check "the AppStream listing is installed" test -f "$metainfo"

# A manual page: groff and man find nothing to warn about, and every section named is there. The
# page as man renders it, in one line a paragraph, is left in $rendered.
check_page() {
    local page=$pages/$1.1.gz
    shift
    check "groff gives no warning on $page" test -z "$(zcat "$page" | groff -man -ww -z 2>&1)"
    rendered=$(MAN_DISABLE_SECCOMP=1 MANWIDTH=200 man -l --warnings "$page" 2>"$work/man.err" | tr -s ' ')
    check "man renders $page without a warning" test ! -s "$work/man.err"
    for section in "$@"; do
        check "$page has $section" grep -q "^$section" <<<"$rendered"
    done
}

check_page tavrin NAME SYNOPSIS DESCRIPTION KEYS "PIPES AND FIFOS" MESSAGES "EXIT STATUS" "DESKTOP ENTRY" ENVIRONMENT
# Every message and key of the README's tables is in the page.
while IFS= read -r message; do
    check "the page has \"$message\"" grep -qiF "$message" <<<"$rendered"
done < <(sed -n '/^## Messages and exit status/,/^## /p' "$readme" |
    awk -F'|' '/^\| [A-Z]/ && !/^\| message/ {sub(/^ +/, "", $2); sub(/ +$/, "", $2); sub(/ \(and an empty line\)/, "", $2); print $2}' |
    grep -v 'seven-line usage')
for key in Esc space F11 Alt+Enter; do
    check "the page has the key $key" grep -qF "$key" <<<"$rendered"
done
check "the page names the desktop entry's first argument" grep -qF -- "tavrin --desktop-entry file" <<<"$rendered"

check_page tavrin-export NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" "SEE ALSO"
# The exporter's usage line, each format and each status of the README's table are in its page.
check "the exporter's page has its synopsis" grep -qF -- "tavrin-export [--loops N] [--size WxH] in.fli out" <<<"$rendered"
while IFS= read -r format; do
    check "the exporter's page has $format" grep -qF "$format" <<<"$rendered"
done < <(sed -n '/^## Exporting/,/^## /p' "$readme" | awk -F'|' '/^\| `\./ {gsub(/[ `]/, "", $2); print $2}')
while IFS= read -r status; do
    check "the exporter's page has status $status" grep -qE "^ *$status\b" <<<"$rendered"
done < <(sed -n '/^## Exporting/,/^## /p' "$readme" | awk -F'|' '/^\| .*\| [0-9]+ \|$/ {gsub(/ /, "", $4); print $4}')

check_page tavrin-thumbnailer NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" "SEE ALSO"
check "the thumbnailer's page has its synopsis" grep -qF -- "tavrin-thumbnailer [-s size] in.fli out.png" <<<"$rendered"
# The rule for the frame as the README states it, and each status of the README's table.
rule=$(sed -n '/^## Thumbnails/,/^## /p' "$readme" | tr -s '\n ' '  ' |
    grep -o 'the first of frames 1 to [0-9]*\|[0-9]* % of its pixels or more are within [0-9]* levels' | sort -u)
check "the README states the rule for the frame" test "$(wc -l <<<"$rule")" -eq 2
while IFS= read -r words; do
    check "the thumbnailer's page has \"$words\"" grep -qiF "$words" <<<"$(tr -s '\n ' '  ' <<<"$rendered")"
done <<<"$rule"
while IFS= read -r status; do
    check "the thumbnailer's page has status $status" grep -qE "^ *$status\b" <<<"$rendered"
done < <(sed -n '/^## Thumbnails/,/^## /p' "$readme" | awk -F'|' '/^\| .*\| [0-9]+ \|$/ {gsub(/ /, "", $4); print $4}')

# The thumbnailer file, as a file manager reads it: its Exec line with the fields filled in (the
# size asked for, the file's path, the picture's), run with nothing but the program's folder on
# the path, no display and a home of its own; and the program linked to no display library.
thumbnailer=$prefix/share/thumbnailers/tavrin.thumbnailer
check "the thumbnailer file is installed" test -f "$thumbnailer"
check "the thumbnailer file is for video/x-flic" grep -qx 'MimeType=video/x-flic;' "$thumbnailer"
check "the thumbnailer file runs the program found by TryExec" \
    test -x "$prefix/bin/$(sed -n 's/^TryExec=//p' "$thumbnailer")"
check "the thumbnailer file's Exec is the convention's" grep -qx 'Exec=tavrin-thumbnailer -s %s %i %o' "$thumbnailer"
mkdir -p "$work/thumbnail home" "$work/fli files"
"$build/make_demo" "$work/fli files/the demo.fli"
command=()
for field in $(sed -n 's/^Exec=//p' "$thumbnailer"); do
    case $field in
        %s) command+=(128) ;;
        %i) command+=("$work/fli files/the demo.fli") ;;
        %o) command+=("$work/thumbnail home/out.png") ;;
        *) command+=("$field") ;;
    esac
done
env -i HOME="$work/thumbnail home" PATH="$prefix/bin" "${command[@]}" >"$work/thumbnailer.log" 2>&1
check "the thumbnailer run as a file manager runs it succeeds" test $? -eq 0
cat "$work/thumbnailer.log"
size=$(/usr/bin/python3 -c 'import sys; from PIL import Image; print("%dx%d %s" % (Image.open(sys.argv[1]).size + (Image.open(sys.argv[1]).mode,)))' \
       "$work/thumbnail home/out.png" 2>&1)
check "its picture is a 128 x 96 RGB PNG" test "$size" = "128x96 RGB"
linked=$( (readelf -d "$prefix/bin/tavrin-thumbnailer"; ldd "$prefix/bin/tavrin-thumbnailer") 2>&1)
check "the thumbnailer links libraries" grep -q 'NEEDED' <<<"$linked"
check "the thumbnailer links no SDL, X, Wayland or GL library" \
    test -z "$(grep -iE 'sdl|libx11|libxcb|libxext|wayland|libgl|libegl|libdrm|libav' <<<"$linked")"

# The desktop entry: valid, for FLI files, and chosen for them by the desktop's own lookup.
check "desktop-file-validate passes" test -z "$(desktop-file-validate "$entry" 2>&1)"
check "the entry opens video/x-flic" grep -qx 'MimeType=video/x-flic;' "$entry"
check "the entry passes the files and marks the start" grep -qx 'Exec=tavrin --desktop-entry %F' "$entry"
check "the entry's icon is installed" test -f "$prefix/share/icons/hicolor/128x128/apps/$(sed -n 's/^Icon=//p' "$entry").png"
update-desktop-database "$prefix/share/applications"
mkdir -p "$work/home"
chosen=$(PATH="$prefix/bin:$PATH" XDG_DATA_DIRS="$prefix/share:/usr/share" XDG_DATA_HOME="$work/home" \
    XDG_CONFIG_HOME="$work/home" XDG_CONFIG_DIRS="$work/home" gio mime video/x-flic 2>&1)
check "a file manager opens video/x-flic with Tavrin" grep -q 'Default application for .video/x-flic.: tavrin.desktop' <<<"$chosen"
printf 'FLI' >"$work/a.fli"
check "a .fli file is video/x-flic" grep -q 'video/x-flic' <<<"$(gio info -a standard::content-type "$work/a.fli" 2>&1)"

# The AppStream listing: valid, for the desktop entry, offered for FLI files, and taken into the
# catalogue that software centres read (with an icon: a program without one is left out).
validates() {
    appstreamcli validate --no-net "$1" >"$work/validate.log" 2>&1 || { cat "$work/validate.log"; return 1; }
}
check "appstreamcli validates the listing" validates "$metainfo"
check "the listing launches the desktop entry" grep -q '<launchable type="desktop-id">tavrin.desktop</launchable>' "$metainfo"
check "the listing provides for video/x-flic" grep -q '<mediatype>video/x-flic</mediatype>' "$metainfo"
check "the listing is under the MIT licence" grep -q '<project_license>MIT</project_license>' "$metainfo"
appstreamcli compose --no-net --prefix=/ --origin=tavrin --result-root="$work/catalogue" "$prefix" >"$work/compose.log" 2>&1
catalogue=$(zcat "$work/catalogue/share/swcatalog/xml/tavrin.xml.gz" 2>/dev/null)
check "software centres' catalogue lists Tavrin for video/x-flic with its icon" \
    grep -qz '<id>invalid.tavrin.Tavrin</id>.*<icon type="cached".*<mediatype>video/x-flic</mediatype>' <<<"$catalogue"

# The Debian package.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1 || cat "$work/cpack.log"
deb=$(ls "$work"/package/tavrin_*.deb 2>/dev/null | head -n 1)
check "cpack builds a .deb" test -n "$deb"
if [ -n "$deb" ]; then
    contents=$(dpkg-deb -c "$deb")
    for file in ./usr/bin/tavrin ./usr/bin/tavrin-export ./usr/libexec/tavrin/tavrin-export-libav \
        ./usr/bin/tavrin-thumbnailer ./usr/share/man/man1/tavrin.1.gz \
        ./usr/share/man/man1/tavrin-export.1.gz ./usr/share/man/man1/tavrin-thumbnailer.1.gz \
        ./usr/share/applications/tavrin.desktop ./usr/share/thumbnailers/tavrin.thumbnailer \
        ./usr/share/metainfo/invalid.tavrin.Tavrin.metainfo.xml ./usr/share/icons/hicolor/128x128/apps/tavrin.png \
        ./usr/share/doc/tavrin/copyright ./usr/share/doc/tavrin/changelog.gz; do
        check "the package holds $file" grep -q " $file\$" <<<"$contents"
    done
    check "the package is named tavrin" test "$(dpkg-deb -f "$deb" Package)" = tavrin
    check "the package depends on SDL2" grep -q 'libsdl2-2.0-0' <<<"$(dpkg-deb -f "$deb" Depends)"
    dpkg-deb -x "$deb" "$work/unpacked"
    check "the package's copyright file is machine-readable and MIT (Expat)" \
        grep -qz '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/.*License: Expat' \
        "$work/unpacked/usr/share/doc/tavrin/copyright"
    # Debian's checker: no error and no warning (root is told it should not run it; that is all).
    lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1
    check "lintian finds no error and no warning" test $? -eq 0
    grep -v 'running with root privileges' "$work/lintian.log"
fi

echo "install: $passed passed, $failed failed"
((failed == 0))
