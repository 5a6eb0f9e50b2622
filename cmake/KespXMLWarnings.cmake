# Warnings for the project's own targets; -Werror only when KESPXML_WARNINGS_AS_ERRORS is on.
function(kespxml_set_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${KESPXML_WARNINGS_AS_ERRORS}>:/WX>)
        return()
    endif()
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic
        -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
        -Wconversion -Wsign-conversion -Wformat=2 -Wimplicit-fallthrough
        -Wmissing-declarations -Wundef
        $<$<BOOL:${KESPXML_WARNINGS_AS_ERRORS}>:-Werror>)
endfunction()
