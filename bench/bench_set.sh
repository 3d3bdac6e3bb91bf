# Sourced by the benchmarks of wav2qvs, its conversion and the page: the
# bench set, twelve real recordings from Debian's packages (speech, game
# sound effects and music), and what making it needs.

bench_sounds=/usr/share/sounds/freedesktop/stereo
bench_words=/usr/share/ktuberling/sounds/en
bench_games=/usr/share/games/frozen-bubble/snd

# bench_set_check SCRIPT TOOL...: ends the script, naming what to install,
# when a tool or one of the set's packages is missing.
bench_set_check() {
  local script=$1 tool
  shift
  local missing=()
  for tool in "$@"; do
    command -v "$tool" >/dev/null || missing+=("$tool")
  done
  [ -d $bench_sounds ] || missing+=(sound-theme-freedesktop)
  [ -d $bench_words ] || missing+=(ktuberling-data)
  [ -d $bench_games ] || missing+=(frozen-bubble-data)
  if [ ${#missing[@]} -gt 0 ]; then
    echo "$script: install first: ${missing[*]}" >&2
    exit 1
  fi
}

# bench_set DIR SOX_OPTION...: the set as DIR/NAME.wav, written by sox with
# those output options; repeatable (-R), for resampling dithers with random
# numbers otherwise.
bench_set() {
  local dir=$1
  shift
  mkdir -p "$dir"
  local name effects sources
  while IFS='|' read -r name effects sources; do
    # The sources are globs and the effects words: both are split here.
    sox -R $sources "$@" "$dir/$name.wav" $effects
  done <<LIST
bell||$bench_sounds/bell.oga
camera-shutter||$bench_sounds/camera-shutter.oga
complete||$bench_sounds/complete.oga
phone-incoming-call||$bench_sounds/phone-incoming-call.oga
speech-front-left||$bench_sounds/audio-channel-front-left.oga
speech-words||$bench_words/egypt_*.ogg
applause||$bench_games/applause.ogg
typewriter||$bench_games/typewriter.ogg
destroy-group||$bench_games/destroy_group.ogg
lose||$bench_games/lose.ogg
music-intro|trim 0 20|$bench_games/introzik.ogg
music-main|trim 30 20|$bench_games/frozen-mainzik-1p.ogg
LIST
}
