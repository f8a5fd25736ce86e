#!/usr/bin/env bash
# clang-tidy over the program's own code (src/, tools/) and its tests with the checks of
# .clang-tidy (tests/.clang-tidy for the tests), in parallel: .ci/run runs it, run it before you stop. Exits non-zero on any finding.
# `bash scripts/tidy.sh [FILE...]` checks only the files named. TIDY_JOBS sets how many
# clang-tidy run at once (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${TIDY_JOBS:-$(nproc)}
# The tidy preset is a build of its own: clang cannot read the precompiled headers GCC
# makes, and a unity build's compile commands name its batches instead of the files. Of
# that build only what moc and uic generate is made, which the sources include;
# clang-tidy parses every file itself. CMake orders each of these generators after the
# libraries its target links: their makefiles are run alone (the preset's generator is
# Unix Makefiles) so that nothing is compiled for them.
cmake --preset tidy >/dev/null 2>&1 || cmake --preset tidy
# Every target that has them (a library without a QObject has no moc step).
for makefile in build/tidy/src/*/CMakeFiles/*_autogen.dir/build.make \
  build/tidy/tests/CMakeFiles/*_autogen.dir/build.make; do
  generator=${makefile#build/tidy/}
  generator=${generator%.dir/build.make}
  make -s -C build/tidy -f "$generator.dir/build.make" "$generator.dir/build" >/dev/null
done
# A test program's meta-object code comes from a custom command of its own target
# (cmake/test_moc.cmake): only those outputs are made, named as the rules name them.
for makefile in build/tidy/tests/CMakeFiles/*.dir/build.make; do
  mapfile -t mocs < <(grep -oE '^tests/[^ :]*_moc/[^ :]*\.moc' "$makefile" | sort -u)
  if [ ${#mocs[@]} -gt 0 ]; then
    make -s -C build/tidy -f "${makefile#build/tidy/}" "${mocs[@]}" >/dev/null
  fi
done
if [ $# -gt 0 ]; then
  files=("$@")
else
  # The Windows sources are compiled only by the cross-built drivers of the tests, and
  # so are tests/win32; tests/layers holds inputs that must not compile. Of the tests,
  # a file the build does not compile has no command to be checked with.
  mapfile -t files < <(git ls-files 'src/*.cpp' 'tools/*.cpp' | grep -v '_win32\.cpp$')
  mapfile -t -O ${#files[@]} files < <(
    git ls-files 'tests/*.cpp' | grep -vE '^tests/(win32|layers)/' |
      grep -Fxf <(grep -oE '"file": "[^"]*"' build/tidy/compile_commands.json |
        sed -E "s|^\"file\": \"$PWD/||; s|\"$||"))
fi
log=build/tidy/tidy.log
command -v run-clang-tidy >/dev/null
run-clang-tidy -quiet -p build/tidy -j "$jobs" "${files[@]}" 2>&1 |
  sed -E 's/\x1b\[[0-9;]*m//g' >"$log" || true
if grep -E '(warning|error):|Error while processing' "$log"; then
  echo "clang-tidy: the findings above (all of its output in $log)"
  exit 1
fi
echo "clang-tidy: no findings in ${#files[@]} files"
