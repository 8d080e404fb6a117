# Copies everything under SRC into DST, except build files and templates (".in",
# which the build fills in itself), keeping the tree.
file(GLOB_RECURSE files RELATIVE "${SRC}" "${SRC}/*")
foreach(f IN LISTS files)
    if(f MATCHES "(^|/)CMakeLists\\.txt$" OR f MATCHES "(^|/)\\.gitkeep$" OR f MATCHES "\\.in$")
        continue()
    endif()
    get_filename_component(dir "${DST}/${f}" DIRECTORY)
    file(MAKE_DIRECTORY "${dir}")
    file(COPY_FILE "${SRC}/${f}" "${DST}/${f}" ONLY_IF_DIFFERENT)
endforeach()
foreach(d skin taglet Style avs)
    file(MAKE_DIRECTORY "${DST}/${d}")
endforeach()
