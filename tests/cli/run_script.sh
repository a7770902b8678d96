#!/bin/bash
# scripts/run builds the program and its modules alone, never the tests, and its build's progress
# reaches the terminal; then it starts the program with the arguments given. Run on a copy of the
# scripts, with cmake, the package query and the program stood in for.
set -eu
source_root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/build" "$work/bin"
cp "$source_root/scripts/run" "$source_root/scripts/build" "$source_root/scripts/install-deps" "$work/scripts/"
cat > "$work/bin/cmake" <<STUB
#!/bin/bash
echo "\$*" >> "$work/cmake-calls"
echo "[ 42%] Building CXX object main.cpp.o"
STUB
cat > "$work/bin/dpkg-query" <<'STUB'
#!/bin/bash
echo "install ok installed"
STUB
cat > "$work/build/zobrel" <<'STUB'
#!/bin/bash
echo "started with $*"
STUB
chmod +x "$work/bin/cmake" "$work/bin/dpkg-query" "$work/build/zobrel"

output=$(PATH="$work/bin:$PATH" "$work/scripts/run" --version 2>&1)
fail() { echo "$1" >&2; echo "output: $output" >&2; echo "cmake: $(cat "$work/cmake-calls")" >&2; exit 1; }
grep -q "\[ 42%\] Building CXX object main.cpp.o" <<< "$output" || fail "the build's progress is not shown"
grep -q "^started with --version$" <<< "$output" || fail "the program was not started with the arguments"
build=$(grep -- "--build" "$work/cmake-calls") || fail "nothing was built"
[ "$build" = "--build build --parallel $(nproc) --target zobrel zobrel_window zobrel_media_module" ] \
    || fail "built more or less than the program and its modules"
