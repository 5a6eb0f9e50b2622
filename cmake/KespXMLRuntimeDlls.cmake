# Windows finds a program's DLLs beside it, not through a run path: after each build of target,
# the DLLs it links (the library) are copied into its folder. Elsewhere this does nothing.
function(kespxml_copy_runtime_dlls target)
    if(NOT WIN32)
        return()
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND "${CMAKE_COMMAND}" -E copy_if_different
            $<TARGET_RUNTIME_DLLS:${target}> $<TARGET_FILE_DIR:${target}>
        COMMAND_EXPAND_LISTS)
endfunction()
