# bash completion for tessaply(1)

_tessaply()
{
    local cur prev words cword split
    _init_completion -s || return

    # The program takes "export" only as its first word.
    if ((cword == 1)); then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--help --version' -- "$cur"))
        else
            _filedir '@(psd|psb)'
            COMPREPLY+=($(compgen -W 'export' -- "$cur"))
        fi
        return
    fi
    if [[ ${words[1]} != export ]]; then
        _filedir '@(psd|psb)'
        return
    fi

    case $prev in
        -f | --format)
            COMPREPLY=($(compgen -W 'psd jpg bmp png webp' -- "$cur"))
            return
            ;;
        -o | --output)
            _filedir -d
            return
            ;;
        --manifest)
            _filedir
            return
            ;;
        --png-level)
            COMPREPLY=($(compgen -W '0 1 2 3 4 5 6 7 8 9' -- "$cur"))
            return
            ;;
        --only-kind | --skip-kind)
            COMPREPLY=($(compgen -W 'pixel group artboard text shape smartObject fill adjustment' -- "$cur"))
            return
            ;;
        # Numbers, patterns and templates: nothing to offer.
        -j | --jobs | --quality | --merge-groups | --underlay | --overlay | --only | --skip | \
            --in-comp | \
            --padding | --name | --scale)
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--format --output --jobs --dry-run --quiet --manifest
            --visible-only --canvas --artboard-canvas --png-level --quality --composite
            --composite-only --artboards --comps --in-comp --merge-groups --underlay --overlay --only --skip
            --only-kind --skip-kind --extract-smart-objects --trim --padding --name --keep-tree --scale --help --help-all
            --version' -- "$cur"))
        return
    fi
    _filedir '@(psd|psb)'
} &&
    complete -F _tessaply tessaply

# ex: filetype=sh
