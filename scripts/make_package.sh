#!/usr/bin/env bash
# Builds the Octave package tarball: dist/tritally-VERSION.tar.gz, installable
# with pkg install and loaded with pkg load tritally.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^VERSION *= *//p' sources.txt)
name=tritally-$version
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root=$stage/$name
mkdir -p "$root/inst" "$root/src"
# The release goes into the description from sources.txt, after its name.
awk -v version="$version" '{ print } /^Name: / { print "Version: " version }' \
    package/DESCRIPTION > "$root/DESCRIPTION"
cp package/INDEX package/post_install.m "$root/"
cp LICENSE "$root/COPYING"
[ -f NEWS ] && cp NEWS "$root/NEWS"

# The compiled modules, from the list in sources.txt; their help files stay
# beside them in src, and post_install puts them beside the built modules.
modules=$(sed -n 's/^MODULES *= *//p' sources.txt)
cp sources.txt "$root/src/"
cp package/Makefile.src "$root/src/Makefile"
for dir in $(sed -n 's/^[A-Za-z_]* *+\{0,1\}= *//p' sources.txt | tr ' ' '\n' | sed -n 's|/[^/]*\.cpp$||p' | sort -u); do
    mkdir -p "$root/src/$dir"
    cp $(ls "$dir"/*.h "$dir"/*.cpp 2>/dev/null) "$root/src/$dir/"
done
for module in $modules; do
    cp "toolbox/$module.m" "$root/src/"
done

# The bundled graph, beside the functions, where tritally_data finds it.
mkdir -p "$root/inst/data"
cp data/facebook_combined.txt "$root/inst/data/"

# The functions written in the host's language; build_modules is the
# source tree's way to build and has no place in the package.
for file in toolbox/*.m; do
    base=$(basename "$file" .m)
    case " $modules build_modules Contents " in
        *" $base "*) ;;
        *) cp "$file" "$root/inst/" ;;
    esac
done
# help tritally: Octave finds a package's listing by the function's name,
# so the listing is there both as Contents.m and as tritally.m, which
# shows it when run. It is the toolbox's listing without its building
# section, which an installed package has no use for.
{
    sed '/^% Building$/,$d' toolbox/Contents.m
    echo '% Type "help NAME" for a function'"'"'s use and an example, and'
    echo '% "pkg describe -verbose tritally" for the package.'
} > "$root/inst/Contents.m"
{ cat "$root/inst/Contents.m"; echo; echo "help('tritally');"; } > "$root/inst/tritally.m"

mkdir -p dist
tar -C "$stage" -czf "dist/$name.tar.gz" "$name"
echo "dist/$name.tar.gz"
