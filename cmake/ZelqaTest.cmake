# zelqa_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One executable per unit, registered with CTest. Every test runs on Qt's
# offscreen platform, so none needs a display; fixtures are found through
# ZELQA_TEST_DATA (tests/data) and ZELQA_SHIPPED_DATA (data/).
function(zelqa_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE zelqa_flags zelqa_testsupport Qt6::Test ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        TIMEOUT 300
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZELQA_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;ZELQA_SHIPPED_DATA=${PROJECT_SOURCE_DIR}/data")
endfunction()
