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
zpty -w shell 'echo set-up.'
zpty -r shell output '*set-up.*set-up.*'
shift
integer n=0
for line; do
  zpty -w -n shell "$line"$'\t'
  # Erases what the completion left and marks the end of its output.
  (( ++n ))
  zpty -w shell $'\C-u'"echo end-of-line-$n."
  zpty -r shell output "*end-of-line-$n.*end-of-line-$n.*"
  print -r -- "== $line"
  print -rl -- ${(f)output} | sed -n 's/.*<hit>//p' | tr -d '\r'
done
zpty -d shell
