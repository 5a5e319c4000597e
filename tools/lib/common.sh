# Shared by the shell tools; sourced, never run. POSIX sh.
#
# The build folder: BUILD names it, relative to the repository root or
# absolute; the default is build. Every script finds its programs here.
#   tendwell_build ROOT    prints the build folder's absolute path
tendwell_build() {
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
#   gnuplot_quote TEXT    TEXT as a gnuplot string in single quotes, where
#                         gnuplot expands nothing (no backquotes, no macros,
#                         no escapes): only ' is doubled. A newline cannot be
#                         held in such a string, so it becomes a space.
#   lua_quote TEXT        TEXT as a Lua string literal, every byte written as
#                         a decimal escape ("\104\105"), for a Lua file a tool
#                         writes from a user's names.
shell_quote() {
  # The x keeps a trailing newline from being dropped by $(...).
  set -- "$(printf '%sx' "$1" | sed "s/'/'\\\\''/g")"
  printf "'%s'" "${1%x}"
}
gnuplot_quote() {
  printf "'%s'" "$(printf '%s' "$1" | tr '\n' ' ' | sed "s/'/''/g")"
}
lua_quote() {
  printf '"%s"' "$(printf '%s' "$1" | od -A n -v -t u1 | tr -s ' \n' '  ' | sed 's/ *$//; s/^ *//; s/ /\\/g; s/^./\\&/')"
}
