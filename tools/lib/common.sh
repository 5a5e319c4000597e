# Shared by the shell tools; sourced, never run. POSIX sh.
#
# The build folder: BUILD names it, relative to the repository root or
# absolute; the default is build. Every script finds its programs here. An
# installed tree (docs/install.md) has no build folder: there, unless BUILD
# is set, they are the installed programs, in the folder its
# tools/lib/installed.sh names.
#   tendwell_build ROOT    prints the build (or programs) folder's absolute path
tendwell_build() {
  if [ -z "${BUILD:-}" ] && [ -f "$1/tools/lib/installed.sh" ]; then
    . "$1/tools/lib/installed.sh"
    (cd -- "$1/$tendwell_programs" && pwd)
    return
  fi
  case ${BUILD:-build} in
    /*) printf '%s\n' "$BUILD" ;;
    *) printf '%s\n' "$1/${BUILD:-build}" ;;
  esac
}

# Quoting: the one way a name, path or value reaches a shell or gnuplot.
# Nothing a user typed is ever pasted into a command unquoted.
#
#   shell_quote WORD      WORD as one sh word in single quotes, safe to paste
#                         into a command line or to eval: 'it'\''s'
#   shown_text TEXT       TEXT inside a message of one line, never in a
#                         command: as shell_quote gives it, but with \n, \r,
#                         \t and \xHH for control bytes and, past 200 bytes,
#                         cut at a whole UTF-8 character and followed by
#                         "… (N bytes)", as the programs show a user's text.
#   gnuplot_quote TEXT    TEXT as a gnuplot string in single quotes, where
#                         gnuplot expands nothing (no backquotes, no macros,
#                         no escapes): only ' is doubled. A newline cannot be
#                         held in such a string, so it becomes a space.
#   lua_quote TEXT        TEXT as a Lua string literal: letters, digits and
#                         / . _ - as they are, every other byte as a decimal
#                         escape (\ddd), so no quote, newline or ]] ends it;
#                         for a Lua file a tool writes from a user's names.
shell_quote() {
  # The x keeps a trailing newline from being dropped by $(...).
  set -- "$(printf '%sx' "$1" | sed "s/'/'\\\\''/g")"
  printf "'%s'" "${1%x}"
}
shown_text() {
  set -- "$1" "$(printf '%s' "$1" | wc -c)"
  shell_quote "$(printf '%s' "$1" | head -c 204 | od -An -v -tu1 | LC_ALL=C awk -v total="$2" '
    { for (i = 1; i <= NF; i++) bytes[count++] = $i + 0 }
    END {
      shown = count
      if (total > 200) {
        # Back to the start of the character that byte 201 is part of.
        shown = 200
        while (shown > 0 && bytes[shown] >= 128 && bytes[shown] < 192) shown--
      }
      for (i = 0; i < shown; i++) {
        n = bytes[i]
        if (n == 10) printf "\\n"
        else if (n == 13) printf "\\r"
        else if (n == 9) printf "\\t"
        else if (n < 32 || n == 127) printf "\\x%02x", n
        else printf "%c", n
      }
    }')"
  [ "$2" -le 200 ] || printf '\342\200\246 (%d bytes)' "$2"
}
gnuplot_quote() {
  printf "'%s'" "$(printf '%s' "$1" | tr '\n' ' ' | sed "s/'/''/g")"
}
lua_quote() {
  printf '"'
  printf '%s' "$1" | od -An -v -tu1 | awk '{
    for (i = 1; i <= NF; i++) {
      n = $i + 0
      if ((n >= 48 && n <= 57) || (n >= 65 && n <= 90) || (n >= 97 && n <= 122) || n == 47 || n == 46 || n == 95 || n == 45)
        printf "%c", n
      else
        printf "\\%03d", n
    }
  }'
  printf '"'
}

# A tool of an installed tree (each sets root to its tree before sourcing
# this) names the install's prefix in TENDWELL_HOME for the programs it
# starts: an installed runner finds its tree from its own place, but the
# copy of it an experiment runs has only this to find the default world and
# the viewer by.
if [ -n "${root:-}" ] && [ -z "${BUILD:-}" ] && [ -f "$root/tools/lib/installed.sh" ]; then
  . "$root/tools/lib/installed.sh"
  TENDWELL_HOME=$(cd -- "$root/$tendwell_prefix" && pwd)
  export TENDWELL_HOME
fi
