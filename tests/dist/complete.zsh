# zsh -f complete.zsh COMPLETION_DIR LINE...
# Types each LINE and a tab into an interactive zsh whose completion system
# finds _tessaply in COMPLETION_DIR; prints "== LINE" and every match the
# completion functions add for it.
zmodload zsh/zpty
zpty shell zsh -f -i
zpty -w shell "PROMPT='' RPROMPT=''; unsetopt autolist; fpath=(${(q)1} \$fpath)"
zpty -w shell 'autoload -Uz compinit && compinit -u -D -d /dev/null; bindkey "^I" complete-word'
# Every match added, printed as it is added; calls that only ask are passed through.
zpty -w shell 'compadd() {
  if (( ${@[(I)-[OAD]]} )); then builtin compadd "$@"; return; fi
  local -a hits; builtin compadd -O hits "$@"
  (( $#hits )) && print -rl -- "${(@)hits/#/<hit>}"
  builtin compadd "$@"
}'
# Keys typed while a command runs could be lost: each line is typed only once
# the line editor says it is reading. Markers are typed in lower case and
# shown in upper case, so the line as typed never ends a wait.
zpty -w shell 'zle-line-init() { print -rn -- ${(U):-<ready>} }; zle -N zle-line-init'
zpty -r shell output '*<READY>*'
shift
integer n=0
for line; do
  zpty -w -n shell "$line"$'\t'
  # Erases what the completion left and marks the end of its output.
  (( ++n ))
  zpty -w shell $'\C-u'"print done-$n | tr a-z A-Z"
  zpty -r shell output "*DONE-$n*<READY>*"
  print -r -- "== $line"
  print -rl -- ${(f)output} | sed -n 's/.*<hit>//p' | tr -d '\r'
done
zpty -d shell
