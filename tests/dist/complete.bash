# bash complete.bash COMPLETION_FILE LINE...
# Completes each LINE at its end as bash-completion would, through whatever
# function the file registers for tessaply; prints "== LINE" and the candidates.
source /usr/share/bash-completion/bash_completion
source "$1"
shift
function=$(complete -p tessaply | sed -E 's/.* -F ([^ ]+) .*/\1/')
for line; do
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$function" tessaply "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  echo "== $line"
  printf '%s\n' "${COMPREPLY[@]}"
done
