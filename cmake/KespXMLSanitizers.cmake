# Applies the sanitizers listed in KESPXML_SANITIZE (for example "address;undefined") to a
# target. A report stops the program: nothing recovers and carries on.
function(kespxml_sanitize target)
    if(NOT KESPXML_SANITIZE)
        return()
    endif()
    list(JOIN KESPXML_SANITIZE "," sanitizers)
    target_compile_options(${target} PRIVATE
        -fsanitize=${sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=${sanitizers})
endfunction()
