#!/usr/bin/env bash
# scripts/play over a stand-in project: a player and a demo builder of a few
# lines each, built with the same CMake and Ninja, so that what the script
# does with the build (configure it, build it, play it as it is) and where it
# puts the demo game are seen in a few seconds.
#   play_test.sh REPOSITORY
set -euo pipefail
repository="$1"

if ! command -v cmake >/dev/null || ! command -v ninja >/dev/null || ! pkg-config --exists sdl2 2>/dev/null; then
  echo "skipped: scripts/play would set up the machine first" >&2
  exit 77
fi
# Another user: root is refused nothing, so it plays as nobody.
as_other=()
if [[ $(id -u) -eq 0 ]]; then
  if ! command -v setpriv >/dev/null; then
    echo "skipped: running as root without setpriv to play as another user" >&2
    exit 77
  fi
  as_other=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

work="$(mktemp -d)"
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
chmod 755 "$work"
root="$work/project"
mkdir -p "$root/scripts" "$root/src" "$work/home"
cp "$repository/scripts/play" "$root/scripts/play"
[[ ${#as_other[@]} -eq 0 ]] || chown 65534 "$work/home"
cat >"$root/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(stand_in C)
add_executable(Game src/game.c)
add_executable(make_demo_game src/demo.c)
EOF
# The player says where it runs and whether it could write its Game.ini there.
cat >"$root/src/game.c" <<'EOF'
#include <stdio.h>
#include <unistd.h>
int main(void) {
  char folder[4096];
  FILE* ini = fopen("Game.ini", "w");
  printf("played in %s, Game.ini %s\n", getcwd(folder, sizeof folder) ? folder : "?",
         ini ? "written" : "not written");
  return 0;
}
EOF
cat >"$root/src/demo.c" <<'EOF'
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
int main(int argc, char** argv) {
  char path[4096];
  if (argc < 2) return 2;
  snprintf(path, sizeof path, "%s/Data/BasicData/Game.dat", argv[1]);
  for (char* p = path + 1; *p; p++)
    if (*p == '/') {
      *p = 0;
      mkdir(path, 0755);
      *p = '/';
    }
  FILE* f = fopen(path, "w");
  if (!f) {
    fprintf(stderr, "make_demo_game: cannot write %s\n", path);
    return 1;
  }
  fclose(f);
  return 0;
}
EOF
chmod -R a+rX "$work"
release="$root/build/release"
demo_of_other="$work/home/data/rpg_player/demo_game"

failures=0
out="" # what the last run printed
# run NAME EXPECTED_PLACE CONFIGURES [other]: plays the demo game; the player
# must run in EXPECTED_PLACE with its Game.ini written, and the build must be
# configured (CONFIGURES yes) or left as configured (no).
run() {
  local name="$1" place="$2" configures="$3" who="${4:-}" before after
  before="$(stat -c %y "$release/build.ninja" 2>/dev/null || true)"
  if [[ "$who" == other ]]; then
    out="$("${as_other[@]}" env XDG_DATA_HOME="$work/home/data" SDL_VIDEODRIVER=dummy \
      bash "$root/scripts/play" 2>&1)" || true
  else
    out="$(SDL_VIDEODRIVER=dummy bash "$root/scripts/play" 2>&1)" || true
  fi
  after="$(stat -c %y "$release/build.ninja" 2>/dev/null || true)"
  local fault=""
  [[ "$out" == *"played in $place, Game.ini written"* ]] || fault="not played in $place with its Game.ini written"
  [[ "$out" != *"Building the player failed"* ]] || fault="the build failed"
  if [[ "$configures" == yes && -n "$before" && "$before" == "$after" ]]; then fault="not configured"; fi
  if [[ "$configures" == no && "$before" != "$after" ]]; then fault="configured again"; fi
  if [[ -n "$fault" ]]; then
    echo "FAILED: $name: $fault" >&2
    echo "$out" | sed 's/^/    /' >&2
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

run "the first run" "$release/demo_game" yes
run "a configured build with its player" "$release/demo_game" no
rm "$release/Game"
run "a configured build without its player" "$release/demo_game" no
rm "$release/build.ninja"
run "a build whose configure was interrupted" "$release/demo_game" yes
# Another user made the build; this one can write neither it nor its demo game.
touch "$root/src/game.c"
chmod -R a-w "$release"
run "another user's build" "$demo_of_other" no other
if [[ "$out" != *"older than the sources"* ]]; then
  echo "FAILED: another user's build: no notice that the sources are newer" >&2
  failures=$((failures + 1))
fi
run "another user's build, played again" "$demo_of_other" no other

exit $((failures > 0))
