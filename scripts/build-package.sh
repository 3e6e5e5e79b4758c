#!/usr/bin/env bash
# Builds ZELQA's Debian packages (zelqa, zelqa-snppd, zelqa-common):
#
#   scripts/build-package.sh [BUILD_DIR [OUT_DIR]]
#       BUILD_DIR  a build directory of its own (default $ZELQA_PACKAGE_BUILD_DIR
#                  or build-deb), configured here as an optimised build without
#                  tests or benchmarks
#       OUT_DIR    where the .deb files go (default BUILD_DIR/packages)
#
# The programs are built with Debian's hardening flags, as Debian's own
# packages are: dpkg-buildflags with every hardening feature (stack
# protector, fortified functions, read-only relocations, immediate binding),
# the source directory left out of the programs. cpack strips them.
# Prints the packages' paths, one a line.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-${ZELQA_PACKAGE_BUILD_DIR:-build-deb}}
out_dir=${2:-$build_dir/packages}

for tool in cmake cpack dpkg-buildflags dpkg-shlibdeps; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "build-package: $tool is not installed (scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
done

# Run here, in the source directory: its path is what the flags map away.
# No debugging information (-g): cpack strips it, and there is no package
# of debug symbols to keep it in.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
# The optimisation is the flags' (-O2), as in Debian's packages.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DZELQA_BUILD_TESTS=OFF -DZELQA_BUILD_BENCH=OFF -DZELQA_BUILD_FUZZ=OFF \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build_dir" >&2

mkdir -p -- "$out_dir"
out_dir=$(cd -- "$out_dir" && pwd)
rm -f -- "$out_dir"/*.deb
log=$out_dir/cpack.log
if ! (cd -- "$build_dir" && cpack -G DEB -B "$out_dir") >"$log" 2>&1; then
    cat -- "$log" >&2
    echo "build-package: cpack -G DEB failed" >&2
    exit 1
fi
rm -rf -- "$out_dir/_CPack_Packages"
ls -- "$out_dir"/*.deb
