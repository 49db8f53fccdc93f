# bash completion for fltxml(1)
_fltxml()
{
    local cur prev words cword
    _init_completion || return

    # fltxml index ..., fltxml search ...
    if [[ ${words[1]-} == index || ${words[1]-} == search ]]; then
        _fltxml_subcommand
        return
    fi
    if [[ $cword -eq 1 && -n $cur && $cur != -* ]]; then
        COMPREPLY=($(compgen -W 'index search' -- "$cur"))
        [[ ${#COMPREPLY[@]} -gt 0 ]] && return
    fi

    case $prev in
        --style | --rules | --log-dir)
            _filedir -d
            return
            ;;
        --module)
            _filedir so
            return
            ;;
        --html)
            _filedir '@(html|htm)'
            return
            ;;
        --end)
            COMPREPLY=($(compgen -W 'eof eod null' -- "$cur"))
            return
            ;;
        --chunks | --offset | --bytes | -j | --jobs | --include)
            # A number or a shell pattern: nothing to offer.
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-h --help --version --style --module --json
            --outline -q --quiet --count --text --fields --json-docs --html --force
            --ascii -v --verbose --whole --chunks --lines --file --offset
            --bytes --end --rules --explain --log --log-dir -r --recursive --include
            -j --jobs --summary' -- "$cur"))
        return
    fi
    _filedir
} &&
    complete -F _fltxml fltxml

# The options of fltxml index and fltxml search.
_fltxml_subcommand()
{
    local options
    case ${words[1]} in
        index) options='-h --help --db --style --module -r --recursive --include -j --jobs --record --stem --rebuild --shard --batch -q --quiet' ;;
        search) options='-h --help --db --filter --json --count --limit --offset --sort' ;;
    esac
    case $prev in
        --db | --style) _filedir -d; return ;;
        --module) _filedir so; return ;;
        -j | --jobs | --batch | --limit | --offset | --shard | --record | --stem | --filter | --sort | --include)
            return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    [[ ${words[1]} == index ]] && _filedir
}
