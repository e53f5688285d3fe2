# fish complete.fish COMPLETION_FILE LINE...
# Completes each LINE at its end; prints "== LINE" and the candidates.
source $argv[1]
for line in $argv[2..-1]
    echo "== $line"
    # Descriptions off; a line without one is no failure.
    complete -C"$line" | string replace -r '\t.*' ''; or true
end
