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
        --end)
            COMPREPLY=($(compgen -W 'eof eod null' -- "$cur"))
            return
            ;;
        --chunks | --offset | --count | -j | --jobs)
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-h --help --version --style --module --json
            --outline --whole --chunks --lines --file --offset --count --end
            --rules --log --log-dir -j --jobs --summary' -- "$cur"))
        return
    fi
    _filedir
} &&
    complete -F _fltxml fltxml
