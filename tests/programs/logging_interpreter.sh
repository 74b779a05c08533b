#!/bin/sh
# A command interpreter for the shell's tests: notes each command it is given in "launched" in
# the working folder, then runs it as /bin/sh would. With GAMES=missing no game is found (the
# interpreter's own message); the menu name in STAND_IN_FOR runs the program STAND_IN instead
# (the tests' probe, to crash, to end on a typed command, or to kill this interpreter under it),
# as a child of this interpreter.
printf '%s\n' "$2" >>launched
if [ "${GAMES:-}" = missing ]; then exec /bin/sh -c "./$2"; fi
if [ -n "${STAND_IN_FOR:-}" ] && [ "$2" = "$STAND_IN_FOR" ]; then
  "$STAND_IN"
  exit
fi
exec /bin/sh "$@"
