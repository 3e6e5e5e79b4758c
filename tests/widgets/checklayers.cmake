# cmake -DVIOLATIONS="a->b c->d" -P checklayers.cmake: fails when any link
# of a library points at its own layer or one above it.
if(VIOLATIONS)
    message(FATAL_ERROR "links against the layers (shell -> calls, settings -> widgets -> modem -> convert -> store; queue -> modem; no Widgets below the windows): ${VIOLATIONS}")
endif()
message(STATUS "library links point one way")
