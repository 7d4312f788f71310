# The library type of a format's shipped binary: a loadable bundle (MODULE)
# on macOS, where SHARED would make a dynamic library; SHARED elsewhere.
if(APPLE)
  set(VANTORELLE_SHIPPED_LIBRARY MODULE)
else()
  set(VANTORELLE_SHIPPED_LIBRARY SHARED)
endif()

# A shipped macOS module: the bundle BUNDLE (a folder) with the binary in
# Contents/MacOS/Vantorelle, exporting only the NAMEs given (C names, without
# the leading underscore), its Info.plist (identifier IDENTIFIER, the
# project's version, the slice's minimum system) and PkgInfo.
function(vantorelle_macos_bundle target bundle identifier)
  set(contents ${bundle}/Contents)
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX "" OUTPUT_NAME Vantorelle
    LIBRARY_OUTPUT_DIRECTORY ${contents}/MacOS CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  foreach(name ${ARGN})
    target_link_options(${target} PRIVATE "SHELL:-exported_symbol _${name}")
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/macos/Info.plist.in ${contents}/Info.plist @ONLY)
  file(WRITE ${contents}/PkgInfo "BNDL????")
endfunction()
