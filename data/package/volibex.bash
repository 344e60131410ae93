# bash completion of volibex: the commands, their options and the documents
# and videos of the workspace the user stands in, as the program itself
# lists them (volibex __complete).
_volibex() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local IFS=$'\n'
    local answer
    answer=$("${COMP_WORDS[0]}" __complete "$COMP_CWORD" "${COMP_WORDS[@]}" 2>/dev/null) || return 0
    case "$answer" in
        __files__) COMPREPLY=($(compgen -f -- "$cur")); compopt -o filenames 2>/dev/null ;;
        __directories__) COMPREPLY=($(compgen -d -- "$cur")); compopt -o filenames 2>/dev/null ;;
        *) COMPREPLY=($(compgen -W "$answer" -- "$cur")) ;;
    esac
    return 0
}
complete -F _volibex volibex
