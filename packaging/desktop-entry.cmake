# Writes the desktop entry for the launcher at ZELQA_LAUNCHER (its final
# path) from ZELQA_DESKTOP_IN to ZELQA_DESKTOP_OUT. A path with characters
# that desktop entries treat specially (spaces, quotes, "$", "%", "\" ...)
# is quoted and escaped as the Desktop Entry rules require, so any install
# prefix gives a working launcher.
set(path "${ZELQA_LAUNCHER}")
if(path MATCHES "^[A-Za-z0-9/._+-]+$")
    set(ZELQA_DESKTOP_EXEC "${path}")
else()
    # Inside double quotes: \ " ` $ take a backslash ...
    string(REPLACE "\\" "\\\\" path "${path}")
    string(REPLACE "\"" "\\\"" path "${path}")
    string(REPLACE "`" "\\`" path "${path}")
    string(REPLACE "$" "\\$" path "${path}")
    # ... then the value itself is a string whose backslashes are escaped
    # again, and a literal "%" is written "%%".
    string(REPLACE "\\" "\\\\" path "${path}")
    string(REPLACE "%" "%%" path "${path}")
    set(ZELQA_DESKTOP_EXEC "\"${path}\"")
endif()
configure_file("${ZELQA_DESKTOP_IN}" "${ZELQA_DESKTOP_OUT}" @ONLY)
