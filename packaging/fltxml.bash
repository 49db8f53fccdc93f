# bash completion for fltxml(1)
_fltxml()
{
    local cur prev words cword
    _init_completion || return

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
            --bytes --end --rules --log --log-dir -r --recursive --include
            -j --jobs --summary' -- "$cur"))
        return
    fi
    _filedir
} &&
    complete -F _fltxml fltxml
