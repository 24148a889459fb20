#!/usr/bin/env bash
# The Debian package as a user gets it: made by CPack from this build, unpacked into a scratch
# root, its programs run from there on a small album, checked by lintian, desktop-file-validate
# and appstreamcli, its manual pages rendered and its bash completion tried. Also: an install
# into a prefix holds the same files as the package.
#
# usage: PackageTest.sh BUILD_DIR SOURCE_DIR SCRATCH_DIR VERSION
set -uo pipefail

build=$1
source=$2
scratch=$3
version=$4

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
step() { echo "--- $*"; }

rm -rf "$scratch"
mkdir -p "$scratch"
export LANG=C.UTF-8 LC_ALL=C.UTF-8 HOME=$scratch/home
mkdir -p "$HOME"
unset PLOQ_SETTINGS XDG_CONFIG_HOME XDG_CACHE_HOME PLOQ_CACHE

step "cpack -G DEB"
if ! (cd "$build" && cpack -G DEB -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1); then
    cat "$scratch/cpack.log" >&2
    echo "FAIL: cpack could not make the package" >&2
    exit 1
fi
debs=("$scratch"/pkg/ploqmaker_*.deb)
if [[ ${#debs[@]} -ne 1 || ! -f ${debs[0]} ]]; then
    echo "FAIL: expected one ploqmaker_*.deb, found: ${debs[*]}" >&2
    exit 1
fi
deb=${debs[0]}
echo "$deb"

step "control fields"
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == ploqmaker ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', the program's is $version"
[[ $(field Section) == sound ]] || fail "Section is '$(field Section)'"
[[ $(field Priority) == optional ]] || fail "Priority is '$(field Priority)'"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
depends=$(field Depends)
for lib in libqt6widgets6 libicu72 libstdc++6 libc6 qt6-qpa-plugins; do
    [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib (shlibdeps did not run?): $depends"
done
dupes=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | sort | uniq -d)
[[ -z $dupes ]] || fail "Depends names a package twice: $dupes"
long=$(field Description | tail -n +2)
[[ $(wc -l <<<"$long") -ge 3 ]] || fail "the Description has no long part"

step "contents and permissions"
expected="./usr/bin/ploqmaker
./usr/bin/ploqmaker-cli
./usr/share/applications/ploqmaker.desktop
./usr/share/bash-completion/completions/ploqmaker-cli
./usr/share/doc/ploqmaker/changelog.gz
./usr/share/doc/ploqmaker/copyright
./usr/share/icons/hicolor/scalable/apps/ploqmaker.svg
./usr/share/man/man1/ploqmaker-cli.1.gz
./usr/share/man/man1/ploqmaker.1.gz
./usr/share/metainfo/io.github.ploqmaker.Ploqmaker.metainfo.xml"
contents=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ {print $6}' <<<"$contents" | sort)
[[ $files == "$expected" ]] || fail "the package's files differ from the expected ones:
$(diff <(echo "$expected") <(echo "$files"))"
while read -r mode owner _ _ _ path _; do
    want=-rw-r--r--
    [[ $mode == d* || $path == ./usr/bin/* ]] && want=${mode:0:1}rwxr-xr-x
    [[ $mode == "$want" ]] || fail "$path has mode $mode, not $want"
    [[ $owner == root/root ]] || fail "$path belongs to $owner"
done <<<"$contents"

root=$scratch/root
dpkg -x "$deb" "$root"
for program in ploqmaker ploqmaker-cli; do
    file "$root/usr/bin/$program" | grep -q ', stripped' || fail "$program is not stripped"
done

step "the programs, run from the unpacked package"
out=$("$root/usr/bin/ploqmaker-cli" --version) || fail "ploqmaker-cli --version failed"
[[ $out == "ploqmaker-cli $version" ]] || fail "ploqmaker-cli --version says '$out'"
out=$("$root/usr/bin/ploqmaker" --version) || fail "ploqmaker --version failed"
[[ $out == "ploqmaker $version" ]] || fail "ploqmaker --version says '$out'"

music=$scratch/music
album=$music/Some_Band-Some_Album
mkdir -p "$album" "$music/Other_Band-Untagged"
head -c 176400 /dev/zero >"$scratch/silence.raw"
lame --quiet -r -s 44.1 --bitwidth 16 --signed --little-endian -b 128 \
    --ta "Test Artist" --tl "Test Album" --ty 2001 "$scratch/silence.raw" "$album/01.mp3" 2>>"$scratch/lame.log" ||
    fail "lame could not make the test file"
lame --quiet -r -s 44.1 --bitwidth 16 --signed --little-endian -b 128 \
    "$scratch/silence.raw" "$music/Other_Band-Untagged/01.mp3" 2>>"$scratch/lame.log" || fail "lame could not make the test file"
listed=$("$root/usr/bin/ploqmaker-cli" list --defaults "$music")
status=$?
[[ $status -eq 0 ]] || fail "ploqmaker-cli list --defaults exited $status"
echo "$listed"
[[ $(wc -l <<<"$listed") -eq 2 ]] || fail "expected two album lines"
grep -q '^Test Artist  *Test Album  *2001 MP3#07 128/' <<<"$listed" || fail "no line of the tagged album"
grep -q '^Other Band  *Untagged ' <<<"$listed" || fail "no line of the untagged album (folder name)"
# The packaged program lists exactly what the built one does.
[[ $listed == "$("$build/bin/ploqmaker-cli" list --defaults "$music")" ]] ||
    fail "the packaged ploqmaker-cli lists otherwise than the built one"

step "lintian"
lintian --fail-on error "$deb" >"$scratch/lintian.log" 2>&1
status=$?
cat "$scratch/lintian.log"
[[ $status -eq 0 ]] || fail "lintian reports errors (exit status $status)"
! grep -q '^E:' "$scratch/lintian.log" || fail "lintian reports errors"

step "desktop entry and metainfo"
out=$(desktop-file-validate "$root/usr/share/applications/ploqmaker.desktop" 2>&1) ||
    fail "desktop-file-validate failed"
[[ -z $out ]] || fail "desktop-file-validate: $out"
metainfo=$root/usr/share/metainfo/io.github.ploqmaker.Ploqmaker.metainfo.xml
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate failed: $out"
! grep -Eq '^[EW]: ' <<<"$out" || fail "appstreamcli validate: $out"
grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\"" "$metainfo" ||
    fail "the metainfo has no release $version with a date"

step "manual pages"
for page in "$root"/usr/share/man/man1/*.1.gz; do
    name=$(basename "$page" .1.gz)
    gzip -t "$page" || fail "$name.1.gz is no valid gzip file"
    out=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1) || fail "groff failed on $name.1"
    [[ -z $out ]] || fail "groff warns on $name.1: $out"
    zcat "$page" | grep -q "^\.TH .* \"Ploqmaker $version\"" || fail "$name.1 does not name version $version"
    text=$(MANWIDTH=80 man -l "$page" 2>&1) || fail "man -l $name.1 failed"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES ENVIRONMENT EXAMPLES "SEE ALSO"; do
        grep -q "^$section\$" <<<"$text" || fail "$name(1) has no $section section"
    done
    # Every option the program's help names is described on its page (looked for in the
    # source, where no line break can split an option at its hyphen).
    help=$("$root/usr/bin/$name" --help)
    troff=$(zcat "$page" | sed 's/\\-/-/g')
    for option in $(grep -oE -- '(^|[ ,[])--?[a-z][a-z-]*' <<<"$help" | sed 's/^[ ,[]//' | sort -u); do
        grep -qe "$option\b" <<<"$troff" || fail "$name --help names $option, $name(1) does not"
    done
done

step "bash completion"
completion=$root/usr/share/bash-completion/completions/ploqmaker-cli
bash -n "$completion" || fail "the completion file does not parse"
# complete WITH_BASH_COMPLETION LINE: what the completion offers at the end of LINE.
complete_line() {
    bash -c '
        [[ $1 == yes ]] && . /usr/share/bash-completion/bash_completion
        . "$2"
        COMP_LINE=$3
        COMP_POINT=${#COMP_LINE}
        read -ra COMP_WORDS <<<"$COMP_LINE"
        [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        _ploqmaker_cli ploqmaker-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"
    ' complete "$1" "$completion" "$2"
}
for helpers in yes no; do
    while IFS='|' read -r line want; do
        got=$(complete_line "$helpers" "$line" | sort | tr '\n' ' ')
        [[ $got == "$want " ]] || fail "completing '$line' (bash-completion: $helpers) gives '$got', not '$want'"
    done <<'EOF'
ploqmaker-cli li|list
ploqmaker-cli list --wi|--width
ploqmaker-cli list -w chan|chanelmode=
ploqmaker-cli list --jobs a|auto
ploqmaker-cli list --format c|csv
ploqmaker-cli inspect --js|--json
ploqmaker-cli preview --hea|--header
EOF
done
# Every long option of list in the help is offered after "list --".
offered=$(complete_line yes 'ploqmaker-cli list --')
for option in $("$root/usr/bin/ploqmaker-cli" --help | sed -n '/^  list/,/^  inspect/{/^  inspect/!p}' | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
    grep -qx -- "$option" <<<"$offered" || fail "the completion does not offer list $option"
done

step "an install into a prefix holds the package's files"
cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$scratch/install.log")"
installed=$(cd "$scratch/prefix" && find . -type f | sed 's|^\./|./usr/|' | sort)
[[ $installed == "$expected" ]] || fail "the install's files differ from the package's:
$(diff <(echo "$expected") <(echo "$installed"))"

if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "package checks passed"
