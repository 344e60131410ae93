# Writes the manual page OUT from its source IN (cmake -P): the title line
# with the version and the date, then the page through go-md2man.
file(READ ${IN} body)
file(WRITE ${OUT}.md "% VOLIBEX 1 \"${DATE}\" \"volibex ${VERSION}\" \"VOLIBEX 3D Manual\"\n\n${body}")
execute_process(COMMAND ${GO_MD2MAN} -in ${OUT}.md -out ${OUT} COMMAND_ERROR_IS_FATAL ANY)
